// The panel's neighbours in the program: a prompt given while the chat's turn
// runs goes into the assistant's prompt queue; the composer they make carries
// the toolbar of the assistant's composer choices.

#include "widgets/project_editor_view/ai_assistant/ai_assistant_panel_app_neighbours.h"

#include "controller/ai_assistant_controller/queue/ai_assistant_prompt_queue.h"
#include "controller/ai_assistant_controller/controller_ai_assistant.h"
#include "controller/app_controllers/app_controllers.h"
#include "infra/locale/get_storage_helper.h"
#include "support/coro_test.h"
#include "support/fake_clock.h"
#include "widgets/project_editor_view/ai_assistant/composer/ai_composer_bar_widget.h"
#include "widgets/project_editor_view/ai_assistant/composer/ai_composer_toolbar_pieces.h"
#include "widgets/project_editor_view/ai_assistant/composer/ai_composer_toolbar_widget.h"
#include "support/ai_file_diff_fakes.h"
#include "support/assistant_pieces.h"
#include "view/project_editor_view/editor_controllers_app.h"

#include <gtest/gtest.h>

TEST(AssistantPanelAppNeighbours, APromptGivenWhileTheTurnRunsIsQueued)
{
    // The container is shared across the tests of the process, so the store may already be open;
    // it is initialised only when it is not.
    if (!appContainer().read(localKeyValueStore).isReady())
        runTask(appContainer().read(localKeyValueStore).init());
    ControllerAiAssistant& assistant = appContainer().read(aiAssistantController);
    assistant.setSelectedProjectSource([] { return std::optional(ProjectModel{"p", "Project", "flutter_app"}); });
    ChatSessionModel chat;
    chat.uid = "c";
    chat.projectId = "p";
    AiAssistantChats::Testing(piecesOf(assistant).chats()).chatList() << chat;
    // The selected id, the chat's uid and the turn's key must all be "c": the prompt goes to the
    // selected chat, and it is that chat's turn that has to be streaming.
    AiAssistantChats::Testing(piecesOf(assistant).chats()).selectedChatId() = QStringLiteral("c");
    piecesOf(assistant).turns().ensureTurn("c").setStreaming(true);

    AiAssistantPanelAppNeighbours neighbours(editorAppControllers(), std::make_shared<FakeAiFileDiffWorld>());
    EXPECT_TRUE(neighbours.enqueuePrompt(QStringLiteral("and then the footer")));
    // An assertion rather than an expectation, because first() on the next line needs a queue that
    // is not empty.
    ASSERT_EQ(piecesOf(assistant).promptQueue().queuedPromptCount("c"), 1);
    EXPECT_EQ(piecesOf(assistant).promptQueue().promptQueue().first().text, "and then the footer");
    // Three spaces hold no text, so the call returns false.
    EXPECT_FALSE(neighbours.enqueuePrompt(QStringLiteral("   "))) << "nothing to queue";

    // The assistant belongs to the container and outlives this test, so the queue, the session and
    // the project source are cleared for the tests that follow.
    piecesOf(assistant).promptQueue().clearPromptQueue();
    assistant.resetSessionState();
    assistant.setSelectedProjectSource([] { return std::optional<ProjectModel>(); });
}

TEST(AssistantPanelAppNeighbours, TheComposerCarriesTheToolbarOfTheAssistantsChoices)
{
    if (!appContainer().read(localKeyValueStore).isReady())
        runTask(appContainer().read(localKeyValueStore).init());
    ControllerAiAssistant& assistant = appContainer().read(aiAssistantController);
    assistant.setSelectedProjectSource([] { return std::optional(ProjectModel{"p", "Project", "flutter_app"}); });
    // Set before the composer is made, so the "Plan" label below shows that the toolbar reads the
    // current mode when built, without waiting for a change.
    assistant.setAgentMode(AiAgentMode::plan);

    AiAssistantPanelAppNeighbours neighbours(editorAppControllers(), std::make_shared<FakeAiFileDiffWorld>());
    // Declared after the neighbours, so it is destroyed before them, along with the widgets
    // parented to it.
    QWidget host;
    AiAssistantComposerBarWidget* bar = neighbours.createComposer(&host);
    auto* toolbar = bar->findChild<AiComposerToolbarWidget*>();
    ASSERT_NE(toolbar, nullptr);
    EXPECT_EQ(toolbar->modeSelector()->pill()->label(), "Plan");
    EXPECT_EQ(toolbar->skillPill()->label(), AiComposerToolbarWidget::guidanceLabel);
    EXPECT_EQ(toolbar->skillPill()->toolTip(), assistant.skillDisplayLabel());
    // Only the part of the tooltip before the first separator is compared: a tooltip "A · B" would
    // give "A". Whatever follows the model's name is left unchecked.
    EXPECT_EQ(toolbar->modelSelector()->button()->labelSegment()->toolTip().section(QString::fromUtf8(" \u00B7 "), 0, 0),
              assistant.modelDisplayLabel());

    // A choice made elsewhere shows in the pill once the assistant notifies.
    assistant.setAgentMode(AiAgentMode::debug);
    // The label is read only after the queued events have run, since the toolbar may take up the
    // change through the event loop.
    drainEvents();
    EXPECT_EQ(toolbar->modeSelector()->pill()->label(), "Debug");

    // The mode is set on the shared assistant too, so "Debug" must not remain for later tests.
    assistant.setAgentMode(AiAgentMode::autoMode);
    assistant.resetSessionState();
    assistant.setSelectedProjectSource([] { return std::optional<ProjectModel>(); });
}
