// Thinking prose: clean-up of a thinking body and reflow into paragraphs.

#include "services/ai/context/ai_chat_display_helper.h"
#include "services/ai/core/ai_packed_strings.h"
#include "services/project/ai_line_start.h"
#include "kernels/js/js_regex.h"
#include "kernels/js/js_text.h"

#include <QVarLengthArray>

#include <algorithm>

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

// The work-log lines, as a pattern: read by hand on ASCII lines (isWorkLine),
// through the pattern on any other.
const JsRegex& workLinePattern()
{
    static const JsRegex workLine(
        u"^(?:```|duration_ms:|explore:|run:|title:|status:|path:|id:|active:|done:|pending:|skipped:|"
        u"orvane-(?:thinking|status|activity|command|file|question|design))",
        JsRegex::CaseInsensitive);
    return workLine;
}

// ---- Hand readers, each giving exactly its pattern's answer. ----

bool isLineTerminator(char16_t c)
{
    return c == u'\n' || c == u'\r' || c == 0x2028 || c == 0x2029;
}

// `jsIsWhiteSpace` with the ASCII answer inline.
inline bool isSpace(char16_t c)
{
    if (c < 0x80)
        return c == u' ' || (c >= u'\t' && c <= u'\r');
    return jsIsWhiteSpace(c);
}

bool startsWithExactly(QStringView line, QStringView prefix)
{
    if (line.size() < prefix.size())
        return false;
    for (qsizetype i = 0; i < prefix.size(); ++i) {
        if (line[i] != prefix[i])
            return false;
    }
    return true;
}

// `prefix` in lower case; `line` starts with ASCII characters at least as long as it.
bool startsWithFolded(QStringView line, QStringView prefix)
{
    if (line.size() < prefix.size())
        return false;
    for (qsizetype i = 0; i < prefix.size(); ++i) {
        if (aiLowerAscii(line[i].unicode()) != prefix[i].unicode())
            return false;
    }
    return true;
}

// A line of a work block's format that slipped into the thinking text: the
// work-line pattern on a trimmed, non-empty line.
bool isWorkLine(QStringView t)
{
    // The longest prefix is 15 characters: past it the pattern reads nothing.
    // Caseless matching folds a few non-ASCII letters onto ASCII ones, so a
    // start holding any goes to the pattern.
    if (!aiIsAsciiLine(t.first(std::min<qsizetype>(t.size(), 16))))
        return workLinePattern().hasMatch(t.toString());
    const char16_t first = aiLowerAscii(t.front().unicode());
    if (first == u'`')
        return startsWithExactly(t, u"```");
    static constexpr QStringView prefixes[] = {u"duration_ms:", u"explore:", u"run:",   u"title:",
                                               u"status:",      u"path:",    u"id:",    u"active:",
                                               u"done:",        u"pending:", u"skipped:"};
    for (const QStringView prefix : prefixes) {
        if (first == prefix.front() && startsWithFolded(t, prefix))
            return true;
    }
    if (first != u'o' || !startsWithFolded(t, u"orvane-"))
        return false;
    static constexpr QStringView kinds[] = {u"thinking", u"status",   u"activity", u"command",
                                            u"file",     u"question", u"design"};
    const QStringView rest = t.sliced(7);
    return std::any_of(std::begin(kinds), std::end(kinds),
                       [&](QStringView kind) { return startsWithFolded(rest, kind); });
}

// The statement pattern: a keyword, white space, a word character, at least
// one more character of the line and a final `;`, `{` or `}` before only
// white space.
bool looksLikeStatement(QStringView t)
{
    static constexpr QStringView keywords[] = {u"const",    u"final",  u"var", u"let", u"class",
                                               u"function", u"return", u"if",  u"for", u"while"};
    qsizetype at = -1;
    for (const QStringView keyword : keywords) {
        if (t.size() > keyword.size() && startsWithExactly(t, keyword) && isSpace(t[keyword.size()].unicode())) {
            at = keyword.size();
            break;
        }
    }
    if (at < 0)
        return false;
    // `\s+` takes the whole run: a word character cannot be white space.
    while (at < t.size() && isSpace(t[at].unicode()))
        ++at;
    if (at == t.size() || !aiIsAsciiWordChar(t[at].unicode()))
        return false;
    // `[;{}]\s*$`: the closing mark is the last character that is not white space.
    qsizetype last = t.size() - 1;
    while (isSpace(t[last].unicode()))
        --last;
    const char16_t mark = t[last].unicode();
    if ((mark != u';' && mark != u'{' && mark != u'}') || last < at + 2)
        return false;
    for (qsizetype i = at + 1; i < last; ++i) {
        if (isLineTerminator(t[i].unicode()))
            return false;
    }
    return true;
}

