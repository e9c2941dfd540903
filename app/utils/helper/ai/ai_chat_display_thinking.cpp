// Thinking prose: clean-up of a thinking body and reflow into paragraphs.

#include "utils/helper/ai/ai_chat_display_helper.h"
#include "utils/helper/ai/ai_line_start.h"
#include "utils/helper/js/js_regex.h"
#include "utils/helper/js/js_text.h"

namespace {

// Long enough to be a paragraph of its own even without a final full stop.
constexpr int paragraphFlushLength = 72;

const JsRegex& anyFence()
{
    static const JsRegex re(u"```[\\s\\S]*?(?:```|$)");
    return re;
}

} // namespace

QString AiChatDisplayHelper::stripCodeFences(const QString& text)
{
    if (!text.contains(QStringLiteral("```")))
        return jsTrim(text);
    return jsTrim(anyFence().replaceAll(text, u""));
}

bool AiChatDisplayHelper::isThinkingCodeLine(const QString& t)
{
    static const QStringList starts = {
        QStringLiteral("import "), QStringLiteral("export "), QStringLiteral("package "),
        QStringLiteral("typedef "), QStringLiteral("Future<"), QStringLiteral("Widget "),
        QStringLiteral("void "),   QStringLiteral("async "),  QStringLiteral("await "),
        QStringLiteral("@override"),
    };
    static const JsRegex statement(u"^(?:const|final|var|let|class|function|return|if|for|while)\\s+\\w+.+[;{}]\\s*$");
    for (const QString& start : starts) {
        if (t.startsWith(start))
            return true;
    }
    const bool endsLikeStatement = t.contains(u';') || t.contains(u'{') || t.contains(u'}');
    if (endsLikeStatement && statement.hasMatch(t))
        return true;
    return t.contains(u'{') && t.contains(u'}') && t.contains(u'(');
}

QString AiChatDisplayHelper::sanitizeThinkingProse(const QString& body)
{
    static const JsRegex workLine(
        u"^(?:```|duration_ms:|explore:|run:|title:|status:|path:|id:|active:|done:|pending:|skipped:|"
        u"orvane-(?:thinking|status|activity|command|file|question|design))",
        JsRegex::CaseInsensitive);
    const QString stripped = stripCodeFences(body);
    if (stripped.isEmpty())
        return {};
    QStringList kept;
    for (const QString& rawLine : stripped.split(u'\n')) {
        const QString line = jsTrimEnd(rawLine);
        const QString t = jsTrim(line);
        if (!t.isEmpty()) {
            if ((aiLineMayStartWith(t, u"`dertspiao") && workLine.hasMatch(t)) || isThinkingCodeLine(t))
                continue;
            kept.append(line);
        } else if (!kept.isEmpty() && !kept.last().isEmpty()) {
            kept.append(QString());
        }
    }
    while (!kept.isEmpty() && kept.last().isEmpty())
        kept.removeLast();
    while (!kept.isEmpty() && kept.first().isEmpty())
        kept.removeFirst();
    const QString joined = jsTrim(kept.join(u'\n'));
    if (joined.isEmpty() || looksLikeCodeBlock(joined))
        return {};
    return flowThinkingProseForDisplay(joined);
}

bool AiChatDisplayHelper::proseLineLooksStructured(const QString& line)
{
    static const JsRegex heading(u"^#{1,6}\\s");
    static const JsRegex listItem(u"^([-*•]|\\d+[.)])\\s+");
    static const JsRegex quotation(u"^>\\s?");
    if (!aiLineMayStartWith(line, u"`#-*>0123456789"))
        return false;
    return line.startsWith(QStringLiteral("```")) || heading.hasMatch(line) || listItem.hasMatch(line)
           || quotation.hasMatch(line);
}

QString AiChatDisplayHelper::flowThinkingProseForDisplay(const QString& text)
{
    static const JsRegex sentenceEnd(u"[.!?\u2026][\"\u201d]?\\s*$");
    const QString trimmed = jsTrim(text);
    if (trimmed.isEmpty())
        return {};
    QString output;
    std::optional<QString> pending;
    const auto appendBlock = [&](const QString& block) {
        if (!output.isEmpty())
            output += QStringLiteral("\n\n");
        output += block;
    };
    const auto flush = [&] {
        if (!pending)
            return;
        const QString paragraph = jsTrim(*pending);
        pending.reset();
        if (!paragraph.isEmpty())
            appendBlock(paragraph);
    };
    // Split at line feeds: a carriage return before one is trimmed with the line.
    for (const QStringView rawLine : QStringView(trimmed).split(u'\n')) {
        const QString line = jsTrim(rawLine);
        if (!line.isEmpty()) {
            if (proseLineLooksStructured(line)) {
                flush();
                appendBlock(line);
            } else if (pending) {
                *pending += u' ' + line;
            } else {
                pending = line;
            }
            continue;
        }
        if (!pending)
            continue;
        const QString soFar = jsTrimEnd(*pending);
        if (soFar.size() >= paragraphFlushLength || sentenceEnd.hasMatch(soFar))
            flush();
    }
    flush();
    return output;
}
