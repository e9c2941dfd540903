// The visible summary of a message and the collapse of repeated prose.

#include "services/ai/turn/ai_activity_sanitize_helper.h"
#include "services/ai/turn/ai_agent_work_block_helper.h"
#include "services/ai/turn/ai_assistant_delivery_helper.h"
#include "services/ai/context/ai_chat_display_helper.h"
#include "services/project/ai_line_start.h"
#include "services/ai/core/ai_message_blocks.h"
#include "services/project/ai_protected_paths_helper.h"
#include "services/ai/display/mermaid_diagram_helper.h"
#include "kernels/js/js_regex.h"
#include "kernels/js/js_text.h"

#include <cmath>
#include <cstring>
#include <functional>
#include <utility>

namespace {

const JsRegex& summaryHeading()
{
    static const JsRegex re(u"(?:^|\\n)(?:#{1,3}\\s*)?User-facing summary\\s*\\n+([\\s\\S]+)", JsRegex::CaseInsensitive);
    return re;
}

// A code unit in lower case; plain ASCII without the Unicode tables.
QChar lowerForCompare(QChar c)
{
    const char16_t u = c.unicode();
    if (u < 0x80)
        return QChar(u >= u'A' && u <= u'Z' ? char16_t(u + 32) : u);
    return c.toLower();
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
        if (inSpace && !out.isEmpty())
            out += u' ';
        inSpace = false;
        out += lowerForCompare(c);
    }
    return out;
}

// The trimmed, non-empty pieces between the breaks "\n\s*\n". A break lies
// inside a run of white space that holds two line ends or more, and what the
// run has around it is trimmed off the pieces, so the pieces are the text
// between such runs: one walk, no pattern.
QStringList paragraphsOf(const QString& text)
{
    QStringList paragraphs;
    const qsizetype n = text.size();
    qsizetype start = 0;
    qsizetype at = 0;
    const auto keep = [&](qsizetype end) {
        const QString trimmed = jsTrim(QStringView(text).sliced(start, end - start));
        if (!trimmed.isEmpty())
            paragraphs.append(trimmed);
    };
    while (at < n) {
        if (!jsIsWhiteSpace(text[at].unicode())) {
            ++at;
            continue;
        }
        const qsizetype runStart = at;
        int lineEnds = 0;
        while (at < n && jsIsWhiteSpace(text[at].unicode()))
            lineEnds += text[at++] == u'\n' ? 1 : 0;
        if (lineEnds >= 2) {
            keep(runStart);
            start = at;
        }
    }
    keep(n);
    return paragraphs;
}

bool hasFileDiff(const QList<AiActivityItem>& activities)
{
    return std::any_of(activities.cbegin(), activities.cend(),
                       [](const AiActivityItem& item) { return item.kind() == AiActivityKind::fileDiff; });
}

} // namespace

QString AiChatDisplayHelper::collapseRepeatedExactCopy(const QString& text)
{
    // Splitting the trimmed text t at p compares norm(t[0:p]) with norm(t[p:]).
    // Both are pieces of S = norm(t): S[0:a] and S[a:] around the normalised
    // position a of p, less one space at the seam. Equal halves X therefore
    // mean S = X + X or X + " " + X, which fixes X's length; the answer is the
    // first p whose seam falls there. One pass instead of one compare per p,
    // and the positions are walked only for a text that is a copy twice over.
    const QString t = jsTrim(text);
    const qsizetype n = t.size();
    if (n < 2)
        return t;
    QString s(n, Qt::Uninitialized);
    QChar* out = s.data();
    qsizetype length = 0;
    bool inSpace = false;
    for (const QChar c : t) {
        if (jsIsWhiteSpace(c.unicode())) {
            if (!inSpace)
                out[length++] = u' ';
            inSpace = true;
            continue;
        }
        inSpace = false;
        out[length++] = lowerForCompare(c);
    }
    s.truncate(length);
    const qsizetype half = s.size() / 2;
    const bool spacedSeam = s.size() % 2 == 1;
    if (half == 0 || (spacedSeam && s[half] != u' '))
        return t;
    if (QStringView(s).first(half) != QStringView(s).sliced(half + (spacedSeam ? 1 : 0)))
        return t;
    qsizetype a = 0; // normalised length of t[0:p]
    inSpace = false;
    for (qsizetype p = 0; p < n; ++p) {
        if (p > 0) {
            const qsizetype beforeLength = (a > 0 && s[a - 1] == u' ') ? a - 1 : a;
            const qsizetype afterStart = (a < s.size() && s[a] == u' ') ? a + 1 : a;
            if (beforeLength == half && afterStart == half + (spacedSeam ? 1 : 0))
                return jsTrim(QStringView(t).first(p));
        }
        if (jsIsWhiteSpace(t[p].unicode())) {
            if (!inSpace)
                ++a;
            inSpace = true;
            continue;
        }
        inSpace = false;
        ++a;
    }
    return t;
}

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
        const qsizetype end = close < 0 ? text.size() : close + 3;
        out += QStringView(text).sliced(open, end - open);
        at = end;
    }
    out += collapseProse(QStringView(text).sliced(at));
    return out;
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

