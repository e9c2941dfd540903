#include "services/ai/ai_active_turn_session.h"

namespace {

// The local time 1970-01-01 00:00:00, which stands for "never".
QDateTime never()
{
    return QDateTime(QDate(1970, 1, 1), QTime(0, 0), Qt::LocalTime);
}

} // namespace

AiActiveTurnSession::AiActiveTurnSession(QString chat)
    : chatId(std::move(chat)),
      lastStreamUiNotifyAt(never()),
      lastStreamDisplayFullParseAt(never()),
      lastLiveProcessLogPatchAt(never()),
      lastThinkingTipPatchAt(never()),
      lastLiveShellPatchAt(never())
{
    billingChain.settle(true);
}

void AiActiveTurnSession::cancelTimers()
{
    for (std::unique_ptr<AppTimer>* timer : {&streamNotifyTimer, &liveProcessLogPatchTimer, &thinkingTipPatchTimer}) {
        if (*timer)
            (*timer)->stop();
        timer->reset();
    }
}

QCoro::Task<void> AiActiveTurnSession::cancelStreamSubscription()
{
    std::shared_ptr<AiStreamSubscription> subscription = streamSubscription;
    if (!subscription)
        co_return;
    auto cancelling = subscription->cancel();
    co_await cancelling;
    if (streamSubscription == subscription)
        streamSubscription.reset();
}

void AiActiveTurnSession::resetToolState()
{
    shellThrashCount = 0;
    pendingShellNotice.reset();
    shellCommandRepeats.clear();
    shellThrashNoted.clear();
    activeToolCallIds.clear();
    shellCompletionCounts.clear();
    liveCommandSessions.clear();
}

void AiActiveTurnSession::appendStreamingChunk(const QString& text)
{
    streamingLegBuffer += text;
    streamingLegTextDirty = true;
}

void AiActiveTurnSession::materializeStreamingLegText()
{
    if (!streamingLegTextDirty)
        return;
    streamingLegText = streamingLegBuffer;
    currentStreamText = streamingLegBuffer;
    streamingLegTextDirty = false;
}

void AiActiveTurnSession::rewriteStreamingText(const QString& text)
{
    materializeStreamingLegText();
    streamingLegBuffer = text;
    streamingLegTextDirty = true;
    materializeStreamingLegText();
}

void AiActiveTurnSession::appendContextMessage(const MessageModel& message)
{
    QList<MessageModel> messages = agentContextMessages.value_or(QList<MessageModel>());
    messages.append(message);
    agentContextMessages = messages;
}
