// The changed characters inside a removed line and the added line replacing it, for diff views to highlight.
#include "kernels/diff/intra_line_diff_helper.h"

#include <algorithm>

namespace {

// Ranges covering this share of a line or more are not shown.
constexpr qint64 hiddenCoverPercent = 85;

} // namespace

IntraLinePairRanges IntraLineDiffHelper::rangesForPair(QStringView newLine, QStringView oldLine)
{
    const auto a = oldLine.size();
    const auto b = newLine.size();
    const auto shorter = std::min(a, b);
    qsizetype prefix = 0;
    while (prefix < shorter && oldLine[prefix] == newLine[prefix])
        ++prefix;
    // The suffix stops where the prefix ends, so the two never overlap.
    const auto suffixLimit = std::min(a - prefix, b - prefix);
    qsizetype suffix = 0;
    while (suffix < suffixLimit && oldLine[a - 1 - suffix] == newLine[b - 1 - suffix])
        ++suffix;
    if (prefix == 0 && suffix == 0)
        return {};

    QList<IntraLineRange> oldRanges;
    QList<IntraLineRange> newRanges;
    if (prefix < a - suffix)
        oldRanges.append({static_cast<int>(prefix), static_cast<int>(a - suffix)});
    if (prefix < b - suffix)
        newRanges.append({static_cast<int>(prefix), static_cast<int>(b - suffix)});
    return {visibleInlineRanges(oldLine, oldRanges), visibleInlineRanges(newLine, newRanges)};
}

QList<IntraLineRange> IntraLineDiffHelper::visibleInlineRanges(QStringView lineText,
                                                               const QList<IntraLineRange>& ranges)
{
    if (ranges.isEmpty() || lineText.isEmpty())
        return {};
    qint64 covered = 0;
    for (const IntraLineRange& range : ranges)
        covered += range.end - range.start;
    // covered >= 85 % of the length, in whole numbers.
    if (covered * 100 >= qint64(lineText.size()) * hiddenCoverPercent)
        return {};
    return ranges;
}

QList<IntraLineRange> IntraLineDiffHelper::rangesForDisplayLine(const QList<AiDiffLine>& lines, qsizetype index)
{
    if (index < 0 || index >= lines.size())
        return {};
    const AiDiffLine& line = lines[index];
    if (line.type == AiDiffLineType::remove && index + 1 < lines.size()
        && lines[index + 1].type == AiDiffLineType::add)
        return rangesForPair(lines[index + 1].text, line.text).oldRanges;
    if (line.type == AiDiffLineType::add && index > 0 && lines[index - 1].type == AiDiffLineType::remove)
        return rangesForPair(line.text, lines[index - 1].text).newRanges;
    return {};
}
