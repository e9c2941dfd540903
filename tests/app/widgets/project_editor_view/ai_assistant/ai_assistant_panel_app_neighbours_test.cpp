// The panel's neighbours in the program: a prompt given while the chat's turn
// runs goes into the assistant's prompt queue.

#include "widgets/project_editor_view/ai_assistant/ai_assistant_panel_app_neighbours.h"

#include "controller/ai_assistant_controller/queue/ai_assistant_prompt_queue.h"
#include "controller/ai_assistant_controller/controller_ai_assistant.h"
#include "controller/app_controllers/app_controllers.h"
#include "infra/locale/get_storage_helper.h"
#include "support/coro_test.h"

#include <gtest/gtest.h>

TEST(AssistantPanelAppNeighbours, APromptGivenWhileTheTurnRunsIsQueued)
{
    if (!GetStorageHelper::instance().isReady())
        runTask(GetStorageHelper::instance().init());
    ControllerAiAssistant& assistant = appContainer().read(aiAssistantController);
    assistant.setSelectedProjectSource([] { return std::optional(ProjectModel{"p", "Project", "flutter_app"}); });
    ChatSessionModel chat;
    chat.uid = "c";
    chat.projectId = "p";
    AiAssistantChats::Testing(assistant.chats()).chatList() << chat;
    AiAssistantChats::Testing(assistant.chats()).selectedChatId() = QStringLiteral("c");
    assistant.turns().ensureTurn("c").isStreaming = true;

    AiAssistantPanelAppNeighbours neighbours;
    EXPECT_TRUE(neighbours.enqueuePrompt(QStringLiteral("and then the footer")));
    ASSERT_EQ(assistant.promptQueue().queuedPromptCount("c"), 1);
    EXPECT_EQ(assistant.promptQueue().promptQueue().first().text, "and then the footer");
    EXPECT_FALSE(neighbours.enqueuePrompt(QStringLiteral("   "))) << "nothing to queue";

    assistant.promptQueue().clearPromptQueue();
    assistant.resetSessionState();
    assistant.setSelectedProjectSource([] { return std::optional<ProjectModel>(); });
}