bool AiChatDisplayHelper::streamingSummaryIsPresentable(const QString& wholeText, const QString& candidate)
{
    static const JsRegex headingWithText(u"(?:^|\\n)(?:#{1,3}\\s*)?User-facing summary\\s*\\n+\\S",
                                         JsRegex::CaseInsensitive);
    static const JsRegex headingLine(u"(?:^|\\n)(?:#{1,3}\\s*)?User-facing summary", JsRegex::CaseInsensitive);
    static const JsRegex openEmphasis(u"[*`_]{1,3}$");
    static const JsRegex endsInBar(u"\\|\\s*$");
    static const JsRegex cell(u"\\|[^|]+\\|");
    const QString trimmed = jsTrim(candidate);
    // A reply written as plain prose is its own answer; one that has begun
    // its summary heading waits for the text under it.
    if (trimmed.isEmpty() || (headingLine.hasMatch(wholeText) && !headingWithText.hasMatch(wholeText)))
        return false;
    if (candidate.contains(QStringLiteral("```")) || openEmphasis.hasMatch(candidate))
        return false;
    QString lastLine;
    for (const QString& line : candidate.split(u'\n')) {
        const QString t = jsTrim(line);
        if (!t.isEmpty())
            lastLine = t;
    }
    if (endsInBar.hasMatch(lastLine))
        return false;
    if (lastLine.contains(u'|') && !cell.hasMatch(lastLine))
        return false;
    return candidate.size() >= 20 || candidate.contains(u'\n');
}

bool AiChatDisplayHelper::isMetaParagraph(const QString& paragraph)
{
    static const JsRegex metaStart(u"^(?:- User wants|I will |Let's |Here is the|explore:|active:|done:|#)",
                                   JsRegex::CaseInsensitive);
    const QString firstLine = jsTrim(paragraph.section(u'\n', 0, 0));
    return metaStart.hasMatch(firstLine) || parseQuestion(paragraph).has_value() || isMostlyQuestionJson(paragraph);
}

