// The controller's share of folding: which lines are hidden, and the rules by
// which deleting, replacing or copying a folded header line takes the hidden
// block with it. The render box decides what is folded and assigns foldings.

#include "services/scrivel/controller.h"

#include "services/scrivel/scalar_offsets.h"

#include <algorithm>

namespace {

// A walk down the sorted starts never looks past a range that does not hold
// the line and starts this far above it: only a range nested inside another
// folded range could, and folding a range unfolds the ranges inside it.
constexpr qint64 foldWalkDistance = 100000;

} // namespace

void ScrivelController::setFoldings(FoldingMap foldings)
{
    m_foldings = std::move(foldings);
    rebuildFoldSortedCache();
}

void ScrivelController::rebuildFoldSortedCache()
{
    QList<std::pair<qint64, qint64>> pairs;
    for (const auto& [key, range] : m_foldings) {
        if (range && range->isFolded)
            pairs.append({range->startLine, range->endLine});
    }
    if (pairs.size() > 1)
        std::stable_sort(pairs.begin(), pairs.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    sortedFoldStarts.clear();
    sortedFoldEnds.clear();
    for (const auto& [start, end] : pairs) {
        sortedFoldStarts.append(start);
        sortedFoldEnds.append(end);
    }
}

std::optional<qint64> ScrivelController::getFoldStartForLine(qint64 line) const
{
    if (sortedFoldStarts.isEmpty())
        return std::nullopt;
    // The last range that starts above the line, then downwards.
    const auto above = std::lower_bound(sortedFoldStarts.cbegin(), sortedFoldStarts.cend(), line);
    for (qsizetype index = (above - sortedFoldStarts.cbegin()) - 1; index >= 0; --index) {
        if (sortedFoldEnds.at(index) >= line)
            return sortedFoldStarts.at(index);
        if (line - sortedFoldStarts.at(index) > foldWalkDistance)
            return std::nullopt;
    }
    return std::nullopt;
}

bool ScrivelController::isLineInFoldedRegion(qint64 line) const
{
    return getFoldStartForLine(line).has_value();
}

FoldRangePtr ScrivelController::getFoldRangeAtCurrentLine(qint64 line) const
{
    const auto it = m_foldings.find(line);
    return it == m_foldings.end() ? nullptr : it->second;
}

qint64 ScrivelController::exclusiveFoldEndOffset(const FoldRange& range) const
{
    // A range left over from a longer text ends on the last line.
    const qint64 endLine = std::clamp<qint64>(range.endLine, 0, lineCount() - 1);
    return ScrivelFoldEditHelper::exclusiveEndOffset(
        length(), endLine, [this](qint64 line) { return getLineStartOffset(line); },
        [this](qint64 line) { return getLineText(line); });
}

FoldRangePtr ScrivelController::foldedRangeForOffsets(qint64 start, qint64 end) const
{
    // Without folds there is nothing to find, and every edit asks.
    if (m_foldings.empty())
        return nullptr;
    // A selection may reach past the text (the pointer's setter keeps it
    // unclamped); the lookup reads the document only within it.
    const qint64 documentLength = length();
    start = std::clamp<qint64>(start, 0, documentLength);
    end = std::clamp<qint64>(end, 0, documentLength);
    if (start >= end)
        return nullptr;
    const qint64 headerLine = getLineAtOffset(start);
    const qint64 endLine = getLineAtOffset(end);
    const qint64 headerStart = getLineStartOffset(headerLine);
    const qint64 headerEnd = headerStart + ScalarOffsets::scalarLength(getLineText(headerLine));
    const bool coversHeader = start <= headerStart && end >= headerEnd;
    return ScrivelFoldEditHelper::foldedRangeForWholeLineDeletion(endLine, m_foldings, coversHeader, headerLine);
}

TextSelection ScrivelController::selectionExpandedForFoldedHeader(const TextSelection& selection) const
{
    const FoldRangePtr range = foldedRangeForOffsets(selection.start(), selection.end());
    if (!range)
        return selection;
    return TextSelection{getLineStartOffset(range->startLine), exclusiveFoldEndOffset(*range)};
}

bool ScrivelController::tryDeleteFoldedRangeAtCaretLine(qint64 offset, TextSelection selectionBefore)
{
    const FoldRangePtr range = ScrivelFoldEditHelper::foldedRangeStartingAt(m_foldings, getLineAtOffset(offset));
    if (!range)
        return false;
    flushBuffer();
    deleteEntireFold(range, selectionBefore);
    return true;
}

bool ScrivelController::tryDeleteFoldedRangeFromSelection(
    const TextSelection& selection, TextSelection selectionBefore)
{
    const FoldRangePtr range = foldedRangeForOffsets(selection.start(), selection.end());
    if (!range)
        return false;
    deleteEntireFold(range, selectionBefore);
    return true;
}

void ScrivelController::deleteEntireFold(const FoldRangePtr& range, TextSelection selectionBefore)
{
    const qint64 start = rope.getLineStartOffset(std::clamp<qint64>(range->startLine, 0, rope.lineCount() - 1));
    const qint64 end = exclusiveFoldEndOffset(*range);
    const QString removed = rope.substring(start, end);
    rope.deleteRange(start, end);
    ++documentVersion;
    const TextSelection after = TextSelection::collapsed(start);
    storeSelection(after);
    dirtyLine = rope.getLineAtOffset(std::min(start, rope.length()));
    lineStructureChanged = true;
    removeFoldFromBookkeeping(range);
    recordDeletion(start, removed, selectionBefore, after);
    dirtyRange = TextRange::collapsed(start);
    lastEditWasDeletion = true;
    invalidateImeSnapshotAndScheduleSync();
    scheduleLspSyncAfterMutation();
    notifyListeners();
}

void ScrivelController::removeFoldFromBookkeeping(const FoldRangePtr& range)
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
