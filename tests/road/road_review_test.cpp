// The review of the assistant's changes as a user meets it: a new account, a
// basic web project, an assistant turn (a scripted model endpoint) that edits
// two files, then each file's change card in the work log opened into the
// editor's review, one change accepted and the other rejected with the
// buttons the hunk shows under the pointer. Disk and editor must agree after
// each answer, and neither answer may touch the other file.
//
// Clicks, pointer moves and keys only; the screens' objects are only read.
// Every failure names its step.

#include "road_fixture.h"
#include "road_walk.h"

#include "controller/ai_assistant_controller/controller_ai_assistant.h"
#include "controller/app_controllers/app_controllers.h"
#include "controller/ide_session_controller/controller_ide_session.h"
#include "infra/settings/app_settings.h"
#include "view/project_editor_view/project_editor_view.h"
#include "widgets/project_editor_view/ai_assistant/ai_assistant_panel_widget.h"
#include "widgets/project_editor_view/ai_assistant/cards/ai_file_diff_block_widget.h"
#include "widgets/project_editor_view/ai_assistant/messages/ai_activity_feed_widget.h"
#include "widgets/project_editor_view/ai_assistant/parts/ai_work_log_click_row.h"
#include "widgets/project_editor_view/editor/development_editor_widget.h"
#include "widgets/project_editor_view/editor/open_file_tab_strip.h"
#include "widgets/project_editor_view/editor_diff_review_widget.h"
#include "widgets/project_editor_view/explorer/project_explorer_tree_pane.h"
#include "widgets/project_editor_view/orvane_scriv_editor_widget.h"
#include "widgets/project_editor_view/shell/project_editor_shell_widget.h"

#include "support/qt_printers.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonObject>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using road::click;
using road::readText;
using road::transcript;

// Builds one scripted reply of the model: a single "edit" tool call that asks for `oldText` in
// `path` to be replaced by `newText`, with token usage beside it. The JSON keys are what the reply
// is read by, so a misspelt key would still compile and show up as a turn that changes nothing.
QJsonObject editStep(const QString& path, const QString& oldText, const QString& newText)
{
    return QJsonObject{{"toolCalls", QJsonArray{QJsonObject{
                                         {"name", "edit"},
                                         {"arguments", QJsonObject{{"path", path}, {"old_string", oldText}, {"new_string", newText}}}}}},
                       {"usage", QJsonObject{{"prompt_tokens", 900}, {"completion_tokens", 60}}}};
}

// The text up to and including its first line break: "a\nb" gives "a\n". Without a line break
// indexOf returns -1, so left(0) gives an empty string; the test's first step relies on that to
// stop on a file that has no complete first line.
QString firstLine(const QString& text)
{
    return text.left(text.indexOf(u'\n') + 1);
}

// Finds the widgets of the review afresh at each call, because cards and reviews come and go while
// events run. The helpers that act return an empty string on success and otherwise a sentence
// saying what was missing, so a test compares them with QString() and the sentence lands in the
// failure output.
class ReviewRoad : public road::RoadFixture {
protected:
    bool waitFor(const std::function<bool()>& condition) { return walk.waitFor(condition); }
    ProjectEditorView* view() const { return walk.editorView(); }
    DevelopmentEditorWidget* area() const { return view() ? view()->shell()->editor() : nullptr; }
    // Null unless a review is visible, so a hidden review widget left under the editor counts as
    // no review. Both the wait for a review to open and the wait for it to go away rest on this.
    EditorDiffReviewWidget* review() const
    {
        DevelopmentEditorWidget* editorArea = area();
        auto* shown = editorArea ? editorArea->findChild<EditorDiffReviewWidget*>() : nullptr;
        return shown && shown->isVisible() ? shown : nullptr;
    }

    // The work log's change card of `path`, shown in the assistant panel.
    AiFileDiffBlockWidget* changeCard(const QString& path) const
    {
        auto* panel = view() ? qobject_cast<AiAssistantPanelWidget*>(view()->shell()->assistant()) : nullptr;
        if (!panel)
            return nullptr;
        // The card's path is matched by its ending, so a card that holds a longer path, such as
        // "/tmp/shop/app/page.tsx", still answers to "app/page.tsx". The first visible match wins.
        for (AiFileDiffBlockWidget* card : panel->findChildren<AiFileDiffBlockWidget*>())
            if (card->isVisible() && card->currentCard().path.endsWith(path))
                return card;
        return nullptr;
    }

