#pragma once
// The document text as the editor reads and edits it: one native rope handle
// behind ordinary signed offsets and lines. It keeps nothing of its own, checks
// no ranges (its callers clamp) and lets the core's errors through unchanged;
// a negative offset or line is refused with std::out_of_range before it could
// turn into a huge unsigned one.

#include "kernels/text_store/editor_core_bridge.h"
#include "services/scrivel/text_selection.h"

#include <QString>
#include <QStringList>

class Rope {
public:
    // A snapshot of a rope is taken with its nodes shared, not copied.
    explicit Rope(const TextSnapshot& text = TextSnapshot());

    QString getText() const;
    qint64 length() const;
    qint64 lineCount() const;
    QString getLineText(qint64 line) const;
    qint64 getLineStartOffset(qint64 line) const;
    qint64 getLineAtOffset(qint64 offset) const;
    QString charAt(qint64 offset) const;
    QString substring(qint64 start, qint64 end) const;
    void insert(qint64 offset, const QString& text);
    // Removes [start, end).
    void deleteRange(qint64 start, qint64 end);
    TextSelection selection() const;
    void setSelection(const TextSelection& selection);
    QStringList cachedLinesRange(qint64 startLine, qint64 endLine) const;
    std::vector<std::uint64_t> lineLengthsUtf16(qint64 startLine, qint64 endLine) const;

    // The handle itself, for the calls the document controller and the
    // renderer make on it directly.
    RopeBridge& bridge() { return m_bridge; }
    const RopeBridge& bridge() const { return m_bridge; }

private:
    RopeBridge m_bridge;
};
