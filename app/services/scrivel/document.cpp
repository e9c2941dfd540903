/*
 * Presents the rope and the typing buffer as one text and carries out the edits that go straight
 * to the rope. Readers take what lies before the buffer from the rope unchanged, take the buffer's
 * stretch from its string, and shift offsets and lines behind it by what the buffer added. Edits
 * share one order: flush the buffer, fetch the text to be removed, change the rope, then announce,
 * which raises the version and emits the signal. The assembled text and the snapshot are cached by
 * that version.
 */
#include "services/scrivel/document.h"

#include "infra/clock/app_clock.h"
#include "infra/file_system/file_system_exception.h"
#include "services/lsp/lsp_file_path.h"
#include "services/scrivel/fold_ranges.h"
#include "services/scrivel/scalar_offsets.h"

#include <QFile>

#include <algorithm>

ScrivelDocument::ScrivelDocument() : m_rope(QString()), m_foldRanges(std::make_unique<ScrivelFoldRanges>(*this)) {}

ScrivelDocument::~ScrivelDocument()
{
    // The history outlives this document; its callback must not.
    setUndoController(nullptr);
}

// --- Reading ---

QString ScrivelDocument::text() const
{
    // The copy is judged by the version alone, so a change of text that did not raise m_version
    // would leave readers with the old text.
    if (m_cachedText && m_cachedTextVersion == m_version)
        return *m_cachedText;
    QString assembled;
    if (!hasDirtyBuffer()) {
        assembled = m_rope.getText();
    } else {
        const qint64 ropeLength = m_rope.length();
        // The buffer replaces its original stretch: with rope "ab\ncd\nef", start 3, original
        // length 2 and buffer "cXd" the result is "ab\ncXd\nef". The min keeps the tail's start
        // within the rope.
        assembled = m_rope.substring(0, m_bufferStart) + m_bufferText
            + m_rope.substring(std::min(ropeLength, m_bufferStart + m_bufferOriginalLength), ropeLength);
    }
    m_cachedText = assembled;
    m_cachedTextVersion = m_version;
    return assembled;
}

TextSnapshot ScrivelDocument::snapshot() const
{
    if (m_cachedSnapshot && m_cachedSnapshotVersion == m_version)
        return *m_cachedSnapshot;
    const RopeBridge& rope = m_rope.bridge();
    if (!hasDirtyBuffer()) {
        m_cachedSnapshot = rope.snapshot();
    } else {
        const qint64 ropeLength = m_rope.length();
        m_cachedSnapshot = rope.snapshotReplacing(std::uint64_t(m_bufferStart),
            std::uint64_t(std::min(ropeLength, m_bufferStart + m_bufferOriginalLength)), m_bufferText);
    }
    m_cachedSnapshotVersion = m_version;
    return *m_cachedSnapshot;
}

qint64 ScrivelDocument::length() const
{
    if (!hasDirtyBuffer())
        return m_rope.length();
    return m_rope.length() + ScalarOffsets::scalarLength(m_bufferText) - m_bufferOriginalLength;
}

qint64 ScrivelDocument::lineCount() const
{
    if (!hasDirtyBuffer())
        return m_rope.lineCount();
    // The buffer stands for one line of the rope, so only its parts beyond the first are
    // additional lines.
    return m_rope.lineCount() + bufferParts().size() - 1;
}

QString ScrivelDocument::getLineText(qint64 line) const
{
    if (!hasDirtyBuffer())
        return m_rope.getLineText(line);
    const qint64 first = *m_bufferLine;
    const QStringList& parts = bufferParts();
    const qint64 added = parts.size() - 1;
    if (line < first)
        return m_rope.getLineText(line);
    if (line <= first + added)
        return parts.at(line - first);
    return m_rope.getLineText(line - added);
}

ScalarOffset ScrivelDocument::getLineStartOffset(qint64 line) const
{
    if (!hasDirtyBuffer())
        return ScalarOffset(m_rope.getLineStartOffset(line));
    const qint64 first = *m_bufferLine;
    const QStringList& parts = bufferParts();
    const qint64 added = parts.size() - 1;
    if (line < first)
        return ScalarOffset(m_rope.getLineStartOffset(line));
    if (line <= first + added) {
        qint64 offset = m_bufferStart;
        // The 1 is the line break that the split took out. With the buffer at 10 and parts "ab"
        // and "c", the second part starts at 13.
        for (qint64 part = 0; part < line - first; ++part)
            offset += ScalarOffsets::scalarLength(parts.at(part)) + 1;
        return ScalarOffset(offset);
    }
    // Behind the buffer a start moves by the buffer's growth: rope start 20, with 5 scalars
    // buffered for an original 3, becomes 22.
    return ScalarOffset(m_rope.getLineStartOffset(line - added) + ScalarOffsets::scalarLength(m_bufferText)
        - m_bufferOriginalLength);
}

