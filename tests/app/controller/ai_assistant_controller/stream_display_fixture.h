/*
 * Builds a stream display, edit baselines and live cards of its own on top of one controller's
 * chats and turns. A test puts text into a turn with stream(), moves the clock or lets the runner
 * finish a parse, and then reads the display, the cards, the counters of `side` or `repaints`. The
 * display tested here is a separate object from the one the controller's pieces hold, so the two
 * must not be mixed up in a test.
 */
#pragma once
// Chat "c" selected in an open project on the manual clock, with the stream
// display, the edit baselines and the live cards built over hand-filled
// baseline sources, a side that counts what it is asked, and a parse runner
// the test finishes by hand. `repaints` counts the stream surface's signals.

#include "controller/ai_assistant_controller/context/ai_assistant_edit_baselines.h"
#include "controller/app_controllers/app_controllers.h"
#include "controller/ai_assistant_controller/context/ai_assistant_stream_display.h"
#include "controller/ai_assistant_controller/context/ai_live_file_diff_cards.h"
#include "controller/ai_assistant_controller/turn/ai_stream_display_side.h"
#include "controller/ai_assistant_controller/controller_ai_assistant.h"
#include "infra/locale/get_storage_helper.h"
#include "support/ai/fake_edit_baseline_sources.h"
#include "support/ai/manual_display_parse_runner.h"
#include "support/coro_test.h"
#include "support/fake_clock.h"
#include "support/assistant_pieces.h"

#include <gtest/gtest.h>

// Replaces the display's outside work with counters. The catch-up notes just the chat id, ignores
// its second argument and ends without suspending.
class CountingStreamDisplaySide final : public AiStreamDisplaySide {
public:
    int chipRefreshes = 0;
    int toolTimerCancels = 0;
    QStringList catchUps;
    void scheduleUsageChipRefresh() override { ++chipRefreshes; }
    void cancelPendingToolsTimer() override { ++toolTimerCancels; }
    QCoro::Task<void> catchUpDurableEventsForTurn(QString chatId, QString) override
    {
        catchUps << chatId;
        co_return;
    }
};

class StreamDisplayFixture : public ::testing::Test {
protected:
    static inline const QString chat = QStringLiteral("c");

    void SetUp() override
    {
        if (!appContainer().read(localKeyValueStore).isReady())
            runTask(appContainer().read(localKeyValueStore).init());
        controller.setSelectedProjectSource([] {
            ProjectModel project;
            project.uid = "p";
            project.typeId = "flutter_app";
            return std::optional(project);
        });
        // The second chat, "d", is in the list but not selected, so a test can stream into a chat
        // that is not on screen by passing its id.
        for (const QString& id : {chat, QStringLiteral("d")}) {
            ChatSessionModel session;
            session.uid = id;
            session.projectId = "p";
            AiAssistantChats::Testing(piecesOf(controller).chats()).chatList() << session;
        }
        piecesOf(controller).chats().setSelectedChatId(chat);
        display.setParseRunner(&runner);
        // Connected as the last step, so signals raised during SetUp are not counted and a test
        // starts with `repaints` at 0.
        QObject::connect(&streamSurface, &AiSurfaceNotifier::changed, [this] { ++repaints; });
    }

    AiActiveTurnSession& turn(const QString& id = chat) { return piecesOf(controller).turns().ensureTurn(id); }
    // The chat's turn streams `text`.
    void stream(const QString& text, const QString& id = chat)
    {
        // The flag goes up before the text is set, so whatever looks at the turn while its text
        // changes finds it streaming.
        turn(id).setStreaming(true);
        turn(id).rewriteStreamingText(text);
    }
    // Milliseconds from the fixture's construction to `at`, negative for an earlier time. For a
    // time 250 ms after `start` it gives 250.
    qint64 sinceStart(const QDateTime& at) const { return start.msecsTo(at); }

    FakeClock clock;
    FakeClockScope scope{clock};
    const QDateTime start = clock.nowUtc();
    ControllerAiAssistant controller;
    FakeEditBaselineSources sources;
    AiAssistantEditBaselines baselines{piecesOf(controller).chats(), sources};
    AiSurfaceNotifier streamSurface;
    // Nothing is connected to this surface here, so its signals do not show in `repaints`.
    AiSurfaceNotifier editorSurface;
    CountingStreamDisplaySide side;
    AiAssistantStreamDisplay display{controller,  piecesOf(controller).chats(), piecesOf(controller).turns(), baselines,
                                     {streamSurface, editorSurface}, side};
    // Shares `baselines` and `display` with the test, so a change made to either is seen by the
    // cards too.
    AiLiveFileDiffCards cards{piecesOf(controller).turns(), baselines, display};
    ManualDisplayParseRunner runner;
    int repaints = 0;
};