    // Clicks the card's header, then waits for the editor's review of `path`
    // with its hunk; "" when it shows.
    QString openReviewFromCard(const QString& path)
    {
        AiFileDiffBlockWidget* card = nullptr;
        // The finished turn's work log is folded: its summary line unfolds it.
        if (!waitFor([&] {
                // This condition also acts: a round that finds no card unfolds the folded logs,
                // and a later round looks again. The card is kept in the outer variable for the
                // steps after the wait.
                if ((card = changeCard(path)) != nullptr)
                    return true;
                auto* panel = qobject_cast<AiAssistantPanelWidget*>(view()->shell()->assistant());
                // The header is a toggle, so just the collapsed logs are clicked; clicking an open
                // one would fold it and hide the card being looked for.
                for (AiCollapsibleActivityLogWidget* log : panel->findChildren<AiCollapsibleActivityLogWidget*>())
                    if (log->isVisible() && log->isCollapsed())
                        click(&log->header());
                return false;
            }))
            return QStringLiteral("no change card of ") + path + QStringLiteral("; messages: ") + transcript();
        auto* header = card->findChild<AiWorkLogClickRow*>();
        if (!header)
            return QStringLiteral("the change card has no header");
        // Climbs from the card to its nearest enclosing scroll area. In a long chat the header can
        // lie outside the viewport, where a click at its position would not reach it, so it is
        // scrolled into view first.
        auto* scroll = qobject_cast<QScrollArea*>(card->parentWidget());
        for (QWidget* up = card->parentWidget(); up && !scroll; up = up->parentWidget())
            scroll = qobject_cast<QScrollArea*>(up);
        if (scroll)
            scroll->ensureWidgetVisible(header);
        // The card's data is copied before the click, so failure messages describe the card as it
        // was when its review was asked for.
        const AiFileDiffActivity shown = card->currentCard();
        // Both contents go into one arg() call, which fills the two places in a single pass; with
        // chained calls a "%6" inside the old text would be replaced by the new text. Each content
        // is cut to 200 characters, and a missing one reads "none".
        m_cardText = QStringLiteral("card of %1: +%2 -%3 new=%4 old=[%5] new=[%6]")
                         .arg(shown.path).arg(shown.additions).arg(shown.deletions).arg(shown.isNewFile)
                         .arg(shown.oldContent.value_or(QStringLiteral("none")).left(200),
                              shown.newContent.value_or(QStringLiteral("none")).left(200));
        click(header);
        // Here the path must match exactly, unlike the card's. A review of the other file may
        // still be on show, so visibility alone is not enough, and the hunk list must be filled
        // before answerHunk can use it.
        if (!waitFor([&] { return review() && review()->path() == path && !review()->hunks().isEmpty(); }))
            return QStringLiteral("the editor shows no review of %1 with a change (review of: %2)")
                .arg(path, review() ? review()->path() : QStringLiteral("none"));
        return {};
    }

    // The pointer over the review's only hunk, then its chip `name` clicked.
    QString answerHunk(const char* name)
    {
        // Expects openReviewFromCard to have succeeded. With exactly one hunk, index 0 below is
        // certain to be the change under test, and one answer settles the whole file.
        EditorDiffReviewWidget* shown = review();
        if (!shown || shown->hunks().size() != 1)
            return QStringLiteral("the review does not hold exactly one change");
        QPushButton* chip = nullptr;
        // Each round looks up the review and its region again and repeats the hover, so a region
        // rebuilt meanwhile does not leave a stale pointer or a chip that never appears. The wait
        // ends once the chip can really be pressed.
        if (!waitFor([&] {
                shown = review();
                QWidget* region = shown ? shown->hunkRegion(0) : nullptr;
                if (!region)
                    return false;
                QTest::mouseMove(region, region->rect().center());
                // `name` is the button's object name, not its label, so a change of wording on the
                // chip does not break the lookup.
                chip = region->findChild<QPushButton*>(QString::fromLatin1(name));
                return chip && chip->isVisible() && chip->isEnabled();
            }))
            return QStringLiteral("hovering the change shows no enabled %1").arg(QString::fromLatin1(name));
        click(chip);
        return {};
    }

    // What the last opened change card held, for failure messages.
    QString m_cardText;
};