qint64 ScrivelDocument::getLineAtOffset(ScalarOffset at) const
{
    const qint64 offset = at.value();
    if (!hasDirtyBuffer())
        return m_rope.getLineAtOffset(offset);
    const qint64 bufferLength = ScalarOffsets::scalarLength(m_bufferText);
    if (offset < m_bufferStart)
        return m_rope.getLineAtOffset(offset);
    // The end is included because the offset right after the buffered text still belongs to its
    // last line.
    if (offset <= m_bufferStart + bufferLength) {
        const qint64 index = ScalarOffsets::scalarToStringIndex(m_bufferText, offset - m_bufferStart);
        return *m_bufferLine + QStringView(m_bufferText).left(index).count(u'\n');
    }
    const qint64 added = bufferParts().size() - 1;
    // Undoes the buffer's growth to get a rope offset, then adds the lines that the rope does not
    // know of yet.
    return m_rope.getLineAtOffset(offset - bufferLength + m_bufferOriginalLength) + added;
}

QString ScrivelDocument::characterAt(ScalarOffset at) const
{
    const qint64 offset = at.value();
    if (hasDirtyBuffer()) {
        const qint64 bufferLength = ScalarOffsets::scalarLength(m_bufferText);
        // The end is exclusive here, unlike in getLineAtOffset: the scalar right after the
        // buffered text is the rope's.
        if (offset >= m_bufferStart && offset < m_bufferStart + bufferLength) {
            // Two converted positions are needed because a scalar may be a surrogate pair, which
            // has to be returned whole.
            const qint64 from = ScalarOffsets::scalarToStringIndex(m_bufferText, offset - m_bufferStart);
            const qint64 to = ScalarOffsets::scalarToStringIndex(m_bufferText, offset - m_bufferStart + 1);
            return m_bufferText.mid(from, to - from);
        }
        if (offset >= m_bufferStart + bufferLength)
            return m_rope.charAt(offset - bufferLength + m_bufferOriginalLength);
    }
    return m_rope.charAt(offset);
}

QString ScrivelDocument::substring(ScalarOffset start, ScalarOffset end) const
{
    if (!hasDirtyBuffer())
        return m_rope.substring(start.value(), end.value());
    if (bufferCovers(start, end)) {
        const qint64 from = ScalarOffsets::scalarToStringIndex(m_bufferText, start.value() - m_bufferStart);
        return m_bufferText.mid(
            from, ScalarOffsets::scalarToStringIndex(m_bufferText, end.value() - m_bufferStart) - from);
    }
    // A range that leaves the buffer is cut from the assembled text, so several such reads at one
    // version share one assembly.
    const QString whole = text();
    const qint64 from = ScalarOffsets::scalarToStringIndex(whole, start.value());
    return whole.mid(from, ScalarOffsets::scalarToStringIndex(whole, end.value()) - from);
}

QStringList ScrivelDocument::getLinesRange(qint64 firstLine, qint64 endLine) const
{
    return m_rope.cachedLinesRange(firstLine, endLine);
}

std::vector<std::uint64_t> ScrivelDocument::getLineLengths(qint64 firstLine, qint64 endLine) const
{
    return m_rope.lineLengthsUtf16(firstLine, endLine);
}

// --- Whole text and file ---

void ScrivelDocument::setText(const TextSnapshot& text)
{
    // Nothing of a pending typing buffer may reach the new document.
    if (m_flushTimer)
        m_flushTimer->stop();
    m_bufferLine.reset();
    m_bufferText.clear();
    m_bufferStart = 0;
    m_bufferOriginalLength = 0;
    m_bufferDirty = false;
    m_bufferLines.reset();

    m_rope = Rope(text);
    // Raised after the new rope is in place and before the signal, so a listener that calls text()
    // does not get the old copy.
    ++m_version;
    DocumentChange change;
    change.range = TextRange{ScalarOffset(0), ScalarOffset(m_rope.length())};
    change.reset = true;
    Q_EMIT changed(change);
}

