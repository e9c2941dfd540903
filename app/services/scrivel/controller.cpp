#include "services/scrivel/controller.h"

#include "services/lsp/lsp_config.h"
#include "services/lsp/lsp_file_path.h"
#include "services/scrivel/scalar_offsets.h"
#include "infra/clock/app_clock.h"
#include "infra/file_system/file_system_exception.h"

#include <QFile>

#include <stdexcept>

ScrivelController::ScrivelController() : rope(QString())
{
    // The change watcher is the first listener, ahead of every other one.
    connect(this, &ScrivelController::changed, this, &ScrivelController::highlightListener);
}

ScrivelController::~ScrivelController()
{
    // The history outlives this controller; its callback must not, nor its
    // place among the connection's editors.
    setUndoController(nullptr);
    if (lspConfig && m_lspEditTarget)
        lspConfig->unregisterEditTarget(m_lspEditTarget.get());
}

// --- Text and lines ---

const QStringList& ScrivelController::bufferParts() const
{
    if (!bufferLines)
        bufferLines = bufferText.split(u'\n');
    return *bufferLines;
}

QString ScrivelController::text() const
{
    if (m_cachedText && m_cachedTextVersion == documentVersion)
        return *m_cachedText;
    QString assembled;
    if (!hasDirtyBuffer()) {
        assembled = rope.getText();
    } else {
        const qint64 ropeLength = rope.length();
        assembled = rope.substring(0, bufferStartOffset) + bufferText
            + rope.substring(std::min(ropeLength, bufferStartOffset + bufferOriginalLength), ropeLength);
    }
    m_cachedText = assembled;
    m_cachedTextVersion = documentVersion;
    return assembled;
}

void ScrivelController::setText(const QString& text)
{
    // Nothing of a pending typing buffer may reach the new document.
    if (bufferFlushTimer)
        bufferFlushTimer->stop();
    bufferLineIndex.reset();
    bufferText.clear();
    bufferStartOffset = 0;
    bufferOriginalLength = 0;
    bufferDirty = false;
    bufferLines.reset();

    rope = Rope(text);
    ++documentVersion;
    const qint64 length = rope.length();
    const TextSelection caret = TextSelection::collapsed(length);
    storeSelection(caret);
    lastSentSelection = caret;
    projectionDirty = true;
    dirtyRange = TextRange{0, length};
    activelyEditing = false;
    scheduleLspFullSync();
    notifyListeners();
}

qint64 ScrivelController::length() const
{
    if (!hasDirtyBuffer())
        return rope.length();
    return rope.length() + ScalarOffsets::scalarLength(bufferText) - bufferOriginalLength;
}

qint64 ScrivelController::lineCount() const
{
    if (!hasDirtyBuffer())
        return rope.lineCount();
    return rope.lineCount() + bufferParts().size() - 1;
}

QString ScrivelController::getLineText(qint64 line) const
{
    if (!hasDirtyBuffer())
        return rope.getLineText(line);
    const qint64 first = *bufferLineIndex;
    const QStringList& parts = bufferParts();
    const qint64 added = parts.size() - 1;
    if (line < first)
        return rope.getLineText(line);
    if (line <= first + added)
        return parts.at(line - first);
    return rope.getLineText(line - added);
}

qint64 ScrivelController::getLineStartOffset(qint64 line) const
{
    if (!hasDirtyBuffer())
        return rope.getLineStartOffset(line);
    const qint64 first = *bufferLineIndex;
    const QStringList& parts = bufferParts();
    const qint64 added = parts.size() - 1;
    if (line < first)
        return rope.getLineStartOffset(line);
    if (line <= first + added) {
        qint64 offset = bufferStartOffset;
        for (qint64 part = 0; part < line - first; ++part)
            offset += ScalarOffsets::scalarLength(parts.at(part)) + 1;
        return offset;
    }
    return rope.getLineStartOffset(line - added) + ScalarOffsets::scalarLength(bufferText) - bufferOriginalLength;
}

qint64 ScrivelController::getLineAtOffset(qint64 offset) const
{
    if (!hasDirtyBuffer())
        return rope.getLineAtOffset(offset);
    const qint64 bufferLength = ScalarOffsets::scalarLength(bufferText);
    if (offset < bufferStartOffset)
        return rope.getLineAtOffset(offset);
    if (offset <= bufferStartOffset + bufferLength) {
        const qint64 index = ScalarOffsets::scalarToStringIndex(bufferText, offset - bufferStartOffset);
        return *bufferLineIndex + QStringView(bufferText).left(index).count(u'\n');
    }
    const qint64 added = bufferParts().size() - 1;
    return rope.getLineAtOffset(offset - bufferLength + bufferOriginalLength) + added;
}

QStringList ScrivelController::getLinesRange(qint64 firstLine, qint64 endLine) const
{
    return rope.cachedLinesRange(firstLine, endLine);
}

qint64 ScrivelController::bufferCursorColumn() const
{
    if (!hasDirtyBuffer())
        return 0;
    return selection().extentOffset - bufferStartOffset;
}

qint64 ScrivelController::scalarToUtf16Offset(QStringView text, qint64 scalarOffset)
{
    return ScalarOffsets::scalarToUtf16Offset(text, scalarOffset);
}

qint64 ScrivelController::utf16ToScalarOffset(QStringView text, qint64 utf16Offset)
{
    return ScalarOffsets::utf16ToScalarOffset(text, utf16Offset);
}

