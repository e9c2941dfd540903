// Least form of the history slimming until its own work lands: the text is
// only trimmed, and no light display is built (an empty one, which the display
// cache never shows as a placeholder). The process-log test is the whole rule.

#include "services/ai/ai_chat_history_slim_helper.h"

#include "kernels/js/js_text.h"

namespace {

// The whole text up to 40960 characters, else its first 24576 and last 16384.
QString sampleOf(const QString& text)
{
    constexpr qsizetype wholeUpTo = 40960;
    constexpr qsizetype head = 24576;
    constexpr qsizetype tail = 16384;
    if (text.size() <= wholeUpTo)
        return text;
    return text.first(head) + QLatin1Char('\n') + text.last(tail);
}

} // namespace

QString AiChatHistorySlimHelper::slimForHistory(const QString& text)
{
    return jsTrim(text);
}

bool AiChatHistorySlimHelper::looksLikeProcessLog(const QString& text)
{
    if (text.isEmpty())
        return false;
    const QString sample = sampleOf(text);
    for (const char16_t* marker : {u"orvane-file", u"orvane-thinking", u"orvane-activity", u"orvane-command",
                                   u"```thinking"}) {
        if (sample.contains(QStringView(marker)))
            return true;
    }
    return false;
}

ParsedAiChatDisplay AiChatHistorySlimHelper::metaDisplayFromContent(const QString&)
{
    return ParsedAiChatDisplay::empty();
}
