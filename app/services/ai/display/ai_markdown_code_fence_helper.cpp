// Prepares an assistant's Markdown summary for the chat.
#include "services/ai/display/ai_markdown_code_fence_helper.h"

#include "services/ai/context/ai_chat_display_helper.h"
#include "kernels/js/js_regex.h"
#include "kernels/js/js_text.h"

#include <algorithm>
#include <cmath>
#include <functional>

namespace {

// The lazy body ends at the next three backticks. A fence that is not closed, as in a message
// still arriving, does not match and is handled as prose.
const JsRegex& fencedBlock()
{
    static const JsRegex re(u"```[\\w-]*\\n?[\\s\\S]*?```", JsRegex::Multiline);
    return re;
}

// The look-arounds leave alone a path that already touches a backtick. The one at the end also
// makes the extension match in full: "app.tsx" cannot stop at "ts", because a word character
// follows.
const JsRegex& filePath()
{
    static const JsRegex re(u"(?<![`\\w/])([\\w./-]+\\.(?:dart|ts|tsx|js|jsx|py|rs|go|java|kt|swift|json|yaml|yml|md|"
                            u"html|css|scss|vue|svelte))(?![`\\w])",
                            JsRegex::CaseInsensitive);
    return re;
}

const JsRegex& codeCitation()
{
    static const JsRegex re(u"(?<![`\\d])(\\d+:\\d+:[\\w./-]+)(?![`\\w])");
    return re;
}

// Words and forms that hint where code starts inside a sentence. A match is only a candidate;
// splitMixedCodeRunsInPlain checks what follows it.
const JsRegex& mixedCodeRun()
{
    static const JsRegex re(u"(\\bbody:|\\bFuture<|\\bconst \\w|\\bawait |\\bWidget\\b|\\breturn |\\w+Ctrl\\.\\w+)");
    return re;
}

const JsRegex& paragraphSeparator()
{
    static const JsRegex re(u"\\n\\n+");
    return re;
}

// Lengths are in UTF-16 units. The mixed-run limits ask for enough prose before the code and
// enough code after it; the line limits keep short inline snippets from becoming blocks.
constexpr qsizetype mixedRunMinStart = 24;
constexpr qsizetype mixedRunMinLength = 48;
constexpr qsizetype bracedLineMinLength = 48;
constexpr qsizetype callLineMinLength = 40;
constexpr double codeLineShare = 0.4;

using Pass = std::function<QString(const QString&)>;

// The pass on the text around a segment's white space: a segment that meets a
// fence keeps the line breaks that put the fence on a line of its own.
QString applyKeepingEdges(const Pass& pass, const QString& segment)
{
    const QStringView core = jsTrimmedView(segment);
    if (core.isEmpty())
        return segment;
    // `core` is a view into `segment`, so the distance between the two pointers is the length of
    // the leading white space.
    const qsizetype lead = core.data() - segment.constData();
    const qsizetype tail = segment.size() - lead - core.size();
    return segment.first(lead) + pass(core.toString()) + segment.last(tail);
}

// The pass on everything outside fenced blocks; the blocks stay as they are.
QString mapOutsideFences(const QString& text, const Pass& pass)
{
    const QList<JsRegexMatch> blocks = fencedBlock().allMatches(text);
    // Without a fence the pass gets the whole text, outer white space included.
    if (blocks.isEmpty())
        return pass(text);
    QString out;
    qsizetype from = 0;
    for (const JsRegexMatch& block : blocks) {
        out += applyKeepingEdges(pass, text.mid(from, block.start() - from));
        out += block.capturedView();
        from = block.end();
    }
    out += applyKeepingEdges(pass, text.mid(from));
    return out;
}

// Puts backticks around the first capture only and keeps the rest of the match as it was. The
// capture's offset is taken relative to the match, since `whole` starts there.
QString backtickCaptures(const JsRegex& pattern, const QString& text)
{
    return pattern.replaceAll(text, [](const JsRegexMatch& match) {
        const QString whole = match.captured(0);
        const QString inner = match.captured(1);
        if (inner.startsWith(u'`') || inner.endsWith(u'`'))
            return whole;
        const qsizetype at = match.start(1) - match.start(0);
        return whole.first(at) + u'`' + inner + u'`' + whole.mid(at + inner.size());
    });
}

QString fenced(const QString& code)
{
    return QStringLiteral("```\n") + code + QStringLiteral("\n```");
}

// Callers join the result with one blank line, so longer runs of line breaks shrink to that.
QStringList nonBlankParagraphs(const QString& text)
{
    QStringList out;
    for (const QString& paragraph : paragraphSeparator().split(text))
        if (!jsIsBlank(paragraph))
            out.append(paragraph);
    return out;
}

} // namespace

