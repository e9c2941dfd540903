#pragma once
// A foldable block: the header line stays visible, the lines after it up to
// endLine are hidden while it is folded. Ranges are shared between the render
// box's fold table and the document controller, so they are held by pointer;
// equality looks at the two lines only.

#include <QList>
#include <QString>
#include <QtGlobal>

#include <functional>
#include <map>
#include <memory>

class FoldRange {
public:
    FoldRange(qint64 startLine, qint64 endLine) : startLine(startLine), endLine(endLine) {}

    qint64 startLine;
    qint64 endLine;
    bool isFolded = false;
    // The nested ranges that were folded when this one was folded, so that
    // unfolding it can fold them again.
    QList<std::shared_ptr<FoldRange>> originallyFoldedChildren;

    void clearOriginallyFoldedChildren() { originallyFoldedChildren.clear(); }
    void addOriginallyFoldedChild(const std::shared_ptr<FoldRange>& child);

    bool operator==(const FoldRange& other) const
    {
        return startLine == other.startLine && endLine == other.endLine;
    }
};

using FoldRangePtr = std::shared_ptr<FoldRange>;
// Folded ranges keyed by start line; an entry may be null.
using FoldingMap = std::map<qint64, FoldRangePtr>;

template <>
struct std::hash<FoldRange> {
    std::size_t operator()(const FoldRange& range) const noexcept
    {
        return std::hash<qint64>()(range.startLine) * 31 + std::hash<qint64>()(range.endLine);
    }
};

// The fold lookups the controller's edit rules share with the editor control.
namespace ScrivelFoldEditHelper {

// The entry under the line when it is present and folded, else null.
FoldRangePtr foldedRangeStartingAt(const FoldingMap& foldings, qint64 line);
// The fold a deletion of whole header line c removes (d: the line of the
// deletion's end), or null.
FoldRangePtr foldedRangeForWholeLineDeletion(
    qint64 endLine, const FoldingMap& foldings, bool coversWholeLine, qint64 startLine);
// The offset after the line's text, plus its line break when one follows.
qint64 exclusiveEndOffset(qint64 documentLength, qint64 line, const std::function<qint64(qint64)>& lineStart,
    const std::function<QString(qint64)>& lineText);

} // namespace ScrivelFoldEditHelper