bool codeLine(QStringView t)
{
    if (t.isEmpty())
        return false;
    static constexpr QStringView starts[] = {u"import ", u"export ", u"package ", u"typedef ", u"Future<",
                                             u"Widget ", u"void ",   u"async ",   u"await ",   u"@override"};
    for (const QStringView start : starts) {
        if (t.front() == start.front() && startsWithExactly(t, start))
            return true;
    }
    // Most lines hold none of the marks below: one pass of plain compares
    // tells, before the marks are told apart.
    const auto isMark = [](char16_t c) { return c == u';' || c == u'{' || c == u'}' || c == u'('; };
    if (std::none_of(t.begin(), t.end(), [&](QChar c) { return isMark(c.unicode()); }))
        return false;
    bool semicolon = false;
    bool open = false;
    bool close = false;
    bool parenthesis = false;
    for (const QChar c : t) {
        switch (c.unicode()) {
        case u';':
            semicolon = true;
            break;
        case u'{':
            open = true;
            break;
        case u'}':
            close = true;
            break;
        case u'(':
            parenthesis = true;
            break;
        default:
            break;
        }
    }
    if ((semicolon || open || close) && looksLikeStatement(t))
        return true;
    return open && close && parenthesis;
}

// A heading, list item, quotation or fence line (trimmed).
bool lineLooksStructured(QStringView line)
{
    if (line.isEmpty())
        return false;
    const char16_t first = line.front().unicode();
    const auto spaceAt = [&](qsizetype i) { return i < line.size() && isSpace(line[i].unicode()); };
    switch (first) {
    case u'`':
        return startsWithExactly(line, u"```");
    case u'#': {
        qsizetype marks = 0;
        while (marks < line.size() && marks <= 6 && line[marks] == u'#')
            ++marks;
        return marks <= 6 && spaceAt(marks);
    }
    case u'-':
    case u'*':
    case 0x2022:
        return spaceAt(1);
    case u'>':
        return true;
    default:
        break;
    }
    if (first < u'0' || first > u'9')
        return false;
    qsizetype i = 1;
    while (i < line.size() && line[i] >= u'0' && line[i] <= u'9')
        ++i;
    return i < line.size() && (line[i] == u'.' || line[i] == u')') && spaceAt(i + 1);
}

// `jsTrimmedView`, for the short lines read here.
QStringView trimmedLine(QStringView line)
{
    qsizetype start = 0;
    qsizetype end = line.size();
    while (start < end && isSpace(line[start].unicode()))
        ++start;
    while (end > start && isSpace(line[end - 1].unicode()))
        --end;
    return line.sliced(start, end - start);
}

// Calls `read` with each line of `text` split at line feeds, the last one too
// (empty after a final line feed).
template <class Read>
void forEachLine(QStringView text, Read&& read)
{
    qsizetype start = 0;
    for (;;) {
        const qsizetype feed = aiIndexOfChar(text, u'\n', start);
        if (feed < 0) {
            read(text.sliced(start));
            return;
        }
        read(text.sliced(start, feed - start));
        start = feed + 1;
    }
}

// Joins trimmed lines into paragraphs as they come; a paragraph is written
// straight into the output, which nothing else touches while it is open.
class ProseFlow {
public:
    explicit ProseFlow(qsizetype sizeHint) { m_output.reserve(sizeHint + 8); }
    // Written into `texts`, with room for `room` characters.
    ProseFlow(qsizetype room, AiPackedStringRun& texts)
        : m_packed(&texts.room(room, 1))
    {
    }

