/*
 * Works out what the review of one changed file shows and what accepting or rejecting would write,
 * from the values passed in and with no state kept between calls. bodyRows takes its hunk numbers
 * from lineToHunk, and jumpTarget steps through the same zero-based numbers. The accept and reject
 * functions only compute a text or a plan; writing it is up to the caller.
 */
#include "services/ide/editor_diff_review_rules.h"

#include "services/project/diff_baseline_helper.h"

namespace EditorDiffReviewRules {

QList<BodyRow> bodyRows(const QList<AiDiffLine>& lines, const QSet<int>& expandedRuns)
{
    const QHash<int, int> hunks = lineToHunk(lines);
    QList<BodyRow> rows;
    int run = 0;
    for (int i = 0; i < lines.size();) {
        if (lines[i].type != AiDiffLineType::context) {
            rows.append(BodyRow{BodyRow::Kind::line, i, -1, 0, hunks.value(i, -1)});
            ++i;
            continue;
        }
        int end = i;
        while (end < lines.size() && lines[end].type == AiDiffLineType::context)
            ++end;
        const int length = end - i;
        // With foldAbove at 8, a run of 9 gives three lines, an expander hiding 3, and three
        // lines; a run of 8 is shown whole.
        const bool folded = length > foldAbove && !expandedRuns.contains(run);
        for (int line = i; line < end; ++line) {
            if (folded && line == i + foldedEdgeLines) {
                rows.append(BodyRow{BodyRow::Kind::expander, -1, run, length - 2 * foldedEdgeLines, -1});
                line = end - foldedEdgeLines - 1;
                continue;
            }
            rows.append(BodyRow{BodyRow::Kind::line, line, -1, 0, -1});
        }
        // Short and opened runs count too, so the numbers in expandedRuns stay valid whichever
        // runs are open.
        ++run;
        i = end;
    }
    return rows;
}

QString expanderText(int hiddenLines)
{
    return QStringLiteral("%1 unchanged lines").arg(hiddenLines);
}

QHash<int, int> lineToHunk(const QList<AiDiffLine>& lines)
{
    QHash<int, int> map;
    int next = 0;
    bool inHunk = false;
    for (int i = 0; i < lines.size(); ++i) {
        if (lines[i].type == AiDiffLineType::context) {
            inHunk = false;
            continue;
        }
        // A removed line directly followed by an added one stays in one hunk; only context between
        // them starts another.
        if (!inHunk)
            ++next;
        inHunk = true;
        map.insert(i, next - 1);
    }
    return map;
}

int jumpTarget(int currentHunk, int step, int hunkCount)
{
    if (hunkCount <= 0)
        return -1;
    if (currentHunk < 0)
        return step > 0 ? 0 : hunkCount - 1;
    // C++ keeps the sign in %, hence the second step: from hunk 0 of 3, step -1 gives -1, then 2.
    return ((currentHunk + step) % hunkCount + hunkCount) % hunkCount;
}

qint64 liveRemainingMs(qint64 lastChangeAtMs, qint64 nowMs, bool streaming)
{
    const qint64 left = lastChangeAtMs + liveWindowMs - nowMs;
    return streaming && left > 0 ? left : 0;
}

QString reviewNewText(const QString& current, const QString& baseline, const QString& assistantContent)
{
    if (current == baseline && !assistantContent.isEmpty() && assistantContent != baseline)
        return assistantContent;
    return current;
}

bool closesItself(bool projectKnown, bool pendingSaveDiff, bool hasAiBaseline)
{
    return projectKnown && !pendingSaveDiff && !hasAiBaseline;
}

bool rejectNeedsConfirmation(const QString& current, const QString& baseline, const QString& assistantContent)
{
    if (current == baseline)
        return false;
    // Without the assistant's text a later user edit cannot be ruled out, so the answer is yes.
    return assistantContent.isEmpty() || assistantContent != current;
}

RejectPlan rejectPlan(const std::optional<QString>& baseline, bool createdByTurn)
{
    if (createdByTurn)
        return {RejectPlan::Kind::remove, QString()};
    if (!baseline || *baseline == QString(DiffBaselineHelper::omittedTextMarker))
        return {RejectPlan::Kind::keep, QString()};
    return {RejectPlan::Kind::restore, *baseline};
}

std::optional<QString> textAfterHunkReject(const QString& shownNewText, const QString& currentContent,
                                           const DiffHunk& hunk)
{
    if (shownNewText != currentContent)
        return std::nullopt;
    QString next = DiffHunkSurgeryHelper::removeHunkFromCurrent(currentContent, hunk);
    if (next == currentContent)
        return std::nullopt;
    return next;
}

std::optional<QString> baselineAfterHunkAccept(const QString& baseline, const QString& current, const DiffHunk& hunk)
{
    QString next = DiffHunkSurgeryHelper::applyHunkToBaseline(baseline, hunk);
    if (next == current)
        return std::nullopt;
    return next;
}

} // namespace EditorDiffReviewRules