QString ScrivelDocument::readFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw FileSystemException(file.errorString(), path);
    const QByteArray bytes = file.readAll();
    // readAll returns just its bytes, so a failure midway shows only in the file's error state;
    // without this test a partial text would pass as the whole file.
    if (file.error() != QFileDevice::NoError)
        throw FileSystemException(file.errorString(), path);
    // Malformed UTF-8 does not throw: Qt puts replacement characters in its place, so the text may
    // then differ from the bytes on disk.
    return QString::fromUtf8(bytes);
}

void ScrivelDocument::bindOpenedFile(const QString& path)
{
    m_openedFilePath = lspCanonicalFilePath(path);
}

bool ScrivelDocument::isBoundToFile(const QString& path) const
{
    if (!m_openedFilePath || m_openedFilePath->isEmpty() || path.isEmpty())
        return false;
    if (*m_openedFilePath == path)
        return true;
    // The stored path is made canonical too, since setOpenedFilePath may have kept it in another
    // form.
    return lspCanonicalFilePath(*m_openedFilePath) == lspCanonicalFilePath(path);
}

// --- Edits of the rope ---

void ScrivelDocument::announce(ScalarOffset start, const QString& removed, const QString& inserted)
{
    // Call this after the rope has changed: the line is looked up in the new text, and the edit
    // carries the version raised here.
    ++m_version;
    DocumentChange change;
    // Inserting "ab" at 5 gives 5 to 7; a pure removal gives an empty range at its start.
    change.range = TextRange{start, start + ScalarOffsets::scalarLength(inserted)};
    const qint64 line = m_rope.getLineAtOffset(std::min(start.value(), m_rope.length()));
    change.line = line;
    change.linesChanged = removed.contains(u'\n') || inserted.contains(u'\n');
    change.edit = editAt(start.value(), line, m_rope.getLineStartOffset(line), removed, inserted);
    Q_EMIT changed(change);
}

DocumentEdit ScrivelDocument::editAt(
    qint64 start, qint64 line, qint64 lineStart, const QString& removed, const QString& inserted) const
{
    return DocumentEdit{m_version, start, line, start - lineStart, removed, inserted};
}

void ScrivelDocument::insert(ScalarOffset offset, const QString& text)
{
    // Callers count offsets with the buffered text included, and these match the rope only once
    // the buffer is written to it.
    flushBuffer();
    m_rope.insert(offset.value(), text);
    announce(offset, QString(), text);
}

QString ScrivelDocument::remove(ScalarOffset start, ScalarOffset end)
{
    flushBuffer();
    // The text has to be read before it is deleted. An empty or reversed range removes nothing,
    // yet is still announced and raises the version.
    const QString removed = start < end ? m_rope.substring(start.value(), end.value()) : QString();
    if (start < end)
        m_rope.deleteRange(start.value(), end.value());
    announce(start, removed, QString());
    return removed;
}

QString ScrivelDocument::replace(ScalarOffset start, ScalarOffset end, const QString& text)
{
    flushBuffer();
    const QString removed = start < end ? m_rope.substring(start.value(), end.value()) : QString();
    if (start < end)
        m_rope.deleteRange(start.value(), end.value());
    // The deletion has closed the gap, so the new text goes in at start.
    if (!text.isEmpty())
        m_rope.insert(start.value(), text);
    announce(start, removed, text);
    return removed;
}

TextSelection ScrivelDocument::replaceMappingSelection(ScalarOffset start, ScalarOffset end, const QString& text,
    bool preserveOldCursor, const TextSelection& before)
{
    flushBuffer();
    const QString removed = start < end ? m_rope.substring(start.value(), end.value()) : QString();
    // The native call makes the edit and maps the selection together. Negative offsets are raised
    // to 0 first, as the unsigned cast would turn -1 into a huge position.
    const SelectionState state = m_rope.bridge().replaceRangeAndUpdateSelection(std::uint64_t(start.value()),
        std::uint64_t(end.value()), text, preserveOldCursor,
        std::uint64_t(std::max<qint64>(0, before.baseOffset.value())),
        std::uint64_t(std::max<qint64>(0, before.extentOffset.value())));
    announce(start, removed, text);
    return TextSelection{ScalarOffset(qint64(state.base)), ScalarOffset(qint64(state.extent))};
}
