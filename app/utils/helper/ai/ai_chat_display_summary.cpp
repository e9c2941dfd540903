// The visible summary of a message and the collapse of repeated prose.

#include "utils/helper/ai/ai_activity_sanitize_helper.h"
#include "utils/helper/ai/ai_agent_work_block_helper.h"
#include "utils/helper/ai/ai_assistant_delivery_helper.h"
#include "utils/helper/ai/ai_chat_display_helper.h"
#include "utils/helper/ai/ai_message_blocks.h"
#include "utils/helper/ai/ai_protected_paths_helper.h"
#include "utils/helper/ai/mermaid_diagram_helper.h"
#include "utils/helper/js/js_regex.h"
#include "utils/helper/js/js_text.h"

#include <cmath>

namespace {

// Several blank lines in a row, with or without spaces in them, count as one break.
const JsRegex& paragraphBreak()
{
    static const JsRegex re(u"\\n\\s*\\n");
    return re;
}

// Takes everything behind the first such heading up to the end of the text, later headings
// included. The heading must begin a line; its hash marks are optional.
const JsRegex& summaryHeading()
{
    static const JsRegex re(u"(?:^|\\n)(?:#{1,3}\\s*)?User-facing summary\\s*\\n+([\\s\\S]+)", JsRegex::CaseInsensitive);
    return re;
}

// White-space runs as one space, trimmed, lower case: the form in which two
// copies of a reply compare equal. Per code unit, so that positions map.
QString normalizedForCompare(QStringView text)
{
    QString out;
    out.reserve(text.size());
    bool inSpace = false;
    for (const QChar c : text) {
        if (jsIsWhiteSpace(c.unicode())) {
            inSpace = true;
            continue;
        }
        // The space is written only when another character follows, which trims both ends in the
        // same pass: "  A \n b " becomes "a b".
        if (inSpace && !out.isEmpty())
            out += u' ';
        inSpace = false;
        out += c.toLower();
    }
    return out;
}

QStringList paragraphsOf(const QString& text)
{
    QStringList paragraphs;
    for (const QString& piece : paragraphBreak().split(text)) {
        const QString trimmed = jsTrim(piece);
        if (!trimmed.isEmpty())
            paragraphs.append(trimmed);
    }
    return paragraphs;
}

bool hasFileDiff(const QList<AiActivityItem>& activities)
{
    return std::any_of(activities.cbegin(), activities.cend(),
                       [](const AiActivityItem& item) { return item.kind() == AiActivityKind::fileDiff; });
}

} // namespace

// Removes one doubling per call: four copies come back as two, and three are left alone. Case and
// white space may differ between the halves; the wording of the first half is returned.
QString AiChatDisplayHelper::collapseRepeatedExactCopy(const QString& text)
{
    // Splitting the trimmed text t at p compares norm(t[0:p]) with norm(t[p:]).
    // Both are pieces of S = norm(t): S[0:a] and S[a:] around the normalised
    // position a of p, less one space at the seam. Equal halves X therefore
    // mean S = X + X or X + " " + X, which fixes X's length; the answer is the
    // first p whose seam falls there. One pass instead of one compare per p.
    const QString t = jsTrim(text);
    const qsizetype n = t.size();
    if (n < 2)
        return t;
    QString s;
    s.reserve(n);
    QList<qsizetype> position(n + 1, 0); // normalised length of t[0:p]
    bool inSpace = false;
    for (qsizetype p = 0; p < n; ++p) {
        position[p] = s.size();
        const QChar c = t[p];
        if (jsIsWhiteSpace(c.unicode())) {
            // A whole run of white space adds one space. As t is trimmed, s neither begins nor
            // ends with one.
            if (!inSpace)
                s += u' ';
            inSpace = true;
            continue;
        }
        inSpace = false;
        s += c.toLower();
    }
    position[n] = s.size();
    // An odd length leaves one character over, which has to be the space between the copies. "Hi.
    // Hi." gives s of length 7, half 3 and a space at s[3].
    const qsizetype half = s.size() / 2;
    const bool spacedSeam = s.size() % 2 == 1;
    if (half == 0 || (spacedSeam && s[half] != u' '))
        return t;
    if (QStringView(s).first(half) != QStringView(s).sliced(half + (spacedSeam ? 1 : 0)))
        return t;
    // Maps the seam in s back to a cut in t. For "Hi. Hi." the cut p = 3 has a = 3, so the first
    // part is 3 long and the second starts at 4, which is half + 1; the result is "Hi.".
    for (qsizetype p = 1; p < n; ++p) {
        const qsizetype a = position[p];
        // A space at the seam belongs to neither half, whichever side of the cut it falls on.
        const qsizetype beforeLength = (a > 0 && s[a - 1] == u' ') ? a - 1 : a;
        const qsizetype afterStart = (a < s.size() && s[a] == u' ') ? a + 1 : a;
        if (beforeLength == half && afterStart == half + (spacedSeam ? 1 : 0))
            return jsTrim(QStringView(t).first(p));
    }
    return t;
}

