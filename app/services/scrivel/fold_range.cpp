/*
 * Tells folds apart by their two lines, not by pointer, and finds the fold that deleting a header
 * line takes along, in the map itself or among the children a folded parent remembers.
 */
#include "services/scrivel/fold_range.h"

#include "services/scrivel/scalar_offsets.h"

#include <algorithm>

void FoldRange::addOriginallyFoldedChild(const std::shared_ptr<FoldRange>& child)
{
    if (!child)
        return;
    const bool present = std::any_of(originallyFoldedChildren.cbegin(), originallyFoldedChildren.cend(),
        [&](const FoldRangePtr& known) { return known && *known == *child; });
    if (!present)
        originallyFoldedChildren.append(child);
}

namespace ScrivelFoldEditHelper {

FoldRangePtr foldedRangeStartingAt(const FoldingMap& foldings, qint64 line)
{
    const auto it = foldings.find(line);
    if (it == foldings.end() || !it->second || !it->second->isFolded)
        return nullptr;
    return it->second;
}

FoldRangePtr foldedRangeForWholeLineDeletion(
    qint64 endLine, const FoldingMap& foldings, bool coversWholeLine, qint64 startLine)
{
    if (!coversWholeLine || (endLine != startLine && endLine != startLine + 1))
        return nullptr;
    if (FoldRangePtr own = foldedRangeStartingAt(foldings, startLine))
        return own;
    // A header hidden inside a folded parent is found through the children the
    // parent remembers.
    for (const auto& [key, range] : foldings) {
        if (!range || !range->isFolded || !(range->startLine < startLine && startLine <= range->endLine))
            continue;
        for (const FoldRangePtr& child : range->originallyFoldedChildren) {
            if (child && child->startLine == startLine)
                return child;
        }
    }
    return nullptr;
}

qint64 exclusiveEndOffset(qint64 documentLength, qint64 line, const std::function<qint64(qint64)>& lineStart,
    const std::function<QString(qint64)>& lineText)
{
    const qint64 end = lineStart(line) + ScalarOffsets::scalarLength(lineText(line));
    // When more text follows, one extra offset takes in the line break; a last line that ends at
    // documentLength has none, so its end is returned as it is.
    return end < documentLength ? end + 1 : end;
}

} // namespace ScrivelFoldEditHelper
