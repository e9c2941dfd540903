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

namespace {

bool codeLine(QStringView t)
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
    if (endsLikeStatement && statement.hasMatch(t.toString()))
        return true;
    return t.contains(u'{') && t.contains(u'}') && t.contains(u'(');
}

bool lineLooksStructured(QStringView line)
{
    static const JsRegex heading(u"^#{1,6}\\s");
    static const JsRegex listItem(u"^([-*•]|\\d+[.)])\\s+");
    static const JsRegex quotation(u"^>\\s?");
    if (!aiLineMayStartWith(line, u"`#-*>0123456789"))
        return false;
    if (line.startsWith(QStringLiteral("```")))
        return true;
    const QString text = line.toString();
    return heading.hasMatch(text) || listItem.hasMatch(text) || quotation.hasMatch(text);
}

bool isSentenceEndMark(QChar c)
{
    return c == u'.' || c == u'!' || c == u'?' || c == u'\u2026';
}

// `[.!?…]["”]?\s*$` on a text without white space at its end.
bool endsSentence(QStringView text)
{
    if (text.isEmpty())
        return false;
    const QChar last = text.back();
    if (isSentenceEndMark(last))
        return true;
    return (last == u'"' || last == u'\u201d') && text.size() >= 2 && isSentenceEndMark(text.at(text.size() - 2));
}

// A line of a work block's format that slipped into the thinking text.
bool isWorkLine(QStringView line)
{
    static const JsRegex workLine(
        u"^(?:```|duration_ms:|explore:|run:|title:|status:|path:|id:|active:|done:|pending:|skipped:|"
        u"orvane-(?:thinking|status|activity|command|file|question|design))",
        JsRegex::CaseInsensitive);
    if (!aiIsAsciiLine(line))
        return workLine.hasMatch(line.toString());
    return aiStartsWithAny(line, {u"```", u"duration_ms:", u"explore:", u"run:", u"title:", u"status:", u"path:",
                                  u"id:", u"active:", u"done:", u"pending:", u"skipped:", u"orvane-thinking",
                                  u"orvane-status", u"orvane-activity", u"orvane-command", u"orvane-file",
                                  u"orvane-question", u"orvane-design"});
}

} // namespace

bool AiChatDisplayHelper::isThinkingCodeLine(const QString& t)
{
    return codeLine(t);
}

QString AiChatDisplayHelper::sanitizeThinkingProse(const QString& body)
{
    const QString stripped = stripCodeFences(body);
    if (stripped.isEmpty())
        return {};
    // Views into `stripped`; an empty one stands for a kept blank line.
    QList<QStringView> kept;
    for (const QStringView rawLine : QStringView(stripped).split(u'\n')) {
        const QStringView line = jsTrimmedEndView(rawLine);
        const QStringView t = jsTrimmedView(line);
        if (!t.isEmpty()) {
            if (aiLineMayStartWith(t, u"`dertspiao") && isWorkLine(t))
                continue;
            if (codeLine(t))
                continue;
            kept.append(line);
        } else if (!kept.isEmpty() && !kept.last().isEmpty()) {
            kept.append(QStringView());
        }
    }
    while (!kept.isEmpty() && kept.last().isEmpty())
        kept.removeLast();
    while (!kept.isEmpty() && kept.first().isEmpty())
        kept.removeFirst();
    QString joined;
    for (qsizetype i = 0; i < kept.size(); ++i) {
        if (i > 0)
            joined += u'\n';
        joined += kept.at(i);
    }
    joined = jsTrim(joined);
    if (joined.isEmpty() || looksLikeCodeBlock(joined))
        return {};
    return flowThinkingProseForDisplay(joined);
}

bool AiChatDisplayHelper::proseLineLooksStructured(const QString& line)
{
    return lineLooksStructured(line);
}

QString AiChatDisplayHelper::flowThinkingProseForDisplay(const QString& text)
{
    const QStringView trimmed = jsTrimmedView(text);
    if (trimmed.isEmpty())
        return {};
    QString output;
    QString pending;
    bool hasPending = false;
    const auto appendBlock = [&](QStringView block) {
        if (!output.isEmpty())
            output += QStringLiteral("\n\n");
        output += block;
    };
    const auto flush = [&] {
        if (!hasPending)
            return;
        hasPending = false;
        const QStringView paragraph = jsTrimmedView(pending);
        if (!paragraph.isEmpty())
            appendBlock(paragraph);
    };
    // Split at line feeds: a carriage return before one is trimmed with the line.
    for (const QStringView rawLine : trimmed.split(u'\n')) {
        const QStringView line = jsTrimmedView(rawLine);
        if (!line.isEmpty()) {
            if (lineLooksStructured(line)) {
                flush();
                appendBlock(line);
            } else if (hasPending) {
                pending += u' ';
                pending += line;
            } else {
                pending = line.toString();
                hasPending = true;
            }
            continue;
        }
        if (!hasPending)
            continue;
        const QStringView soFar = jsTrimmedEndView(pending);
        if (soFar.size() >= paragraphFlushLength || endsSentence(soFar))
            flush();
    }
    flush();
    return output;
}
