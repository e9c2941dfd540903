#pragma once
// Delivery decisions: the note for replies that ended without a written
// summary, and the two decisions of delivery reconciliation about one user
// message.

#include "model/ai/ai_activity_item.h"
#include "model/message/message_model.h"

#include <QHash>
#include <QList>
#include <QString>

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