// Collapses a doubled text first, then drops each paragraph that repeats the one before it. Only
// neighbours are compared: A, a, B, A becomes A, B, A. With two or more paragraphs the result is
// joined by single blank lines.
QString AiChatDisplayHelper::collapseRepeatedParagraphs(const QString& text)
{
    const QString collapsed = collapseRepeatedExactCopy(jsTrim(text));
    if (collapsed.isEmpty())
        return {};
    const QStringList paragraphs = paragraphsOf(collapsed);
    if (paragraphs.size() < 2)
        return collapsed;
    QStringList kept;
    QString lastKey;
    for (const QString& paragraph : paragraphs) {
        const QString key = normalizedForCompare(paragraph);
        if (!kept.isEmpty() && key == lastKey)
            continue;
        kept.append(paragraph);
        lastKey = key;
    }
    return kept.join(QStringLiteral("\n\n"));
}

// Applies the collapse to the prose between code fences only. Fenced blocks are copied unchanged,
// since repeated paragraphs in code or a diagram can be intended.
QString AiChatDisplayHelper::collapseRepeatedHarnessProse(const QString& text)
{
    if (jsIsBlank(text))
        return text;
    static const JsRegex leading(u"^\\s*");
    static const JsRegex trailing(u"\\s*$");
    const auto collapseProse = [](QStringView prose) {
        const QString piece = prose.toString();
        if (jsIsBlank(piece))
            return piece;
        // Keep the white space that separates the prose from the fences around it.
        const qsizetype lead = leading.match(piece).length();
        // Starting at `lead` keeps the two white-space runs apart. collapseRepeatedParagraphs
        // trims the piece, so both runs are added back around its result.
        const qsizetype trail = trailing.match(piece, lead).length();
        return piece.left(lead) + collapseRepeatedParagraphs(piece) + piece.right(trail);
    };
    QString out;
    qsizetype at = 0;
    const QString fence = QStringLiteral("```");
    while (at < text.size()) {
        const qsizetype open = text.indexOf(fence, at);
        if (open < 0)
            break;
        out += collapseProse(QStringView(text).sliced(at, open - at));
        const qsizetype close = text.indexOf(fence, open + 3);
        // A fence without a closer reaches to the end of the text, so a block that is still being
        // written is left untouched as well.
        const qsizetype end = close < 0 ? text.size() : close + 3;
        out += QStringView(text).sliced(open, end - open);
        at = end;
    }
    out += collapseProse(QStringView(text).sliced(at));
    return out;
}

// Trimmed before the ellipsis so that no space stands in front of it. The ellipsis is added after
// the cut, so the result can be one character longer than the limit.
QString AiChatDisplayHelper::clampSummary(const QString& text)
{
    if (text.size() <= summaryClampLength)
        return text;
    return jsTrim(QStringView(text).first(summaryClampLength)) + QStringLiteral("\u2026");
}

bool AiChatDisplayHelper::looksLikeMarkdownRichContent(const QString& text)
{
    // One line that is a table row, a heading or a bullet is enough, wherever it stands. Numbered
    // lists do not count.
    static const JsRegex rich(u"^(?:\\|.+\\||#{1,3}\\s|[-*]\\s)", JsRegex::Multiline);
    return rich.hasMatch(text);
}

QStringList AiChatDisplayHelper::nonBlankTrimmedLines(const QString& text)
{
    QStringList lines;
    for (const QString& line : text.split(u'\n')) {
        const QString t = jsTrim(line);
        if (!t.isEmpty())
            lines.append(t);
    }
    return lines;
}

