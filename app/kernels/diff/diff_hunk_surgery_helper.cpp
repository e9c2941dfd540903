// Cuts a whole-file diff into hunks and applies or reverts one hunk on a text, for a review's single hunks.
#include "kernels/diff/diff_hunk_surgery_helper.h"

#include <algorithm>

namespace {

// The empty text has no lines.
QStringList split(const QString& text)
{
    // QString::split turns empty text into one empty string, which would join back as an extra
    // blank line.
    if (text.isEmpty())
        return {};
    return text.split(u'\n');
}

// Replaces the lines [start - 1, end) (1-based, clamped) with `replacement`;
// the text is unchanged when the range is inverted.
QString replaceLines(const QString& text, int start, int end, const QStringList& replacement)
{
    QStringList lines = split(text);
    const auto count = lines.size();
    const qsizetype from = std::clamp<qsizetype>(qsizetype(start) - 1, 0, count);
    const qsizetype to = std::clamp<qsizetype>(end, 0, count);
    if (to < from)
        return text;
    QStringList result;
    result.reserve(count - (to - from) + replacement.size());
    result.append(lines.mid(0, from));
    result.append(replacement);
    result.append(lines.mid(to));
    return result.join(u'\n');
}

} // namespace

QList<DiffHunk> DiffHunkSurgeryHelper::hunksFromLines(const QList<AiDiffLine>& lines)
{
    QList<DiffHunk> hunks;
    int lastOld = 0;
    int lastNew = 0;
    qsizetype i = 0;
    while (i < lines.size()) {
        const AiDiffLine& line = lines[i];
        if (line.type == AiDiffLineType::context) {
            if (line.oldLineNumber)
                lastOld = *line.oldLineNumber;
            if (line.newLineNumber)
                lastNew = *line.newLineNumber;
            ++i;
            continue;
        }
        DiffHunk hunk;
        hunk.index = static_cast<int>(hunks.size());
        hunk.oldStart = lastOld + 1;
        hunk.newStart = lastNew + 1;
        int oldEnd = lastOld;
        int newEnd = lastNew;
        for (; i < lines.size() && lines[i].type != AiDiffLineType::context; ++i) {
            const AiDiffLine& changed = lines[i];
            if (changed.type == AiDiffLineType::remove)
                hunk.oldLines.append(changed.text);
            else
                hunk.newLines.append(changed.text);
            if (changed.oldLineNumber)
                oldEnd = *changed.oldLineNumber;
            if (changed.newLineNumber)
                newEnd = *changed.newLineNumber;
        }
        hunk.oldEnd = oldEnd;
        hunk.newEnd = newEnd;
        lastOld = oldEnd;
        lastNew = newEnd;
        hunks.append(std::move(hunk));
    }
    return hunks;
}

// Puts the old lines back over the new-side range. The numbers fit only the text that was diffed:
// once a hunk with unequal line counts is undone, those of later hunks are shifted.
QString DiffHunkSurgeryHelper::removeHunkFromCurrent(const QString& current, const DiffHunk& hunk)
{
    return replaceLines(current, hunk.newStart, hunk.newEnd, hunk.oldLines);
}

// The mirror of removeHunkFromCurrent: the baseline must be the diff's old side.
QString DiffHunkSurgeryHelper::applyHunkToBaseline(const QString& baseline, const DiffHunk& hunk)
{
    return replaceLines(baseline, hunk.oldStart, hunk.oldEnd, hunk.newLines);
}