// The steps build on each other: the texts read in step 1 are the yardstick for the later ones.
// ASSERT is used where going on would be pointless, since it leaves the test at once, and EXPECT
// where the remaining checks still tell something. Each step's block limits its SCOPED_TRACE to
// that step.
TEST_F(ReviewRoad, OneAiChangeIsAcceptedAndTheOtherRevertedFromTheEditor)
{
    const QString page = QStringLiteral("app/page.tsx");
    const QString styles = QStringLiteral("app/globals.css");
    QString root;
    QString pageBefore;
    QString stylesBefore;
    {
        SCOPED_TRACE("step 1: sign-in with a new account and a new basic web project");
        ASSERT_EQ(walk.start(), QString());
        ASSERT_EQ(walk.signInNewUser(QStringLiteral("grace@review.example"), QStringLiteral("Grace Hopper")), QString());
        ASSERT_EQ(walk.createWebProject(QStringLiteral("Review Shop")), QString());
        // A missing export path becomes an empty string, which the next line turns into a failure;
        // otherwise the relative file names would be resolved against the working directory.
        root = appContainer().read(ideSessionController).lastExportPath().value_or(QString());
        ASSERT_FALSE(root.isEmpty());
        // Both texts must be read before the turn runs. They supply the text each edit looks for,
        // and the rejected file is later compared with its whole original.
        pageBefore = readText(QDir(root).filePath(page));
        stylesBefore = readText(QDir(root).filePath(styles));
        ASSERT_FALSE(firstLine(pageBefore).isEmpty()) << "app/page.tsx has no first line";
        ASSERT_FALSE(firstLine(stylesBefore).isEmpty()) << "app/globals.css has no first line";
    }

    // Each edit puts one line above the file's first line: one change per file.
    const QString pageAfter = QStringLiteral("// reviewed: kept\n") + pageBefore;
    const QString stylesAfter = QStringLiteral("/* reviewed: reverted */\n") + stylesBefore;
    road::ScriptedModelServer model;
    {
        SCOPED_TRACE("step 2: an assistant turn edits app/page.tsx and app/globals.css");
        // The replies are listed in turn order: two edits, then a closing text without a tool
        // call. Each edit replaces the first line by the marker plus that same line, so "a\nb"
        // becomes "marker\na\nb", which equals the marker put before the whole file.
        ASSERT_TRUE(model.start(QJsonArray{
            editStep(page, firstLine(pageBefore), QStringLiteral("// reviewed: kept\n") + firstLine(pageBefore)),
            editStep(styles, firstLine(stylesBefore), QStringLiteral("/* reviewed: reverted */\n") + firstLine(stylesBefore)),
            QJsonObject{{"text", "Both files now say they were reviewed."},
                        {"usage", QJsonObject{{"prompt_tokens", 1500}, {"completion_tokens", 40}}}},
        })) << "the scripted model server did not start";
        // The address comes from the running server, so it is set after start() and before the
        // prompt is sent.
        AppSettings::instance().set(QString::fromLatin1(SettingKey::modelEndpointBaseUrl), model.baseUrl());
        AppSettings::instance().set(QString::fromLatin1(SettingKey::modelApiKey), QStringLiteral("road-model-key"));

        // Sent with the shortcut list's "Send message" row, not Enter.
        ASSERT_EQ(walk.sendPromptInNewChat(QStringLiteral("Mark the page and the styles as reviewed."),
                                           road::RoadWalk::SendKey::listedShortcut),
                  QString());
        ControllerAiAssistant& assistant = appContainer().read(aiAssistantController);
        // Being idle is not enough, as no turn is busy before one begins either. The closing text
        // must have arrived as well.
        ASSERT_TRUE(waitFor([&] {
            if (assistant.anyTurnBusy())
                return false;
            // The role check matters: the user's own prompt also ends in "reviewed." and would
            // otherwise satisfy the search.
            for (const MessageModel& message : assistant.messages())
                if (message.role == MessageRole::assistant && message.content.contains(QStringLiteral("reviewed.")))
                    return true;
            return false;
        })) << "the turn did not finish; model requests: " << model.requests().toStdString()
            << "; messages: " << transcript().toStdString();
        // Both edits are on disk before any review is opened. Accepting therefore has to leave the
        // file as it is, while rejecting has to write the old text back.
        ASSERT_EQ(readText(QDir(root).filePath(page)), pageAfter);
        ASSERT_EQ(readText(QDir(root).filePath(styles)), stylesAfter);
    }
    // No later step sends a prompt, so the scripted endpoint is no longer needed.
    model.stop();

    ControllerIdeSession& session = appContainer().read(ideSessionController);
    // True once the review is gone and the visible code editor holds exactly `text` for `path`.
    // The path is compared too, so the other file's editor cannot pass, and an editor still
    // binding is not judged yet.
    const auto editorShows = [&](const QString& path, const QString& text) {
        OrvaneScrivEditorWidget* editor = area() ? area()->codeEditor() : nullptr;
        return !review() && editor && editor->isVisible() && walk.editorPath() == path && !editor->isBinding() &&
               editor->text() == text;
    };
    // Either mark counts, the one on the file's tab or the one in the explorer. A file without an
    // open tab can still be marked in the explorer.
    const auto unsavedMarks = [&](const QString& path) {
        OpenFileTab* tab = area()->tabStrip()->tabFor(path);
        return (tab && tab->showsUnsaved()) || (walk.explorerPane() && walk.explorerPane()->showsUnsaved(path));
    };

    {
        SCOPED_TRACE("step 3: app/page.tsx's change opened from its card and accepted in the editor");
        ASSERT_EQ(openReviewFromCard(page), QString());
        // One line above the first: a review of a new file would show them all.
        EXPECT_EQ(review()->diff().additions(), 1) << m_cardText.toStdString() << "; baseline: "
                                                   << session.aiDiffBaselineForPath(page).value_or("none").toStdString();
        // The old first line stays in place below the marker, so "a\nb" to "marker\na\nb" is one
        // addition and no deletion.
        EXPECT_EQ(review()->diff().deletions(), 0);
        ASSERT_EQ(answerHunk("diffReview.acceptHunk"), QString());
        ASSERT_TRUE(waitFor([&] { return editorShows(page, pageAfter); }))
            << "after the accept the editor shows " << walk.editorPath().toStdString() << ": "
            << (area()->codeEditor() ? area()->codeEditor()->text().left(60).toStdString() : "no code editor")
            << (review() ? " (still in review)" : "");
        EXPECT_FALSE(session.hasPendingAiDiffReview(page)) << "the accepted change is still pending";
        EXPECT_EQ(readText(QDir(root).filePath(page)), pageAfter);
        EXPECT_EQ(readText(QDir(root).filePath(styles)), stylesAfter) << "accepting one file touched the other";
    }

    {
        SCOPED_TRACE("step 4: app/globals.css's change opened from its card and rejected in the editor");
        ASSERT_EQ(openReviewFromCard(styles), QString());
        // Rejecting restores what the review holds as the text before the turn.
        ASSERT_EQ(session.aiDiffBaselineForPath(styles).value_or("none"), stylesBefore) << m_cardText.toStdString();
        // The baseline was asserted just above, so a wrong result from here on points at the
        // rejection and not at the text it had to restore.
        ASSERT_EQ(answerHunk("diffReview.rejectHunk"), QString());
        // Polled, where the accept reads the disk once: here the content has to change from the
        // edited text back to the original, and the write may come after the click returns.
        ASSERT_TRUE(waitFor([&] { return readText(QDir(root).filePath(styles)) == stylesBefore; }))
            << "the rejected file on disk: " << readText(QDir(root).filePath(styles)).left(60).toStdString();
        ASSERT_TRUE(waitFor([&] { return editorShows(styles, stylesBefore); }))
            << "after the reject the editor shows " << walk.editorPath().toStdString() << ": "
            << (area()->codeEditor() ? area()->codeEditor()->text().left(60).toStdString() : "no code editor")
            << (review() ? " (still in review)" : "");
        EXPECT_FALSE(session.hasPendingAiDiffReview(styles)) << "the rejected change is still pending";
        // The page must still carry its accepted line, so a reject that rolled back the whole turn
        // would fail here.
        EXPECT_EQ(readText(QDir(root).filePath(page)), pageAfter) << "rejecting one file touched the other";
    }

    {
        SCOPED_TRACE("step 5: both files opened again from the explorer: editor and disk agree, nothing unsaved");
        // Opening the files anew checks what a user finds on coming back, not just what the editor
        // held right after the answer.
        ASSERT_EQ(walk.openFromExplorer(page), QString());
        EXPECT_TRUE(waitFor([&] { return editorShows(page, pageAfter); }))
            << "app/page.tsx shows: " << walk.editor()->text().left(60).toStdString();
        ASSERT_EQ(walk.openFromExplorer(styles), QString());
        EXPECT_TRUE(waitFor([&] { return editorShows(styles, stylesBefore); }))
            << "app/globals.css shows: " << walk.editor()->text().left(60).toStdString();
        EXPECT_FALSE(unsavedMarks(page));
        EXPECT_FALSE(unsavedMarks(styles));
        // Nothing is waiting to be written that would undo either answer.
        EXPECT_EQ(session.editedContentForPath(page).value_or(pageAfter), pageAfter);
        // With no edited content held for the path, value_or supplies the expected text and the
        // check passes; held content passes only if it equals what is on disk.
        EXPECT_EQ(session.editedContentForPath(styles).value_or(stylesBefore), stylesBefore);
        EXPECT_EQ(readText(QDir(root).filePath(page)), pageAfter);
        EXPECT_EQ(readText(QDir(root).filePath(styles)), stylesBefore);
    }
}

} // namespace
