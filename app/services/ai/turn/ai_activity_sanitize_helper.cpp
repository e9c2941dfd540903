// Cleans prose of an assistant reply before it is shown or copied.
#include "services/ai/turn/ai_activity_sanitize_helper.h"

#include "services/ai/turn/ai_activity_helper.h"
#include "services/ai/core/ai_balanced_json_scan.h"
#include "services/ai/context/ai_project_stack_helper.h"
#include "services/project/ai_protected_paths_helper.h"
#include "kernels/js/js_regex.h"
#include "kernels/js/js_text.h"

namespace {

// Turns reply text into displayable prose through a fixed chain of steps, where a step takes the
// whole text and hands its result to the next. Fenced blocks go first, while their markers are
// still intact; filters on lines, JSON objects and headings then work on what remains. The Mermaid
// variant wraps the same chain: it swaps finished diagrams for numbered placeholders, cleans, and
// puts the diagrams back. That relies on the placeholder prefix, which the code-region step
// recognises and leaves alone.
const QString& mermaidPlaceholderPrefix()
{
    static const QString prefix = QStringLiteral("@@MERMAID_PRESERVE_");
    return prefix;
}

QString placeholder(qsizetype index)
{
    // The closing "@@" keeps the numbers apart: without it, restoring placeholder 1 would also hit
    // the front of placeholder 10.
    return mermaidPlaceholderPrefix() + QString::number(index) + QStringLiteral("@@");
}

QString keepLines(const QString& text, const std::function<bool(const QString& trimmed)>& drop)
{
    QStringList kept;
    for (const QString& line : text.split(u'\n')) {
        if (!drop(jsTrim(line)))
            kept.append(line);
    }
    return kept.join(u'\n');
}

} // namespace

QString AiActivitySanitizeHelper::sanitizeVisibleSummary(const QString& text)
{
    return sanitizeVisibleSummaryCore(text);
}

QString AiActivitySanitizeHelper::sanitizeVisibleSummaryPreservingMermaid(const QString& text)
{
    static const JsRegex mermaidFence(u"```mermaid\\s*\\n([\\s\\S]*?)```",
                                      JsRegex::Multiline | JsRegex::CaseInsensitive);
    QStringList fences;
    const QString held = mermaidFence.replaceAll(text, [&](const JsRegexMatch& m) {
        fences.append(m.captured());
        return placeholder(fences.size() - 1);
    });
    QString cleaned = sanitizeVisibleSummaryCore(held);
    // If a step removed the text around a placeholder, such as a "Screen:" section, nothing is
    // found here and that diagram stays out too.
    for (qsizetype i = 0; i < fences.size(); ++i)
        cleaned.replace(placeholder(i), fences[i]);
    return cleaned;
}

QString AiActivitySanitizeHelper::sanitizeVisibleSummaryCore(const QString& text)
{
    static const JsRegex anyFence(u"```[\\s\\S]*?(?:```|$)");
    QString result = text;
    // These run before the generic fence pattern, which would end a block opened with four
    // backticks at the first run of three inside its body.
    for (const JsRegex* pattern : AiActivityHelper::proseBlockPatterns())
        result = pattern->replaceAll(result, u"");
    result = anyFence.replaceAll(result, u"");
    result = stripRawCodeRegions(result);
    result = stripLooseActivityLines(result);
    result = stripFileDiffJsonBlobs(result);
    // Must precede stripMetaLines: that step drops a "# Screen:" line by itself, and without its
    // heading the section body could no longer be found.
    result = stripDesignMarkdown(result);
    result = stripMetaLines(result);
    result = AiProtectedPathsHelper::redactFromVisibleText(result);
    return stripPromptEcho(result);
}

QString AiActivitySanitizeHelper::stripRawCodeRegions(const QString& text)
{
    const QStringList lines = text.split(u'\n');
    const auto looksLikeCode = [](const QString& trimmed) {
        // A kept diagram's placeholder starts with "@", which reads as a Dart
        // annotation; it must never take its diagram away with a code region.
        if (trimmed.startsWith(mermaidPlaceholderPrefix()))
            return false;
        return AiProjectStackHelper::looksLikeCodeLine(trimmed, QStringLiteral("flutter_app"))
               || AiProjectStackHelper::looksLikeCodeLine(trimmed, QStringLiteral("web_premium"));
    };
    QStringList kept;
    qsizetype i = 0;
    while (i < lines.size()) {
        if (!looksLikeCode(jsTrim(lines[i]))) {
            kept.append(lines[i]);
            ++i;
            continue;
        }
        qsizetype end = i + 1;
        while (end < lines.size()) {
            const QString t = jsTrim(lines[end]);
            if (!t.isEmpty() && !looksLikeCode(t) && !t.startsWith(QStringLiteral("//")))
                break;
            ++end;
        }
        // Blank and "//" lines count towards the length: two code lines, a blank and a comment
        // make 4 and go. In a shorter run just the first line is kept here; rescanning from the
        // next line gives a run shorter still, so the rest stays as well.
        if (end - i >= minRawCodeRegionLines) {
            i = end;
        } else {
            kept.append(lines[i]);
            ++i;
        }
    }
    return kept.join(u'\n');
}

