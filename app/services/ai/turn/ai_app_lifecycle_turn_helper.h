#pragma once
// What the turn engine and the message list ask when the app comes back to
// the foreground: whether a visible chat may resync its UI now (at most once
// per 300 ms), whether the streaming message looks empty and must be rebuilt,
// and the fingerprint of the message list's rows. Stateless.

#include "model/message/message_model.h"

#include <QList>
#include <QString>

#include <chrono>
#include <optional>

struct ParsedAiChatDisplay;

class AiAppLifecycleTurnHelper {
public:
    static constexpr std::chrono::milliseconds foregroundResyncGap{300};

    // Times in milliseconds of the application clock.
    static bool shouldRunForegroundUiResync(std::optional<qint64> lastResyncMs, qint64 nowMs);
    // True for no display; false with thinking text, activities or timeline
    // items; otherwise whether it has no status steps.
    static bool isStreamChromeVisuallyEmpty(const ParsedAiChatDisplay* display);
    static bool shouldRebuildEmptyStreamChrome(const QString& streamedText, const ParsedAiChatDisplay* display,
                                               bool isStreaming, bool isBusy);
    // "h1|3|firstId|lastId|42|s0": header shown, count, first and last ids
    // ("-" without messages), the last content's length, streaming row shown.
    static QString chatListChildFingerprint(const QList<MessageModel>& messages, bool showsHistoryHeader,
                                            bool showsStreamingRow);
};
