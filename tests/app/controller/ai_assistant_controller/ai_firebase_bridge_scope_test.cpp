// The scope of the assistant's Firebase requests: the answers a region plan
// may reuse are the selected chat's, and only while its session is the open
// project's.

#include "controller/ai_assistant_controller/start/ai_firebase_bridge_of_assistant.h"

#include "controller/ai_assistant_controller/controller_ai_assistant.h"
#include "support/assistant_pieces.h"

#include <gtest/gtest.h>

// The open project's uid is a local captured by reference, so assigning to it switches projects
// while the chat and its recorded answer stay as they are.
TEST(FirebaseBridgeScope, AnswersAreTheSelectedChatsWhileItsSessionIsTheOpenProjects)
{
    ControllerAiAssistant controller;
    QString open = QStringLiteral("p1");
    controller.setSelectedProjectSource([&open] {
        ProjectModel project;
        project.uid = open;
        return std::optional(project);
    });
    AiAssistantChats& chats = piecesOf(controller).chats();
    AiAssistantChats::Testing(chats).selectedChatId() = QStringLiteral("chat-a");
    chats.setSessionProjectId(QStringLiteral("p1"));
    // Recorded under a key that begins with the message id. The scope hands the answer out under
    // the selected chat's id instead, as chat-a:firebase_storage_region.
    chats.recordQuestionAnswer(QStringLiteral("m1:firebase_storage_region"), QStringLiteral("firebase_storage_region"),
                               QStringLiteral("Belgium"));
    const AiFirebaseBridgeScopeOfAssistant scope(controller, chats, piecesOf(controller).turns());
    EXPECT_EQ(scope.questionAnswers(),
              (QList<std::pair<QString, QString>>{{"chat-a:firebase_storage_region", "Belgium"}}));

    // The session still belongs to p1, so the mismatch alone hides the answer.
    open = QStringLiteral("p2");
    EXPECT_TRUE(scope.questionAnswers().isEmpty()) << "another project's session lends no answers";
    AiAssistantChats::Testing(chats).selectedChatId().reset();
    // The project is put back to p1, so the missing chat is the one reason left for an empty
    // result.
    open = QStringLiteral("p1");
    EXPECT_TRUE(scope.questionAnswers().isEmpty());
}