QString AiActivitySanitizeHelper::stripLooseActivityLines(const QString& text)
{
    // A bracketed state mark drops the line whatever follows it. "explore:" and its like need some
    // text after the colon, while "submit:" and "verified:" go even when bare.
    static const JsRegex loose(
        u"^(?:(?:[-*•]\\s+|\\d+[.)]\\s+)?(?:\\*\\*)?\\[(?:done|todo|in progress|working)\\]|explore:\\s*.+$|"
        u"web_search:\\s*.+$|browse:\\s*.+$|fetch:\\s*.+$|task:\\s*.+$|(?:submit_and_exit|submit)\\s*:.*$|"
        u"verified\\s*:.*$|(read|checked):\\s*.+$|(active|done|pending)\\s*[:|]\\s*.+$)",
        JsRegex::CaseInsensitive);
    return keepLines(text, [](const QString& t) { return loose.hasMatch(t); });
}

QString AiActivitySanitizeHelper::stripFileDiffJsonBlobs(const QString& text)
{
    if (!text.contains(QStringLiteral("\"previewLines\"")) || !text.contains(QStringLiteral("\"path\"")))
        return text;
    const AiBalancedJsonScan scan(text);
    QString out;
    out.reserve(text.size());
    qsizetype i = 0;
    while (i < text.size()) {
        if (text[i] != u'{') {
            out += text[i++];
            continue;
        }
        const qsizetype end = scan.objectEnd(i);
        // No matching close: copy just the brace and go on inside it, so a complete object nested
        // in an unfinished one is still examined.
        if (end < 0) {
            out += text[i++];
            continue;
        }
        const QStringView object = QStringView(text).sliced(i, end - i);
        const bool cardPayload = object.size() <= maxFileDiffBlobLength
                                 && object.contains(QStringLiteral("\"previewLines\""))
                                 && object.contains(QStringLiteral("\"path\""))
                                 && object.contains(QStringLiteral("\"additions\""));
        if (!cardPayload)
            out += object;
        i = end;
    }
    return out;
}

// The lookahead leaves the next heading in place. The end of the text is spelled as "no character
// follows", because in multiline mode "$" would stop the lazy match at the end of the heading
// line.
QString AiActivitySanitizeHelper::stripDesignMarkdown(const QString& text)
{
    // From a "Screen:" heading line up to the next heading, or the end.
    static const JsRegex section(u"^#{1,3}\\s*Screen:[\\s\\S]*?(?=\\n#{1,3}\\s|(?![\\s\\S]))", JsRegex::Multiline);
    return section.replaceAll(text, u"");
}

QString AiActivitySanitizeHelper::stripMetaLines(const QString& text)
{
    static const JsRegex meta(u"^(?:- User wants|I will |Let's |Here is the|### User-facing|# Screen:)",
                              JsRegex::CaseInsensitive);
    static const JsRegex exactly(u"^exactly like", JsRegex::CaseInsensitive);
    static const JsRegex manyBreaks(u"\\n{3,}");
    QStringList kept;
    for (const QString& line : text.split(u'\n')) {
        const QString t = jsTrim(line);
        // White-space-only lines become empty, so the breaks around them join into one run, which
        // the last pattern shrinks to a single empty line.
        if (t.isEmpty()) {
            kept.append(QString());
            continue;
        }
        if (meta.hasMatch(t) || exactly.hasMatch(t))
            continue;
        kept.append(line);
    }
    return manyBreaks.replaceAll(kept.join(u'\n'), u"\n\n");
}

QString AiActivitySanitizeHelper::stripPromptEcho(const QString& text)
{
    return jsTrim(keepLines(text, [](const QString& t) { return AiActivityHelper::promptEchoLine().hasMatch(t); }));
}