    // A trimmed, non-empty line.
    void line(QStringView line)
    {
        if (lineLooksStructured(line)) {
            m_inParagraph = false;
            separate();
            add(line);
        } else if (m_inParagraph) {
            add(u" ");
            add(line);
        } else {
            separate();
            m_paragraphStart = written().size();
            add(line);
            m_inParagraph = true;
        }
    }

    void blankLine()
    {
        if (!m_inParagraph)
            return;
        const QStringView soFar = written().sliced(m_paragraphStart);
        if (soFar.size() >= paragraphFlushLength || endsSentence(soFar))
            m_inParagraph = false;
    }

    QString take() { return m_packed ? m_packed->take() : std::move(m_output); }

private:
    void add(QStringView text)
    {
        if (m_packed)
            m_packed->append(text);
        else
            m_output += text;
    }

    QStringView written() const { return m_packed ? m_packed->pending() : QStringView(m_output); }

    void separate()
    {
        if (!written().isEmpty())
            add(u"\n\n");
    }

    AiPackedStrings* m_packed = nullptr;
    QString m_output;
    qsizetype m_paragraphStart = 0;
    bool m_inParagraph = false;
};

bool containsFence(QStringView text)
{
    for (qsizetype at = aiIndexOfChar(text, u'`'); at >= 0 && at + 2 < text.size();
         at = aiIndexOfChar(text, u'`', at + 1)) {
        if (text[at + 1] == u'`' && text[at + 2] == u'`')
            return true;
    }
    return false;
}

// `texts`: where the prose is written; none for a string of its own.
QString sanitize(QStringView body, AiPackedStringRun* texts = nullptr)
{
    QString strippedText;
    QStringView stripped;
    if (containsFence(body)) {
        strippedText = AiChatDisplayHelper::stripCodeFences(body.toString());
        stripped = strippedText;
    } else {
        stripped = jsTrimmedView(body);
    }
    if (stripped.isEmpty())
        return {};
    // The kept lines trimmed; an empty one stands for a kept blank line.
    QVarLengthArray<QStringView, 32> kept;
    qsizetype textLines = 0;
    forEachLine(stripped, [&](QStringView rawLine) {
        const QStringView t = trimmedLine(rawLine);
        if (!t.isEmpty()) {
            if (isWorkLine(t) || codeLine(t))
                return;
            kept.append(t);
            ++textLines;
        } else if (!kept.isEmpty() && !kept.back().isEmpty()) {
            kept.append(QStringView());
        }
    });
    if (textLines == 0)
        return {};
    while (kept.back().isEmpty())
        kept.removeLast();
    // The code check needs three lines with text.
    if (textLines >= 3) {
        QString joined;
        for (const QStringView line : kept) {
            if (!joined.isEmpty())
                joined += u'\n';
            joined += line;
        }
        if (AiChatDisplayHelper::looksLikeCodeBlock(joined))
            return {};
    }
    // Each line adds at most two characters between it and the one before.
    std::optional<ProseFlow> written;
    ProseFlow& flow =
        texts ? written.emplace(stripped.size() + 2 * kept.size(), *texts) : written.emplace(stripped.size());
    for (const QStringView line : kept) {
        if (line.isEmpty())
            flow.blankLine();
        else
            flow.line(line);
    }
    return flow.take();
}

} // namespace

bool AiChatDisplayHelper::isThinkingCodeLine(const QString& t)
{
    return codeLine(t);
}

QString AiChatDisplayHelper::sanitizeThinkingProse(const QString& body)
{
    return sanitize(body);
}

QString AiChatDisplayHelper::sanitizeThinkingProse(QStringView body, AiPackedStringRun* texts)
{
    return sanitize(body, texts);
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
    // One line is kept whole, as a block or as a paragraph.
    if (aiIndexOfChar(trimmed, u'\n') < 0)
        return trimmed.size() == text.size() ? text : trimmed.toString();
    ProseFlow flow(trimmed.size());
    forEachLine(trimmed, [&](QStringView rawLine) {
        const QStringView line = trimmedLine(rawLine);
        if (line.isEmpty())
            flow.blankLine();
        else
            flow.line(line);
    });
    return flow.take();
}