namespace {

// The prose answer: its paragraphs without those about the work. A heading
// belongs to the answer when answer text comes both before and after it.
QString proseAnswerOf(const QStringList& paragraphs)
{
    using H = AiChatDisplayHelper;
    QStringList kept;
    QStringList headings; // since the last kept paragraph
    for (const QString& paragraph : paragraphs) {
        if (!H::isMetaParagraph(paragraph)) {
            kept += std::exchange(headings, {});
            kept.append(H::collapseRepeatedExactCopy(paragraph));
        } else if (!kept.isEmpty() && paragraph.startsWith(u'#')) {
            headings.append(paragraph);
        }
    }
    return kept.isEmpty() ? QString() : H::collapseRepeatedParagraphs(kept.join(QStringLiteral("\n\n")));
}

// The summary once the heading's match (if any) is known: the text after the
// heading, else the prose answer.
QString userFacingSummaryOf(const JsRegexMatch& heading, const std::function<QString()>& trimmedText)
{
    using H = AiChatDisplayHelper;
    if (heading.hasMatch()) {
        const QString rest = jsTrim(heading.capturedView(1));
        return rest.isEmpty() ? QString() : H::collapseRepeatedParagraphs(rest);
    }
    return proseAnswerOf(paragraphsOf(trimmedText()));
}

// Where the summary heading pattern may first match in `text`: 0 or a line
// feed after which the heading's words may come; -1 when it matches nowhere.
// No match starts before it, so the pattern read from there finds the match
// it finds in the whole text.
qsizetype summaryHeadingCandidate(QStringView text)
{
    static constexpr QStringView words = u"user-facing summary";
    const qsizetype n = text.size();
    // ASCII characters decide; a non-ASCII one may fold onto an ASCII letter
    // (the long s onto "s") and leaves the answer to the pattern.
    const auto wordsMayStartAt = [&](qsizetype at) {
        if (n - at < words.size())
            return false;
        for (qsizetype i = 0; i < words.size(); ++i) {
            const char16_t c = text[at + i].unicode();
            if (c >= 0x80)
                return true;
            if (aiLowerAscii(c) != words[i].unicode())
                return false;
        }
        return true;
    };
    // `(?:#{1,3}\s*)?` before the words: with a run of hashes only the whole
    // run (at most three) and the whole white space after it can lead to them,
    // as neither a "#" nor white space starts the words.
    const auto headingMayStartAt = [&](qsizetype lineStart) {
        qsizetype at = lineStart;
        while (at < n && at - lineStart < 4 && text[at] == u'#')
            ++at;
        if (at - lineStart > 3)
            return false;
        if (at > lineStart) {
            while (at < n && jsIsWhiteSpace(text[at].unicode()))
                ++at;
        }
        return wordsMayStartAt(at);
    };
    if (headingMayStartAt(0))
        return 0;
    for (qsizetype feed = aiIndexOfChar(text, u'\n'); feed >= 0; feed = aiIndexOfChar(text, u'\n', feed + 1)) {
        if (headingMayStartAt(feed + 1))
            return feed;
    }
    return -1;
}

} // namespace

namespace {

// The summary heading with text under it, in the trimmed text. The pattern
// reads from the first place a heading may start: a line feed there cannot
// start a match through "^", and the text's end is the same.
JsRegexMatch summaryHeadingIn(QStringView trimmed)
{
    const qsizetype from = summaryHeadingCandidate(trimmed);
    return from < 0 ? JsRegexMatch() : summaryHeading().match(trimmed.sliced(from).toString());
}

} // namespace

QString AiChatDisplayHelper::extractUserFacingSummary(const QString& text)
{
    const QStringView trimmed = jsTrimmedView(text);
    return userFacingSummaryOf(summaryHeadingIn(trimmed), [&] { return trimmed.toString(); });
}

namespace {

// What the summary may show of `prose`, the user-facing part of the text
// without its hidden blocks, before the activities have their say.
QString summaryCandidateOfProse(const QString& prose)
{
    using H = AiChatDisplayHelper;
    const QString wrapped = MermaidDiagramHelper::wrapRawDiagrams(jsTrim(prose));
    return jsTrim(
        H::stripQuestionPayloads(AiActivitySanitizeHelper::sanitizeVisibleSummaryPreservingMermaid(wrapped)));
}

// `withoutQuestions`: the text without its hidden blocks and its question
// payloads.
QString summaryCandidateOfStripped(const QString& withoutQuestions)
{
    return summaryCandidateOfProse(AiChatDisplayHelper::extractUserFacingSummary(withoutQuestions));
}

// `visibleText`: the message without its hidden blocks.
QString summaryCandidate(const QString& visibleText)
{
    return summaryCandidateOfStripped(AiChatDisplayHelper::stripQuestionPayloads(visibleText));
}

QString summaryFrom(const QList<AiActivityItem>& activities, bool hasQuestions, bool includeDeliveryFallback,
                    bool isStreaming, const QString& text, QString candidate)
{
    using H = AiChatDisplayHelper;
    const bool fileDiffs = hasFileDiff(activities);
    if (H::parseQuestion(candidate) || H::isMostlyQuestionJson(candidate))
        return {};
    if (fileDiffs && H::looksLikeCodeBlock(candidate))
        return {};
    if (activities.isEmpty() && H::looksLikeCodeBlock(candidate) && candidate.contains(QStringLiteral("\"options\"")))
        return {};
    if (isStreaming && !H::streamingSummaryIsPresentable(text, candidate))
        return {};
    if (!candidate.isEmpty())
        return AiProtectedPathsHelper::redactFromVisibleText(H::collapseRepeatedParagraphs(candidate));
    if (hasQuestions || isStreaming || !includeDeliveryFallback)
        return {};
    return AiAssistantDeliveryHelper::fallbackSummaryForActivities(activities);
}

} // namespace