// Needs at least three non-blank lines, of which half, rounded up, look like code: with five
// lines, three have to. Lines are trimmed first, so indentation does not hide an opening word.
bool AiChatDisplayHelper::looksLikeCodeBlock(const QString& text)
{
    static const QStringList starts = {
        QStringLiteral("import "),   QStringLiteral("const "), QStringLiteral("let "),  QStringLiteral("var "),
        QStringLiteral("function "), QStringLiteral("class "), QStringLiteral("if ("), QStringLiteral("return "),
    };
    if (text.isEmpty())
        return false;
    const QStringList lines = nonBlankTrimmedLines(text);
    if (lines.size() < 3)
        return false;
    qsizetype codeLike = 0;
    for (const QString& line : std::as_const(lines)) {
        if (line.contains(u'{') || line.contains(u'}') || line.contains(u';')
            || std::any_of(starts.cbegin(), starts.cend(), [&](const QString& s) { return line.startsWith(s); }))
            ++codeLike;
    }
    return codeLike >= static_cast<qsizetype>(std::ceil(lines.size() * 0.5));
}

// Holds back a streaming summary until it can be shown without flicker from half-written Markdown.
// It needs the whole message as well as the candidate, because the heading is no longer part of
// the candidate.
bool AiChatDisplayHelper::streamingSummaryIsPresentable(const QString& wholeText, const QString& candidate)
{
    static const JsRegex headingWithText(u"(?:^|\\n)(?:#{1,3}\\s*)?User-facing summary\\s*\\n+\\S",
                                         JsRegex::CaseInsensitive);
    static const JsRegex openEmphasis(u"[*`_]{1,3}$");
    static const JsRegex endsInBar(u"\\|\\s*$");
    static const JsRegex cell(u"\\|[^|]+\\|");
    const QString trimmed = jsTrim(candidate);
    if (trimmed.isEmpty() || !headingWithText.hasMatch(wholeText))
        return false;
    // An unfinished text may end inside emphasis or inline code, so trailing markers hold it back;
    // any fence does so too.
    if (candidate.contains(QStringLiteral("```")) || openEmphasis.hasMatch(candidate))
        return false;
    QString lastLine;
    for (const QString& line : candidate.split(u'\n')) {
        const QString t = jsTrim(line);
        if (!t.isEmpty())
            lastLine = t;
    }
    // A last line that ends in a bar waits for what follows, and one with a bar but no complete
    // cell, like "a | b", waits too. "| Name | Va" passes, as its first cell is closed.
    if (endsInBar.hasMatch(lastLine))
        return false;
    if (lastLine.contains(u'|') && !cell.hasMatch(lastLine))
        return false;
    return candidate.size() >= 20 || candidate.contains(u'\n');
}

// The openings are tested on the first line only, but the whole paragraph is dropped. Text
// directly under a "#" heading, without a blank line between, goes with it.
bool AiChatDisplayHelper::isMetaParagraph(const QString& paragraph)
{
    static const JsRegex metaStart(u"^(?:- User wants|I will |Let's |Here is the|explore:|active:|done:|#)",
                                   JsRegex::CaseInsensitive);
    const QString firstLine = jsTrim(paragraph.section(u'\n', 0, 0));
    return metaStart.hasMatch(firstLine) || parseQuestion(paragraph).has_value() || isMostlyQuestionJson(paragraph);
}

// Text under the summary heading wins and is kept in full. Without the heading only the last
// paragraph that is not meta is used, so earlier prose does not reach the summary.
QString AiChatDisplayHelper::extractUserFacingSummary(const QString& text)
{
    const QString trimmed = jsTrim(text);
    const JsRegexMatch heading = summaryHeading().match(trimmed);
    if (heading.hasMatch()) {
        const QString rest = jsTrim(heading.capturedView(1));
        return rest.isEmpty() ? QString() : collapseRepeatedParagraphs(rest);
    }
    QStringList paragraphs = paragraphsOf(trimmed);
    paragraphs.removeIf([](const QString& p) { return isMetaParagraph(p); });
    return paragraphs.isEmpty() ? QString() : collapseRepeatedParagraphs(paragraphs.last());
}

