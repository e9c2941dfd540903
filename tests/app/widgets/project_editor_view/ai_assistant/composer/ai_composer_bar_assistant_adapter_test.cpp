/*
 * Types into a real composer bar that sits on a real assistant controller through its adapters,
 * and follows the text into the controller's draft and back. Each test starts with one project and
 * two chats, with "one" selected and the prompt field focused. The tests pump frames and process
 * events by hand, which lets them type between a chat switch and the end of its frame. The
 * key-value store and the account controller come from the application container and are shared
 * beyond one test, so changes made there have to be undone.
 */
#include "widgets/project_editor_view/ai_assistant/composer/ai_composer_bar_assistant_adapter.h"

#include "controller/ai_assistant_controller/composer/ai_assistant_composer_draft.h"
#include "controller/account_controller/controller_account.h"
#include "controller/ai_assistant_controller/ai_composer_context_history_app.h"
#include "controller/ai_assistant_controller/controller_ai_assistant.h"
#include "controller/app_controllers/app_controllers.h"
#include "infra/locale/get_storage_helper.h"
#include "services/scrivel/frame_scheduler.h"
#include "support/coro_test.h"
#include "widgets/common/text_input/orvane_text_field.h"
#include "widgets/project_editor_view/ai_assistant/composer/ai_prompt_queue_assistant_adapter.h"
#include "widgets/project_editor_view/ai_assistant/composer/ai_composer_bar_widget.h"
#include "widgets/project_editor_view/ai_assistant/composer/ai_composer_slash_menu_source_app.h"
#include "widgets/project_editor_view/ai_assistant/composer/ai_composer_slash_menu_widget.h"
#include "support/assistant_pieces.h"
#include "view/project_editor_view/editor_controllers_app.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QPlainTextEdit>
#include <QTest>

namespace {

class ComposerBarOverTheAssistant : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The store belongs to the application container and outlives the fixture, so only the
        // first test that finds it not ready initialises it.
        if (!appContainer().read(localKeyValueStore).isReady())
            runTask(appContainer().read(localKeyValueStore).init());
        controller.setSelectedProjectSource([] {
            // The project's uid "p" is the same as the projectId of the chats seeded below, which
            // ties them to the selected project.
            ProjectModel project;
            project.uid = QStringLiteral("p");
            project.typeId = QStringLiteral("flutter_app");
            return std::optional(project);
        });
        for (const char* id : {"one", "two"}) {
            ChatSessionModel session;
            session.uid = QString::fromLatin1(id);
            session.projectId = QStringLiteral("p");
            // Puts the chats straight into the controller's list instead of creating them, so that
            // their uids are fixed and the tests can select them by name.
            AiAssistantChats::Testing(piecesOf(controller).chats()).chatList() << session;
        }
        controller.selectChat(QStringLiteral("one"));
        // Lets the frame of this first selection pass before the bar exists, so that the tests
        // begin with no switch under way.
        frames.pumpFrames(1);
        bar = std::make_unique<AiAssistantComposerBarWidget>(adapter, queue);
        bar->show();
        // Key events reach the editor reliably only with an active window and focus, so both are
        // set before any test types.
        QApplication::setActiveWindow(bar.get());
        bar->focusPromptField();
        QApplication::processEvents();
    }
    // Reads the widget's side. The tests compare it with the controller's draft, since the two can
    // differ while a switch is in progress.
    QString fieldText() const { return bar->promptField()->text(); }

    // Each member below is built on ones above it, and destruction runs in reverse: the bar goes
    // first, then the adapters, then the controller.
    ManualFrameScheduler frames;
    ControllerAiAssistant controller;
    AiComposerBarAssistantAdapter adapter{controller, nullptr, editorAppControllers()};
    AiPromptQueueAssistantAdapter queue{controller};
    std::unique_ptr<AiAssistantComposerBarWidget> bar;
};

} // namespace

TEST_F(ComposerBarOverTheAssistant, EachChatKeepsWhatWasTypedInItAlsoRightAfterASwitch)
{
    QTest::keyClicks(bar->promptEditor(), QStringLiteral("for one"));
    EXPECT_EQ(piecesOf(controller).composerDraft().promptText(), QStringLiteral("for one"));

    controller.selectChat(QStringLiteral("two"));
    QApplication::processEvents();
    EXPECT_EQ(fieldText(), QString()); // the incoming chat's (empty) draft
    QTest::keyClicks(bar->promptEditor(), QStringLiteral("for two")); // before the switch's frame ended
    // The text was typed while the switch was still in progress; after these frames it must have
    // reached the draft of "two".
    frames.pumpFrames(2);
    EXPECT_EQ(piecesOf(controller).composerDraft().promptText(), QStringLiteral("for two"));

    // Going back shows that "for two" did not spill into the first chat's draft; the second return
    // below shows that it was stored for its own chat.
    controller.selectChat(QStringLiteral("one"));
    QApplication::processEvents();
    EXPECT_EQ(fieldText(), QStringLiteral("for one"));
    frames.pumpFrames(2);
    controller.selectChat(QStringLiteral("two"));
    QApplication::processEvents();
    EXPECT_EQ(fieldText(), QStringLiteral("for two"));
}

