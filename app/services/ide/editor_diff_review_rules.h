#pragma once
// The rules of the editor's review of the assistant's change to one file:
// which rows the diff body shows (long unchanged runs folded), which hunk a
// line belongs to, where "Next change" and "Previous change" go, when the
// review is live, and what accepting or rejecting writes. Pure and tested;
// the review view works through them.

#include "kernels/diff/ai_diff_line.h"
#include "kernels/diff/diff_hunk_surgery_helper.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <optional>

namespace EditorDiffReviewRules {

// An unchanged run longer than this folds to its first and last
// foldedEdgeLines lines and an expander.
inline constexpr int foldAbove = 8;
inline constexpr int foldedEdgeLines = 3;
inline constexpr qint64 liveWindowMs = 5000;

struct BodyRow {
    enum class Kind { line, expander };
    Kind kind = Kind::line;
    int line = -1;        // index into the diff lines (line rows)
    int run = -1;         // the unchanged run's number (expanders)
    int hiddenLines = 0;  // expanders
    int hunk = -1;        // the hunk of a changed line, -1 for context
};
// The rows of the body; unchanged runs are numbered from 0 in order.
QList<BodyRow> bodyRows(const QList<AiDiffLine>& lines, const QSet<int>& expandedRuns);
// The expander's text: "N unchanged lines".
QString expanderText(int hiddenLines);

// Display line index -> hunk index, for the changed lines.
QHash<int, int> lineToHunk(const QList<AiDiffLine>& lines);

// The hunk a jump goes to (step +1 next, -1 previous), wrapping; -1 when there
// are no hunks. From no hunk yet (-1), next is the first and previous the last.
int jumpTarget(int currentHunk, int step, int hunkCount);

// Live while the turn streams and the pair changed less than 5 s ago; the
// milliseconds left of the window (0 when not live).
qint64 liveRemainingMs(qint64 lastChangeAtMs, qint64 nowMs, bool streaming);

// The review's new side: the current text, or the assistant's text while the
// current text still equals the baseline.
QString reviewNewText(const QString& current, const QString& baseline, const QString& assistantContent);

// Nothing left to review once the project is known, no save diff is pending
// and the workbench holds no baseline for the path.
bool closesItself(bool projectKnown, bool pendingSaveDiff, bool hasAiBaseline);

// Whether rejecting asks first: the user edited after the assistant.
bool rejectNeedsConfirmation(const QString& current, const QString& baseline, const QString& assistantContent);

// What rejecting a file does to it on disk.
struct RejectPlan {
    enum class Kind { restore, remove, keep };
    Kind kind = Kind::keep;
    QString text; // restore
    bool operator==(const RejectPlan&) const = default;
};
// A usable baseline is written back; only a file recorded as created by the
// turn is removed; an unknown baseline (none, or the omitted-text marker)
// leaves the file as it is. The marker is never written.
RejectPlan rejectPlan(const std::optional<QString>& baseline, bool createdByTurn);

// The text after rejecting one hunk, applied to the text on disk or in the
// editor; none when the review showed another pair than that text (the hunk's
// lines would not be found there) or when nothing changes.
std::optional<QString> textAfterHunkReject(const QString& shownNewText, const QString& currentContent,
                                           const DiffHunk& hunk);

// Accepting a hunk: the new baseline, or none when the file is then accepted.
std::optional<QString> baselineAfterHunkAccept(const QString& baseline, const QString& current, const DiffHunk& hunk);

} // namespace EditorDiffReviewRules