namespace {

// `visibleText`: the message without its hidden blocks.
// What the summary may show of the text without its hidden blocks, before
// the activities have their say.
QString summaryCandidate(const QString& visibleText)
{
    using H = AiChatDisplayHelper;
    // Question payloads go first, otherwise one at the end of the message could be picked as the
    // last paragraph. Raw diagrams are wrapped before the sanitiser that preserves Mermaid sees
    // them.
    const QString prose = H::extractUserFacingSummary(H::stripQuestionPayloads(visibleText));
    const QString wrapped = MermaidDiagramHelper::wrapRawDiagrams(jsTrim(prose));
    return jsTrim(
        H::stripQuestionPayloads(AiActivitySanitizeHelper::sanitizeVisibleSummaryPreservingMermaid(wrapped)));
}

// Decides whether the candidate is shown, and in what form. The early returns give an empty
// summary without the delivery fallback, which is reached only when the candidate itself is empty.
QString summaryFrom(const QList<AiActivityItem>& activities, bool hasQuestions, bool includeDeliveryFallback,
                    bool isStreaming, const QString& text, QString candidate)
{
    using H = AiChatDisplayHelper;
    const bool fileDiffs = hasFileDiff(activities);
    if (isStreaming && fileDiffs)
        return {};
    if (H::parseQuestion(candidate) || H::isMostlyQuestionJson(candidate))
        return {};
    if (fileDiffs && H::looksLikeCodeBlock(candidate))
        return {};
    // Without any activity, code-like text that holds an "options" key is taken for raw question
    // data and not shown.
    if (activities.isEmpty() && H::looksLikeCodeBlock(candidate) && candidate.contains(QStringLiteral("\"options\"")))
        return {};
    if (isStreaming && !H::streamingSummaryIsPresentable(text, candidate))
        return {};
    // Only plain prose beside activities is shortened. Cutting a table, list or diagram in the
    // middle would break how it renders.
    if (!activities.isEmpty() && !H::looksLikeMarkdownRichContent(candidate)
        && !MermaidDiagramHelper::looksLikeMermaid(candidate))
        candidate = H::clampSummary(candidate);
    // Redaction comes last, so it covers exactly the text that is shown.
    if (!candidate.isEmpty())
        return AiProtectedPathsHelper::redactFromVisibleText(H::collapseRepeatedParagraphs(candidate));
    if (hasQuestions || isStreaming || !includeDeliveryFallback)
        return {};
    return AiAssistantDeliveryHelper::fallbackSummaryForActivities(activities);
}

} // namespace

// The check is the same as in summaryFrom; made here, it avoids extracting the prose when the
// result would be empty anyway.
QString AiChatDisplayHelper::buildSummaryText(const QList<AiActivityItem>& activities, bool hasQuestions,
                                              bool includeDeliveryFallback, bool isStreaming, const QString& text)
{
    if (isStreaming && hasFileDiff(activities))
        return {};
    return summaryFrom(activities, hasQuestions, includeDeliveryFallback, isStreaming, text, summaryProse(text));
}

QString AiChatDisplayHelper::buildSummaryText(const QList<AiActivityItem>& activities, bool hasQuestions,
                                              bool includeDeliveryFallback, bool isStreaming,
                                              const AiMessageBlocks& blocks)
{
    if (isStreaming && hasFileDiff(activities))
        return {};
    return summaryFrom(activities, hasQuestions, includeDeliveryFallback, isStreaming, blocks.text(),
                       summaryProse(blocks));
}

QString AiChatDisplayHelper::summaryProse(const QString& text)
{
    return summaryCandidate(AiAgentWorkBlockHelper::removeHiddenBlocks(text));
}

QString AiChatDisplayHelper::summaryProse(const AiMessageBlocks& blocks)
{
    return summaryCandidate(AiAgentWorkBlockHelper::removeHiddenBlocks(blocks));
}

// For callers that already hold the prose: it has to be the summaryProse of the same text. The
// text is still needed for the heading test while streaming.
QString AiChatDisplayHelper::buildSummaryText(const QList<AiActivityItem>& activities, bool hasQuestions,
                                              bool includeDeliveryFallback, bool isStreaming, const QString& text,
                                              const QString& prose)
{
    return summaryFrom(activities, hasQuestions, includeDeliveryFallback, isStreaming, text, prose);
}

QStringList AiChatDisplayHelper::resolveMermaidDiagrams(const QString& text, const QString& visibleSummary)
{
    return resolveMermaidDiagrams(MermaidDiagramHelper::extractDiagrams(text), visibleSummary);
}

// Drops diagrams that the summary already shows, so none is drawn twice. Both lists come from the
// same extractor in the text overload, so equal diagrams have equal sources; the comparison is
// exact.
QStringList AiChatDisplayHelper::resolveMermaidDiagrams(QStringList diagrams, const QString& visibleSummary)
{
    if (diagrams.isEmpty() || jsIsBlank(visibleSummary))
        return diagrams;
    const QStringList shown = MermaidDiagramHelper::extractDiagrams(visibleSummary);
    diagrams.removeIf([&](const QString& source) { return shown.contains(source); });
    return diagrams;
}