QString AiChatDisplayHelper::buildSummaryText(const QList<AiActivityItem>& activities, bool hasQuestions,
                                              bool includeDeliveryFallback, bool isStreaming, const QString& text)
{
    return summaryFrom(activities, hasQuestions, includeDeliveryFallback, isStreaming, text,
                       summaryProse(text, isStreaming));
}

QString AiChatDisplayHelper::buildSummaryText(const QList<AiActivityItem>& activities, bool hasQuestions,
                                              bool includeDeliveryFallback, bool isStreaming,
                                              const AiMessageBlocks& blocks)
{
    return summaryFrom(activities, hasQuestions, includeDeliveryFallback, isStreaming, blocks.text(),
                       summaryProse(blocks, isStreaming));
}

QString AiChatDisplayHelper::summaryProse(const QString& text, bool isStreaming)
{
    return summaryProse(AiMessageBlocks(text), isStreaming);
}

// Without a summary heading the answer is the prose the reply wrote last,
// after its last work step. While the reply streams, nothing else: the prose
// before a step still running (an edit, a command) is narration. Once it has
// ended, the last prose before its last steps stands for the answer when
// none came after them.
QString AiChatDisplayHelper::summaryProse(const AiMessageBlocks& blocks, bool isStreaming)
{
    const QList<QStringView> pieces = AiAgentWorkBlockHelper::proseAroundHiddenBlocks(blocks);
    QString visible;
    if (pieces.size() == 1) {
        visible = blocks.text();
    } else {
        qsizetype length = 0;
        for (const QStringView piece : pieces)
            length += piece.size();
        // Written in place: an append is a call for each of the many pieces.
        visible = QString(length, Qt::Uninitialized);
        char16_t* out = reinterpret_cast<char16_t*>(visible.data());
        for (const QStringView piece : pieces) {
            if (piece.isEmpty())
                continue;
            std::memcpy(out, piece.utf16(), size_t(piece.size()) * sizeof(char16_t));
            out += piece.size();
        }
    }
    // The whole visible text is stripped of its questions once, and its
    // heading looked for once, for the heading check and for the summary that
    // follows from it.
    const QString withoutQuestions = stripQuestionPayloads(visible);
    if (pieces.size() == 1)
        return summaryCandidateOfStripped(withoutQuestions);
    if (const JsRegexMatch heading = summaryHeadingIn(jsTrimmedView(withoutQuestions)); heading.hasMatch())
        return summaryCandidateOfProse(userFacingSummaryOf(heading, [] { return QString(); }));
    for (auto piece = pieces.crbegin(); piece != pieces.crend(); ++piece) {
        if (!jsIsBlank(*piece))
            if (QString candidate = summaryCandidate(piece->toString()); !candidate.isEmpty())
                return candidate;
        if (isStreaming)
            return {};
    }
    return {};
}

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

QStringList AiChatDisplayHelper::resolveMermaidDiagrams(QStringList diagrams, const QString& visibleSummary)
{
    if (diagrams.isEmpty() || jsIsBlank(visibleSummary))
        return diagrams;
    const QStringList shown = MermaidDiagramHelper::extractDiagrams(visibleSummary);
    diagrams.removeIf([&](const QString& source) { return shown.contains(source); });
    return diagrams;
}
