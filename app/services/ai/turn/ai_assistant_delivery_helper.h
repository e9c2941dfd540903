#pragma once
// Delivery decisions: the note for replies that ended without a written
// summary, and the two decisions of delivery reconciliation about one user
// message.

#include "model/ai/ai_activity_item.h"
#include "model/message/message_model.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

struct ParsedAiChatDisplay;

class AiAssistantDeliveryHelper {
public:
    // The note for a display that holds only these activities (status
    // entries excluded) and no file changes: the number of explore entries,
    // else that internal steps ran, else nothing.
    static QString fallbackSummaryForActivities(const QList<AiActivityItem>& activities);
    // The same note for a display that holds only a reply's work log.
    static QString fallbackSummary(const ParsedAiChatDisplay& display);
    // Only "Finishing reply…"; the turn phase labels are asked separately.
    static bool isInternalPhaseLabel(const std::optional<QString>& label);

    static bool isActivePendingTurn(bool turnBusy, const MessageModel& message, const QString& pendingUserMessageId)
    {
        return message.assistantDeliveryStatus == MessageAssistantDeliveryStatus::pending && turnBusy
            && message.uid == pendingUserMessageId;
    }

    static bool isOrphanUserTurn(bool hasValidReplyAfter, int index, bool isActivePending, const MessageModel& message,
                                 int listLength)
    {
        return message.role == MessageRole::user && !hasValidReplyAfter && !isActivePending && listLength == index + 1;
    }

    // --- Replies that only narrate ------------------------------------------------
    // A summary longer than this is never narration only.
    static constexpr qsizetype narrationSummaryLimit = 320;
    // Empty, or short and announcing what the agent will do next ("let me
    // check", "next I'll", …) rather than what it did.
    static bool isNarrationOnlySummary(const QString& summary);
    // The reply did work (activities, file changes, a design brief, status)
    // but its visible summary is blank or only narrates. Never for a reply
    // that asks questions.
    static bool lacksUserFacingSummary(const QString& text, const std::optional<QString>& projectTypeId);

    // --- The messages of one user turn ----------------------------------------------
    // The user message's id and those of the assistant messages after it up to
    // the next user message (only the id when it is not in the list).
    static QStringList failedTurnMessageIdsForDeletion(const QList<MessageModel>& messages, const QString& userMessageId);
    static bool assistantBelongsToUserTurnRange(const QString& assistantMessageId, const QList<MessageModel>& messages,
                                                const QString& userMessageId);
    // While the chat's turn is busy: the next user or assistant message after
    // the assistant message is a user message still pending delivery.
    static bool assistantAwaitingActiveTurnContinuation(const QString& assistantMessageId, bool turnBusy,
                                                        const QList<MessageModel>& messages);
};

class AiDeferredCloudSaveGate {
public:
    // Queued prompt counts by chat id.
    static bool hasQueuedPrompts(const QHash<QString, int>& queuedPromptCounts)
    {
        for (int count : queuedPromptCounts) {
            if (count > 0)
                return true;
        }
        return false;
    }
};