// A single bracket or semicolon is enough, so ordinary prose with parentheses passes as well.
// looksLikeCodeParagraph therefore asks for a share of such lines.
bool AiMarkdownCodeFenceHelper::lineLooksCodeLike(const QString& line)
{
    for (const char16_t c : {u'{', u'}', u';', u'(', u')'})
        if (line.contains(QChar(c)))
            return true;
    static const QStringList prefixes = {"import ", "const ", "let ",  "var ",    "function ", "class ",
                                         "if (",    "return ", "body:", "Future<", "? ",        ": "};
    for (const QString& prefix : prefixes)
        if (line.startsWith(prefix))
            return true;
    return false;
}

bool AiMarkdownCodeFenceHelper::looksLikeCodeParagraph(const QString& paragraph)
{
    const QStringList lines = AiChatDisplayHelper::nonBlankTrimmedLines(paragraph);
    if (lines.isEmpty())
        return false;
    if (lines.size() == 1) {
        const QString& only = lines.first();
        // A line with both braces is decided by its length alone; the call test below is not tried
        // for it.
        if (only.contains(u'{') && only.contains(u'}'))
            return only.size() >= bracedLineMinLength;
        if (only.contains(u");") || only.contains(u"=>"))
            return only.size() >= callLineMinLength;
        return false;
    }
    // The share is rounded up: two lines need one code-like line, three lines need two (0.4 * 3 =
    // 1.2).
    const qsizetype codeLines = std::count_if(lines.cbegin(), lines.cend(), &lineLooksCodeLike);
    return codeLines >= qsizetype(std::ceil(codeLineShare * double(lines.size())));
}

// Only paragraphs that get a fence are trimmed; prose keeps its indentation.
QString AiMarkdownCodeFenceHelper::wrapParagraphs(const QString& text)
{
    if (jsIsBlank(text))
        return text;
    QStringList out;
    for (const QString& paragraph : nonBlankParagraphs(text))
        out.append(looksLikeCodeParagraph(paragraph) ? fenced(jsTrim(paragraph)) : paragraph);
    return out.join(QStringLiteral("\n\n"));
}

QString AiMarkdownCodeFenceHelper::splitMixedCodeRunsInPlain(const QString& text)
{
    QStringList out;
    for (const QString& paragraph : nonBlankParagraphs(text)) {
        // Code paragraphs are passed on whole, so that they are not cut at a keyword in their
        // middle. Fencing them is the work of wrapParagraphs.
        if (looksLikeCodeParagraph(paragraph)) {
            out.append(paragraph);
            continue;
        }
        const QString trimmed = jsTrim(paragraph);
        const JsRegexMatch run = mixedCodeRun().match(trimmed);
        // Only the first hint in the paragraph is tried. If it stands too early, or what follows
        // is not code enough, the paragraph stays whole.
        if (run.hasMatch() && run.start() >= mixedRunMinStart) {
            const QString rest = jsTrim(QStringView(trimmed).mid(run.start()));
            if (rest.size() >= mixedRunMinLength && looksLikeCodeParagraph(rest)) {
                out.append(jsTrimEnd(QStringView(trimmed).first(run.start())) + QStringLiteral("\n\n") +
                           fenced(rest));
                continue;
            }
        }
        out.append(paragraph);
    }
    return out.join(QStringLiteral("\n\n"));
}

// Each pass searches for the fences anew, so blocks added by one pass are left alone by the next.
QString AiMarkdownCodeFenceHelper::enrichForChat(const QString& text)
{
    if (jsIsBlank(text))
        return text;
    QString out = jsTrim(text);
    out = mapOutsideFences(out, &wrapParagraphs);
    out = mapOutsideFences(out, &splitMixedCodeRunsInPlain);
    // Citations go before paths: "3:9:lib/a.dart" is quoted whole, and its closing backtick then
    // keeps the path pass off. The other way round, the backtick before "lib" would stop the
    // citation from matching.
    out = mapOutsideFences(out, [](const QString& part) { return backtickCaptures(codeCitation(), part); });
    out = mapOutsideFences(out, [](const QString& part) { return backtickCaptures(filePath(), part); });
    return out;
}
