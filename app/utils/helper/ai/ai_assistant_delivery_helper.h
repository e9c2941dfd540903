/*
 * Stateless checks on one message: the first spots the turn still running, the second a user
 * message left unanswered at the end of the list.
 */
#pragma once
// The two decisions of delivery reconciliation about one user message.

#include "model/message/message_model.h"

namespace AiAssistantDeliveryHelper {

inline bool isActivePendingTurn(bool turnBusy, const MessageModel& message, const QString& pendingUserMessageId)
{
    return message.assistantDeliveryStatus == MessageAssistantDeliveryStatus::pending && turnBusy &&
           message.uid == pendingUserMessageId;
}

inline bool isOrphanUserTurn(bool hasValidReplyAfter, int index, bool isActivePending, const MessageModel& message,
                             int listLength)
{
    // With five messages, index 4 can qualify and index 3 cannot.
    return message.role == MessageRole::user && !hasValidReplyAfter && !isActivePending && listLength == index + 1;
}

} // namespace AiAssistantDeliveryHelper
