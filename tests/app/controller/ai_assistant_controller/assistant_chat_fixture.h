/*
 * Builds one controller with a single chat and wires a separate events object to that controller's
 * own chats and turns, so what an event changes can be read back through session(). SetUp opens
 * the key-value store, then registers the project source, then adds the chat. The controller and
 * its pieces are members and are new for each test, while the key-value store comes from the app
 * container, which is why TearDown has to clean it by hand.
 */
#pragma once
// An assistant with chat "c" in an open project on the manual clock, the key-
// value store ready, and the stream event piece over the controller's context
// budget; the chat's durable checkpoint is gone after each test.

#include "controller/ai_assistant_controller/turn/ai_assistant_stream_events.h"
#include "controller/app_controllers/app_controllers.h"
#include "controller/ai_assistant_controller/road/ai_context_window_adapters.h"
#include "support/ai/notifying_stream_display_refresh.h"
#include "support/ai/run_billing_decisions.h"
#include "controller/ai_assistant_controller/controller_ai_assistant.h"
#include "infra/locale/get_storage_helper.h"
#include "model/ai/ai_cursor_durable_checkpoint_helper.h"
#include "support/coro_test.h"
#include "support/fake_clock.h"
#include "support/assistant_pieces.h"

#include <gtest/gtest.h>

class AssistantChatFixture : public ::testing::Test {
protected:
    static inline const QString chat = QStringLiteral("c");

    void SetUp() override
    {
        if (!appContainer().read(localKeyValueStore).isReady())
            runTask(appContainer().read(localKeyValueStore).init());
        // The lambda reads typeId and projectFolder through `this` on each call, so a test can
        // change either after SetUp and the next read of the project shows it.
        controller.setSelectedProjectSource([this] {
            ProjectModel project;
            project.uid = "p";
            project.typeId = typeId;
            project.localDiskPath = projectFolder;
            return std::optional(project);
        });
        ChatSessionModel session;
        session.uid = chat;
        session.projectId = "p";
        AiAssistantChats::Testing(piecesOf(controller).chats()).chatList() << session;
    }
    void TearDown() override
    {
        // Waiting writes are dropped before the key is removed, as a late one would put the
        // checkpoint back. The key ends in the chat's id, so a change of `chat` must be repeated
        // there.
        AiCursorDurableCheckpointHelper::Testing::discardPendingWrites();
        appContainer().read(localKeyValueStore).getStorage().remove(QStringLiteral("ai_cursor_durable_cp_v1_c"));
    }
    AiActiveTurnSession& session() { return piecesOf(controller).turns().ensureTurn(chat); }

    QString typeId = QStringLiteral("flutter_app");
    QString projectFolder = QStringLiteral("/work/p");
    FakeClock clock;
    // The scope stands before the controller, so the fake clock is in force while the controller
    // is built and until after it is destroyed.
    FakeClockScope scope{clock};
    ControllerAiAssistant controller;
    RunBillingDecisions billing{piecesOf(controller).turns()};
    NotifyingStreamDisplayRefresh display{controller};
    AiStreamContextOfBudget context{piecesOf(controller).contextParts()};
    // Takes billing, display and context, which are themselves built from the controller. Members
    // initialise in declaration order, so this one has to stay last.
    AiAssistantStreamEvents events{controller, piecesOf(controller).chats(), piecesOf(controller).turns(), billing, display, context};
};