qint64 ScrivelController::scalarToStringIndex(QStringView text, qint64 count)
{
    return ScalarOffsets::scalarToStringIndex(text, count);
}

// --- Selection ---

TextSelection ScrivelController::selection() const
{
    if (hasDirtyBuffer())
        return m_cachedSelection;
    // The rope keeps base and extent only; affinity and direction stay with
    // the cached value while the offsets agree.
    const TextSelection stored = rope.selection();
    if (stored.baseOffset != m_cachedSelection.baseOffset || stored.extentOffset != m_cachedSelection.extentOffset)
        m_cachedSelection = stored;
    return m_cachedSelection;
}

TextSelection ScrivelController::selectionInText() const
{
    TextSelection held = selection();
    const qint64 end = length();
    held.baseOffset = std::clamp<qint64>(held.baseOffset, 0, end);
    held.extentOffset = std::clamp<qint64>(held.extentOffset, 0, end);
    return held;
}

void ScrivelController::storeSelection(const TextSelection& selection)
{
    // The rope cannot hold a negative offset; such a value is taken as 0.
    TextSelection stored = selection;
    stored.baseOffset = std::max<qint64>(0, stored.baseOffset);
    stored.extentOffset = std::max<qint64>(0, stored.extentOffset);
    m_cachedSelection = stored;
    if (!hasDirtyBuffer())
        rope.setSelection(stored);
}

void ScrivelController::applySelection(TextSelection selection, bool clamp, bool immediately, bool publicSetter)
{
    if (selection == this->selection())
        return;
    const bool composing = hasActiveComposition();
    if (composing)
        commitCompositionAndRemapSelection(selection);
    preCompositionSelection.reset();
    if (!(composing && publicSetter))
        flushBuffer();
    if (clamp) {
        const qint64 end = length();
        selection.baseOffset = std::clamp<qint64>(selection.baseOffset, 0, end);
        selection.extentOffset = std::clamp<qint64>(selection.extentOffset, 0, end);
    }
    storeSelection(selection);
    selectionChanged = true;
    activelyEditing = false;
    projectionDirty = true;
    if (composing && resetImeConnection)
        resetImeConnection();
    if (immediately)
        revealCaretImmediately = true;
    if (!(composing && publicSetter))
        syncToConnection();
    notifyListeners();
}

void ScrivelController::setSelection(const TextSelection& selection)
{
    applySelection(selection, false, false, true);
}

void ScrivelController::setSelectionSilently(const TextSelection& selection)
{
    applySelection(selection, true, false, false);
}

void ScrivelController::setSelectionImmediately(const TextSelection& selection)
{
    applySelection(selection, true, true, false);
}

void ScrivelController::notifyListeners()
{
    if (!isDisposed)
        Q_EMIT changed();
}

// --- File binding ---

void ScrivelController::setOpenedFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw FileSystemException(file.errorString(), path);
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw FileSystemException(file.errorString(), path);
    // The path is bound only once its text could be read, so a failed read
    // never leaves the document showing one file while bound to another.
    const bool newPath = openedFilePath != path;
    openedFilePath = path;
    setText(QString::fromUtf8(bytes));
    if (newPath)
        openDocumentInLsp();
}

void ScrivelController::bindOpenedFile(const QString& path)
{
    openedFilePath = lspCanonicalFilePath(path);
}

bool ScrivelController::isBoundToFile(const QString& path) const
{
    if (!openedFilePath || openedFilePath->isEmpty() || path.isEmpty())
        return false;
    if (*openedFilePath == path)
        return true;
    return lspCanonicalFilePath(*openedFilePath) == lspCanonicalFilePath(path);
}

// --- Render box ---

void ScrivelController::clearDirtyRegion()
{
    dirtyRange.reset();
    dirtyLine.reset();
    lineStructureChanged = false;
    searchHighlightsChanged = false;
}

void ScrivelController::setViewportScrollHandlers(
    std::function<std::pair<double, double>()> capture, std::function<void(double, double)> restore)
{
    captureViewport = std::move(capture);
    restoreViewport = std::move(restore);
}

void ScrivelController::scrollToLine(qint64 line, bool flashLine)
{
    if (!renderScrollToLine)
        throw std::logic_error("Bad state: Editor is not initialized");
    const qint64 count = lineCount();
    if (line < 0 || line >= count) {
        throw std::out_of_range(QString("RangeError (line): Invalid value: Not in inclusive range 0..%1: %2")
                                    .arg(count - 1)
                                    .arg(line)
                                    .toStdString());
    }
    scrollWithoutFlash = !flashLine;
    renderScrollToLine(line);
}

void ScrivelController::dispose()
{
    if (isDisposed)
        return;
    isDisposed = true;
    setUndoController(nullptr);
    if (bufferFlushTimer)
        bufferFlushTimer->stop();
    for (std::unique_ptr<AppTimer>* timer : {&activeEditingTimer, &lspSyncTimer, &foldRangesTimer, &cclsTimer,
                                             &completionTimer, &documentHighlightTimer, &documentColorTimer,
                                             &codeActionTimer}) {
        if (*timer)
            (*timer)->stop();
    }
    stopLspResponseListener();
    if (lspConfig && m_lspEditTarget)
        lspConfig->unregisterEditTarget(m_lspEditTarget.get());
    disconnect(this, &ScrivelController::changed, nullptr, nullptr);
}
