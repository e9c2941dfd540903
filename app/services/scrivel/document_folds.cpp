// The document's share of folding: which lines are hidden, and the rules by
// which deleting, replacing or copying a folded header line takes the hidden
// block with it. The render box decides what is folded and assigns foldings.

#include "services/scrivel/document.h"

#include "services/scrivel/scalar_offsets.h"

#include <algorithm>

namespace {

// A walk down the sorted starts never looks past a range that does not hold
// the line and starts this far above it: only a range nested inside another
// folded range could, and folding a range unfolds the ranges inside it.
constexpr qint64 foldWalkDistance = 100000;

} // namespace

void ScrivelDocument::setFoldings(FoldingMap foldings)
{
    m_foldings = std::move(foldings);
    rebuildFoldSortedCache();
}

void ScrivelDocument::rebuildFoldSortedCache()
{
    QList<std::pair<qint64, qint64>> pairs;
    for (const auto& [key, range] : m_foldings) {
        if (range && range->isFolded)
            pairs.append({range->startLine, range->endLine});
    }
    if (pairs.size() > 1)
        std::stable_sort(pairs.begin(), pairs.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    m_sortedFoldStarts.clear();
    m_sortedFoldEnds.clear();
    for (const auto& [start, end] : pairs) {
        m_sortedFoldStarts.append(start);
        m_sortedFoldEnds.append(end);
    }
}

std::optional<qint64> ScrivelDocument::getFoldStartForLine(qint64 line) const
{
    if (m_sortedFoldStarts.isEmpty())
        return std::nullopt;
    // The last range that starts above the line, then downwards.
    const auto above = std::lower_bound(m_sortedFoldStarts.cbegin(), m_sortedFoldStarts.cend(), line);
    for (qsizetype index = (above - m_sortedFoldStarts.cbegin()) - 1; index >= 0; --index) {
        if (m_sortedFoldEnds.at(index) >= line)
            return m_sortedFoldStarts.at(index);
        if (line - m_sortedFoldStarts.at(index) > foldWalkDistance)
            return std::nullopt;
    }
    return std::nullopt;
}

bool ScrivelDocument::isLineInFoldedRegion(qint64 line) const
{
    return getFoldStartForLine(line).has_value();
}

FoldRangePtr ScrivelDocument::getFoldRangeAtCurrentLine(qint64 line) const
{
    const auto it = m_foldings.find(line);
    return it == m_foldings.end() ? nullptr : it->second;
}

ScalarOffset ScrivelDocument::exclusiveFoldEndOffset(const FoldRange& range) const
{
    // A range left over from a longer text ends on the last line.
    const qint64 endLine = std::clamp<qint64>(range.endLine, 0, lineCount() - 1);
    return ScalarOffset(ScrivelFoldEditHelper::exclusiveEndOffset(
        length(), endLine, [this](qint64 line) { return getLineStartOffset(line).value(); },
        [this](qint64 line) { return getLineText(line); }));
}

FoldRangePtr ScrivelDocument::foldedRangeForOffsets(ScalarOffset start, ScalarOffset end) const
{
    // Without folds there is nothing to find, and every edit asks.
    if (m_foldings.empty())
        return nullptr;
    // A selection may reach past the text (the pointer's setter keeps it
    // unclamped); the lookup reads the document only within it.
    start = std::clamp(start, ScalarOffset(0), this->end());
    end = std::clamp(end, ScalarOffset(0), this->end());
    if (start >= end)
        return nullptr;
    const qint64 headerLine = getLineAtOffset(start);
    const qint64 endLine = getLineAtOffset(end);
    const ScalarOffset headerStart = getLineStartOffset(headerLine);
    const ScalarOffset headerEnd = headerStart + ScalarOffsets::scalarLength(getLineText(headerLine));
    const bool coversHeader = start <= headerStart && end >= headerEnd;
    return ScrivelFoldEditHelper::foldedRangeForWholeLineDeletion(endLine, m_foldings, coversHeader, headerLine);
}

TextSelection ScrivelDocument::selectionExpandedForFoldedHeader(const TextSelection& selection) const
{
    const FoldRangePtr range = foldedRangeForOffsets(selection.start(), selection.end());
    if (!range)
        return selection;
    return TextSelection{getLineStartOffset(range->startLine), exclusiveFoldEndOffset(*range)};
}

void ScrivelDocument::removeFold(const FoldRangePtr& range)
{
    m_foldings.erase(range->startLine);
    rebuildFoldSortedCache();
    for (auto& [key, other] : m_foldings) {
        if (!other)
            continue;
        auto& children = other->originallyFoldedChildren;
        const auto it = std::find_if(children.begin(), children.end(),
            [&](const FoldRangePtr& child) { return child == range || (child && *child == *range); });
        if (it != children.end())
            children.erase(it);
    }
}
