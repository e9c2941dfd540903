#pragma once
// The display model of one assistant message, built from its text by the
// message parser. A plain value: copies share the activity payloads.

#include "model/ai/ai_activity_item.h"
#include "model/ai/ai_chat_timeline_item.h"
#include "model/ai/ai_design_brief.h"
#include "model/ai/ai_question_prompt.h"
#include "model/ai/ai_report.h"
#include "model/ai/ai_status_step.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

struct ParsedAiChatDisplay {
    QStringList thinkingBlocks;
    QString liveThinking;
    bool isThinkingBlockOpen = false;
    QList<AiStatusStep> statusSteps;
    QString streamingStatusLabel;
    QString visibleSummary;
    QList<AiQuestionPrompt> questions;
    // Work-log rows without the status rows.
    QList<AiActivityItem> activities;
    QList<AiChatTimelineItem> timeline;
    bool hasFileChanges = false;
    int fileChangeCount = 0;
    bool hasDesign = false;
    std::optional<AiDesignBrief> designBrief;
    std::optional<AiReport> report;
    QStringList mermaidDiagrams;
    bool isStreaming = false;

    static ParsedAiChatDisplay empty(bool isStreaming = false)
    {
        ParsedAiChatDisplay display;
        display.isStreaming = isStreaming;
        return display;
    }

    bool hasReport() const { return report.has_value() && !report->isEmpty(); }
    bool hasDesignBrief() const { return designBrief.has_value() && !designBrief->entries.isEmpty(); }
    bool hasActivities() const { return !activities.isEmpty(); }
    bool hasVisibleSummary() const;

    // Closed thinking blocks, or live thinking that is not blank.
    bool hasThinking() const;
    bool hasTimeline() const { return !timeline.isEmpty(); }
    // Steps, a streaming label that is not blank, or a status row.
    bool hasStatus() const;
    bool hasQuestions() const { return !questions.isEmpty(); }
    bool hasMermaidDiagrams() const { return !mermaidDiagrams.isEmpty(); }
    // False without steps; otherwise whether every step is done or skipped.
    bool allStatusStepsFinished() const;
    // The thinking blocks and the live thinking, separated by blank lines.
    QString combinedThinking() const;
    // The entries of the work log: timeline items (an activity group counts
    // its rows), or without a timeline the thinking blocks and the rows.
    int processLogStepCount() const;
    // The one-line summary of a collapsed work log, such as
    // "2 thoughts · explored files · 3 commands"; "Show work log" for none.
    QString processLogCollapseSummary() const;

    bool operator==(const ParsedAiChatDisplay&) const = default;
};
