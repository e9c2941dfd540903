#pragma once
// The result of a line diff. Immutable: every field is set at construction, so
// one result may be shared between views and handed across threads.

#include "kernels/diff/ai_diff_line.h"

#include <QList>

class TextDiffResult {
public:
    // The empty result: no difference (also the initial value before any diff).
    TextDiffResult() = default;
    TextDiffResult(int additions, int deletions, QList<AiDiffLine> lines, int remainingLineCount, int hunkCount);

    // The one shared empty result.
    static const TextDiffResult& empty();

    // Inserted and deleted lines of the whole diff, not only of `lines()`.
    int additions() const { return m_additions; }
    int deletions() const { return m_deletions; }
    // The display lines in order, possibly cut by a line cap.
    const QList<AiDiffLine>& lines() const { return m_lines; }
    // Changed lines left out of `lines()` by the cap; 0 when nothing was cut.
    int remainingLineCount() const { return m_remainingLineCount; }
    // Hunks of the diff before any cap.
    int hunkCount() const { return m_hunkCount; }

    bool operator==(const TextDiffResult&) const = default;

private:
    int m_additions = 0;
    int m_deletions = 0;
    QList<AiDiffLine> m_lines;
    int m_remainingLineCount = 0;
    int m_hunkCount = 0;
};
