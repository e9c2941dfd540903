/*
 * Rewrites an assistant message through regex passes over one working string, in a fixed order.
 * forContext answers from a mutex-guarded table and, on a miss, runs computeForContext outside the
 * lock. That function swaps work blocks for placeholders and also lists them, deletes thinking and
 * display blocks, takes the visible summary from AiChatDisplayHelper, then appends the listed
 * placeholders the result lacks. The separate list is what carries a placeholder through when a
 * removal or the summary drops it from the text.
 */
#include "services/ai/context/conversation_history_sanitizer.h"

#include "kernels/js/js_regex.h"
#include "kernels/js/js_text.h"
#include "services/ai/context/ai_chat_display_helper.h"

#include <QHash>
#include <QMutex>
#include <QStringList>

#include <algorithm>
#include <functional>

namespace ConversationHistorySanitizer {

namespace {

constexpr int exploreValuesShown = 6;
constexpr int activityRunsShown = 4;
constexpr int doneLinesShown = 8;
constexpr int shellRunsShown = 3;

// The kind must be followed by only whitespace up to a newline, so "orvane-design" does not match
// an "orvane-design-brief" fence. The lazy body, capture 1, ends at the first closing fence.
JsRegex blockPattern(QStringView kind)
{
    return JsRegex(QStringLiteral("```") + kind.toString() + QStringLiteral("\\s*\\n([\\s\\S]*?)```"), JsRegex::Multiline);
}

// The trimmed, non-empty captures of `line` in `body`.
QStringList lineValues(const JsRegex& line, const QString& body, int group)
{
    QStringList values;
    for (const JsRegexMatch& match : line.allMatches(body)) {
        const QString value = jsTrim(match.captured(group));
        if (!value.isEmpty())
            values << value;
    }
    return values;
}

// Shared by activity and command blocks, so both read "run:" lines alike, in any letter case.
const JsRegex& runLine()
{
    static const JsRegex pattern(u"^\\s*run:\\s*(.+)$", JsRegex::Multiline | JsRegex::CaseInsensitive);
    return pattern;
}

// Declared ahead because forContext calls it before its definition further down; both unnamed
// namespaces are the same one within this source file.
QString computeForContext(const QString& assistantText);

} // namespace

// The context form is asked for every stored message at each context estimate
// and the parse behind it is not cheap: answers are remembered by text (the
// keys share the messages' buffers), and forgotten together past a budget.
QString forContext(const QString& assistantText)
{
    // Counted in QString characters of two bytes each, not in bytes.
    constexpr qsizetype rememberedCharacters = 4 * 1024 * 1024;
    static QMutex mutex;
    static QHash<QString, QString> remembered;
    static qsizetype rememberedSize = 0;
    {
        const QMutexLocker lock(&mutex);
        const auto found = remembered.constFind(assistantText);
        if (found != remembered.constEnd())
            return *found;
    }
    // Computed with the mutex released, so a slow parse does not hold up other threads. Two
    // threads may work on the same text at once; both reach the same answer, and the later insert
    // replaces an equal one.
    QString context = computeForContext(assistantText);
    const QMutexLocker lock(&mutex);
    if (rememberedSize + assistantText.size() > rememberedCharacters) {
        remembered.clear();
        rememberedSize = 0;
    }
    remembered.insert(assistantText, context);
    rememberedSize += assistantText.size() + context.size();
    return context;
}

namespace {

QString computeForContext(const QString& assistantText)
{
    QString text = jsTrim(assistantText);
    if (text.isEmpty())
        return text;
    QStringList placeholders;
    // Each pass works on the output of the one before. Placeholders are therefore listed by pass,
    // not by position: a command block followed by a write block still lists "[Wrote ...]" first.
    const auto replaceBlocks = [&](const JsRegex& block, const std::function<QString(const JsRegexMatch&)>& make) {
        text = block.replaceAll(text, [&](const JsRegexMatch& match) {
            QString placeholder = make(match);
            placeholders << placeholder;
            return placeholder;
        });
    };

    // The path attribute is required and the language optional; the file's content is matched only
    // so that it is dropped with the fence.
    static const JsRegex writeBlock(
        u"```orvane-write\\s+path=\"([^\"]+)\"(?:\\s+language=\"([^\"]*)\")?\\s*\\n([\\s\\S]*?)```", JsRegex::Multiline);
    static const JsRegex strReplaceBlock(
        u"```orvane-str-replace\\s+path=\"([^\"]+)\"(?:\\s+replace_all=\"(?:true|false)\")?\\s*\\n([\\s\\S]*?)```",
        JsRegex::Multiline);
    static const JsRegex legacyFileBlock(
        u"```orvane-file\\s+path=\"([^\"]+)\"(?:\\s+language=\"([^\"]*)\")?\\s*\\n([\\s\\S]*?)```", JsRegex::Multiline);
    static const JsRegex activity = blockPattern(u"orvane-activity");
    static const JsRegex status = blockPattern(u"orvane-status");
    static const JsRegex command = blockPattern(u"orvane-command");
    static const JsRegex exploreLine(u"^\\s*explore:\\s*(.+)$", JsRegex::Multiline | JsRegex::CaseInsensitive);
    static const JsRegex statusLine(u"^(active|done|pending|skipped)\\s*[:|]\\s*(.+)$", JsRegex::Multiline);

    replaceBlocks(writeBlock, [](const JsRegexMatch& m) { return QStringLiteral("[Wrote ") + m.captured(1) + QLatin1Char(']'); });
    replaceBlocks(strReplaceBlock, [](const JsRegexMatch& m) { return QStringLiteral("[Edited ") + m.captured(1) + QStringLiteral(" (patch)]"); });
    replaceBlocks(legacyFileBlock,
                  [](const JsRegexMatch& m) { return QStringLiteral("[Rejected legacy orvane-file ") + m.captured(1) + QLatin1Char(']'); });
    replaceBlocks(activity, [](const JsRegexMatch& m) {
        const QString body = m.captured(1);
        // mid() keeps the first entries and accepts shorter lists, so nine explored values become
        // six and two stay two.
        const QStringList explored = lineValues(exploreLine, body, 1).mid(0, exploreValuesShown);
        const QStringList ran = lineValues(runLine(), body, 1).mid(0, activityRunsShown);
        QStringList parts;
        if (!explored.isEmpty())
            parts << QStringLiteral("Explored ") + explored.join(QStringLiteral(", "));
        if (!ran.isEmpty())
            parts << QStringLiteral("Ran ") + ran.join(QStringLiteral(", "));
        // For example, "explore: a.h", "explore: b.h" and "run: make" give "[Explored a.h, b.h;
        // Ran make]".
        return parts.isEmpty() ? QStringLiteral("[Activity]") : QStringLiteral("[") + parts.join(QStringLiteral("; ")) + QLatin1Char(']');
    });
    replaceBlocks(status, [](const JsRegexMatch& m) {
        QStringList done;
        // Both "done: tests" and "done | tests" count, but only in lower case and at the very
        // start of a line; the other states are matched and then ignored.
        for (const JsRegexMatch& line : statusLine.allMatches(m.captured(1))) {
            const QString value = jsTrim(line.captured(2));
            if (line.captured(1) == u"done" && !value.isEmpty())
                done << value;
        }
        return done.isEmpty() ? QStringLiteral("[Claimed checklist complete]")
                              : QStringLiteral("[Claimed done: ") + done.mid(0, doneLinesShown).join(QStringLiteral("; ")) + QLatin1Char(']');
    });
    replaceBlocks(command, [](const JsRegexMatch& m) {
        const QStringList ran = lineValues(runLine(), m.captured(1), 1).mid(0, shellRunsShown);
        return ran.isEmpty() ? QStringLiteral("[Shell command]") : QStringLiteral("[Shell: ") + ran.join(QStringLiteral("; ")) + QLatin1Char(']');
    });

    static const JsRegex thinking(u"```(?:orvane-thinking|thinking)\\s*\\n[\\s\\S]*?```", JsRegex::Multiline);
    // Handles a thinking block that was never closed: the greedy body runs to the end of the text.
    // It must come after the closed form in the removal loop, or the first finished thinking block
    // would take all the prose behind it along.
    static const JsRegex thinkingOpen(u"```(?:orvane-thinking|thinking)\\s*\\n[\\s\\S]*$", JsRegex::Multiline);
    static const JsRegex critic = blockPattern(u"orvane-critic");
    static const JsRegex designBrief = blockPattern(u"orvane-design-brief");
    static const JsRegex report = blockPattern(u"orvane-report");
    static const JsRegex design = blockPattern(u"orvane-design");
    static const JsRegex answer = blockPattern(u"orvane-answer");
    for (const JsRegex* removed : {&thinking, &thinkingOpen, &critic, &designBrief, &report, &design, &answer})
        text = removed->replaceAll(text, u"");

    QStringList out;
    // Parsed only after the replacements, so the summary is drawn from text that already holds
    // placeholders. When there is one, the remaining prose is left out.
    const QString summary = jsTrim(AiChatDisplayHelper::parse(text).visibleSummary);
    if (!summary.isEmpty()) {
        out << summary;
    } else {
        static const JsRegex blankLines(u"\\n{3,}");
        // Removed blocks leave runs of newlines behind; three or more shrink to a single blank
        // line.
        const QString rest = jsTrim(blankLines.replaceAll(text, u"\n\n"));
        if (!rest.isEmpty())
            out << rest;
    }
    // Checks against everything gathered so far, including placeholders just added, so two writes
    // to the same path add at most one "[Wrote ...]" line.
    for (const QString& placeholder : placeholders)
        if (std::none_of(out.cbegin(), out.cend(), [&](const QString& held) { return held.contains(placeholder); }))
            out << placeholder;
    return out.join(QLatin1Char('\n'));
}

} // namespace

} // namespace ConversationHistorySanitizer
