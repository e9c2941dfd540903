/*
 * Gives each message view test its own set of neighbours, bundled into one services object from
 * which the widgets are built. Nothing moves by itself: a test pumps frames, finishes or fails
 * parses and advances the clock by hand, then checks the widget. It sets up state by writing to
 * the public fields of the fakes and calling their notify.
 */
#pragma once
// What the message view tests share: the fakes of the neighbours, a cache
// of their own with a parse runner finished by hand, a manual frame
// scheduler and clock, and small builders of messages and display models.

#include "services/ai/display/ai_message_display_cache.h"
#include "services/ai/display/ai_work_log_expansion_store.h"
#include "services/scrivel/frame_scheduler.h"
#include "widgets/project_editor_view/ai_assistant/messages/ai_message_view_services.h"

#include "support/ai/plan_canvas_fakes.h"
#include "support/ai/question_answers_fake.h"
#include "support/ai/manual_display_parse_runner.h"
#include "support/ai/message_row_fakes.h"
#include "support/ai/work_log_fakes.h"
#include "support/fake_clock.h"

#include <gtest/gtest.h>

class MessageViewTest : public ::testing::Test {
protected:
    FakeClock clock;
    FakeClockScope clockScope{clock};
    ManualFrameScheduler frames;
    FakeChatMessageDisplaySource display;
    FakeChatMessageActionsHost actions;
    AiMessageDisplayCache cache;
    ManualDisplayParseRunner runner;
    // Puts the hand-driven runner into the cache, so it must follow both; being destroyed first,
    // it ends while they still exist.
    ScopedDisplayParseRunner runnerScope{cache, runner};
    FakeWorkLogWorkspace workspace;
    AiWorkLogExpansionStore workLogExpansions;
    FakeNoPlanCanvasHost planHost;
    FakeQuestionAnswers answers;
    FakeAiFileDiffWorld fileDiffs;
    FakeDiagramOpener diagrams;
    // Built from the members above, so it has to stay below them.
    AiMessageViewServices services{display,  actions, cache,           workspace, workLogExpansions,
                                   planHost, answers, fileDiffs.cards(), diagrams};

    // The default time is noon UTC on 1 January 2026, not the epoch, so messages have a time to
    // show.
    static MessageModel message(const QString& uid, MessageRole role, const QString& content,
                                qint64 createdAtMs = 1767268800000)
    {
        MessageModel m;
        m.uid = uid;
        m.role = role;
        m.content = content;
        m.createdAt = QDateTime::fromMSecsSinceEpoch(createdAtMs, Qt::UTC);
        return m;
    }

    static AiActivityItem read(const QString& path)
    {
        AiExploreActivity explore;
        explore.kind = AiExploreKind::fileRead;
        explore.label = "Read " + path;
        explore.target = path;
        return AiActivityItem::fromExplore(explore);
    }

    static ParsedAiChatDisplay summaryOnly(const QString& summary)
    {
        ParsedAiChatDisplay d;
        d.visibleSummary = summary;
        return d;
    }
};
