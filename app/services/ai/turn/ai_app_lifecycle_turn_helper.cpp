// What the turn engine and the message list ask when the app comes back to the foreground.
#include "services/ai/turn/ai_app_lifecycle_turn_helper.h"

#include "model/ai/parsed_ai_chat_display.h"

#include <QStringList>

// The helper keeps no time itself, so the caller stores the last resync and passes it in. No
// earlier resync allows one at once. The bound is inclusive: after a resync at 1000, a call at
// 1299 answers false and one at 1300 true.
bool AiAppLifecycleTurnHelper::shouldRunForegroundUiResync(std::optional<qint64> lastResyncMs, qint64 nowMs)
{
    return !lastResyncMs || nowMs - *lastResyncMs >= foregroundResyncGap.count();
}

bool AiAppLifecycleTurnHelper::isStreamChromeVisuallyEmpty(const ParsedAiChatDisplay* display)
{
    if (!display)
        return true;
    if (display->hasThinking() || display->hasActivities() || display->hasTimeline())
        return false;
    return display->statusSteps.isEmpty();
}

// All conditions must hold: the turn is still streaming and busy, and text other than whitespace
// has arrived while the display has nothing to show for it.
bool AiAppLifecycleTurnHelper::shouldRebuildEmptyStreamChrome(const QString& streamedText,
                                                              const ParsedAiChatDisplay* display, bool isStreaming,
                                                              bool isBusy)
{
    return isStreaming && isBusy && !streamedText.trimmed().isEmpty() && isStreamChromeVisuallyEmpty(display);
}

QString AiAppLifecycleTurnHelper::chatListChildFingerprint(const QList<MessageModel>& messages,
                                                           bool showsHistoryHeader, bool showsStreamingRow)
{
    // Only the last message's length is taken, so an edit to a middle message, or a last content
    // replaced by one of equal length, gives the same fingerprint.
    const QStringList parts = {
        QLatin1String(showsHistoryHeader ? "h1" : "h0"),
        QString::number(messages.size()),
        messages.isEmpty() ? QStringLiteral("-") : messages.first().uid,
        messages.isEmpty() ? QStringLiteral("-") : messages.last().uid,
        QString::number(messages.isEmpty() ? 0 : messages.last().content.size()),
        QLatin1String(showsStreamingRow ? "s1" : "s0"),
    };
    return parts.join(QLatin1Char('|'));
}
