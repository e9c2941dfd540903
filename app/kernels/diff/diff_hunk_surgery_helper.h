#pragma once
// Cuts a whole-file diff into hunks and applies or reverts one hunk on a text,
// for accepting and rejecting single hunks of a review. Both texts must be the
// exact texts the diff was computed from.

#include "kernels/diff/ai_diff_line.h"

#include <QList>
#include <QStringList>

// One hunk of a whole-file diff; line numbers are 1-based.
struct DiffHunk {
    // Position in the list of hunks, from 0.
    int index = 0;
    // The old line after the last context line before the hunk (1 at the top).
    int oldStart = 1;
    // The old number of the last removed line; oldStart - 1 when none.
    int oldEnd = 0;
    // The new line after the last context line before the hunk.
    int newStart = 1;
    // The new number of the last added line; newStart - 1 when none.
    int newEnd = 0;
    // The removed and the added texts, in order.
    QStringList oldLines;
    QStringList newLines;

    bool operator==(const DiffHunk&) const = default;
};

class DiffHunkSurgeryHelper {
public:
    // The hunks of the display lines of a whole-file diff (the lines of
    // TextDiffHelper::computeFullEditor): each run of changed lines is one hunk.
    static QList<DiffHunk> hunksFromLines(const QList<AiDiffLine>& lines);
    // The current (new) text with the hunk reverted.
    static QString removeHunkFromCurrent(const QString& current, const DiffHunk& hunk);
    // The baseline (old) text with the hunk applied.
    static QString applyHunkToBaseline(const QString& baseline, const DiffHunk& hunk);
};
