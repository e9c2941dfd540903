#pragma once
// Changed characters inside a removed line and the added line that replaces it,
// so diff views can highlight just the edited span. Offsets are UTF-16 code
// units into one line's text.

#include "kernels/diff/ai_diff_line.h"

#include <QList>
#include <QStringView>

// [start, end) in one line's text.
struct IntraLineRange {
    int start = 0;
    int end = 0;

    bool operator==(const IntraLineRange&) const = default;
};

// Each side holds at most one range.
struct IntraLinePairRanges {
    QList<IntraLineRange> oldRanges;
    QList<IntraLineRange> newRanges;

    bool operator==(const IntraLinePairRanges&) const = default;
};

class IntraLineDiffHelper {
public:
    // The span between the common prefix and the common suffix of the two lines;
    // nothing when they share neither a first nor a last character.
    static IntraLinePairRanges rangesForPair(QStringView newLine, QStringView oldLine);
    // The ranges, or nothing when the line is empty or they cover 85 % of it or
    // more (a line changed almost completely is not worth highlighting).
    static QList<IntraLineRange> visibleInlineRanges(QStringView lineText, const QList<IntraLineRange>& ranges);

    // The pairing of diff views: a removed line directly followed by an added
    // line gets the old ranges of that pair, an added line directly preceded by a
    // removed line the new ranges; every other line gets none. So in a run of
    // removed lines followed by added lines only the last removed and the first
    // added line are compared.
    static QList<IntraLineRange> rangesForDisplayLine(const QList<AiDiffLine>& lines, qsizetype index);

private:
    IntraLineDiffHelper() = delete;
};