TEST_F(ComposerBarOverTheAssistant, WhatIsTypedRightAfterANewChatIsKept)
{
    // Runs the creation to its end, but pumps no frame before the typing below, so the keys arrive
    // while the new chat is still settling.
    const auto created = runTask(controller.createChat());
    ASSERT_TRUE(created.has_value());
    QApplication::processEvents();
    QTest::keyClicks(bar->promptEditor(), QStringLiteral("typed at once"));
    // Frames and events are taken in turn, because work done in one can queue work in the other.
    // Any late reset of the field would show up within these rounds.
    for (int i = 0; i < 6; ++i) {
        frames.pumpFrames(1);
        QApplication::processEvents();
    }
    EXPECT_EQ(fieldText(), QStringLiteral("typed at once"));
    EXPECT_EQ(piecesOf(controller).composerDraft().promptText(), QStringLiteral("typed at once"));
    QTest::keyClick(bar->promptEditor(), Qt::Key_Return); // nobody sends it
    // Waits as long as before, so that a delayed clearing of the field would be noticed. Pressing
    // Enter alone must not empty it.
    for (int i = 0; i < 6; ++i) {
        frames.pumpFrames(1);
        QApplication::processEvents();
    }
    EXPECT_EQ(fieldText(), QStringLiteral("typed at once"));
}

TEST_F(ComposerBarOverTheAssistant, SlashCommandsOfTheCatalogReplaceTheTypedTrigger)
{
    // The trigger starts at offset 7. Picking the row replaces only "/pol", so "Please " stays in
    // front of the command's text.
    QTest::keyClicks(bar->promptEditor(), QStringLiteral("Please /pol"));
    ASSERT_TRUE(bar->isSlashMenuShown());
    ASSERT_FALSE(bar->slashMenu()->items().isEmpty());
    EXPECT_EQ(bar->slashMenu()->items().first().id, QStringLiteral("cmd:polish"));
    QTest::keyClick(bar->promptEditor(), Qt::Key_Return);
    EXPECT_EQ(controller.promptText(), QStringLiteral("Please Polish the visual design and UX of "));
    EXPECT_FALSE(bar->isSlashMenuShown());

    // A project scope becomes a chip that sends its fixed token.
    QTest::keyClicks(bar->promptEditor(), QStringLiteral(" /tabs"));
    ASSERT_TRUE(bar->isSlashMenuShown());
    // Tab picks the selected row just as Enter did above, but this pick adds a chip to the
    // controller.
    QTest::keyClick(bar->promptEditor(), Qt::Key_Tab);
    const QList<AiComposerContextChip> chips = controller.composerContextChips();
    ASSERT_EQ(chips.size(), 1);
    EXPECT_EQ(chips.first().contextToken(), QStringLiteral("/open-tabs"));
}

TEST_F(ComposerBarOverTheAssistant, APickIsRecordedForTheSignedInUserAndOfferedFirstNextTime)
{
    UserModel user;
    user.userProvider = UserProvider{};
    user.userProvider->uid = QStringLiteral("composer-user");
    // The user is placed in the container's shared account controller, not in a member of the
    // fixture, so it stays signed in until the end of the test takes it out again.
    ControllerAccount::Testing::holdUserModel(appContainer().read(controllerAccount), user);

    QTest::keyClicks(bar->promptEditor(), QStringLiteral("/all"));
    ASSERT_TRUE(bar->isSlashMenuShown());
    // Checked fatally because Enter picks the first row: with another row on top, the history
    // checks below would be about the wrong item.
    ASSERT_EQ(bar->slashMenu()->items().first().id, QStringLiteral("project:all"));
    QTest::keyClick(bar->promptEditor(), Qt::Key_Return);
    const QList<AiComposerContextHistoryEntry> recent = signedInComposerContextHistory().recentEntries();
    ASSERT_FALSE(recent.isEmpty());
    EXPECT_EQ(recent.first().id, QStringLiteral("project:all"));

    // The menu reads the same history through the application's source.
    QTest::keyClicks(bar->promptEditor(), QStringLiteral(" /"));
    frames.pumpFrames(2);
    ASSERT_TRUE(bar->isSlashMenuShown());
    // A remembered item returns under its old id with "recent:" in front, which keeps it apart
    // from the regular "project:all" row.
    EXPECT_EQ(bar->slashMenu()->items().first().id, QStringLiteral("recent:project:all"));
    EXPECT_EQ(bar->slashMenu()->sectionTitles().first(), QStringLiteral("Recent"));

    // Pins made in the menu are the user's.
    AiComposerSlashMenuSourceApp(editorAppControllers()).togglePinnedProject(QStringLiteral("other"));
    EXPECT_EQ(signedInComposerContextHistory().pinnedProjectIds(), QStringList{"other"});
    // Without a user the same history call must no longer return the pin. This also leaves the
    // shared account controller without a user for the tests that follow.
    ControllerAccount::Testing::holdUserModel(appContainer().read(controllerAccount), std::nullopt);
    EXPECT_TRUE(signedInComposerContextHistory().pinnedProjectIds().isEmpty());
}
