// Every path by which the text changes apart from replacing the whole
// document, composition, fold deletion and undo: the general replacement, the
// typed-text handlers with their auto-closing rules, the delete keys, the
// commands for several carets and the clipboard.

#include "services/scrivel/controller.h"

#include "services/scrivel/scalar_offsets.h"

#include <QClipboard>
#include <QGuiApplication>

#include <algorithm>

namespace {

// Auto-closing pairs for typed single characters; the quotes count as
// openers only, so they are never typed over.
QChar closerFor(QChar opener)
{
    switch (opener.unicode()) {
    case u'(':
        return u')';
    case u'{':
        return u'}';
    case u'[':
        return u']';
    case u'"':
        return u'"';
    case u'\'':
        return u'\'';
    default:
        return QChar();
    }
}

bool isTypedOverCloser(QChar c)
{
    return c == u')' || c == u'}' || c == u']';
}

// The block pairs of the line-break rule: the auto-closing pairs without the
// quotes.
QChar blockPartner(QChar opener)
{
    return opener == u'"' || opener == u'\'' ? QChar() : closerFor(opener);
}

QString leadingWhitespace(const QString& line)
{
    qsizetype end = 0;
    while (end < line.size() && line.at(end).isSpace())
        ++end;
    return line.left(end);
}

// Whether the line ends with ":", "{", "[" or "(" followed only by blanks.
bool opensBlock(const QString& line)
{
    qsizetype end = line.size();
    while (end > 0 && line.at(end - 1).isSpace())
        --end;
    if (end == 0)
        return false;
    const QChar last = line.at(end - 1);
    return last == u':' || last == u'{' || last == u'[' || last == u'(';
}

// Guard that clears incrementalSyncInProgress also when a step throws.
struct IncrementalSyncScope {
    explicit IncrementalSyncScope(bool& flag) : flag(flag) { flag = true; }
    ~IncrementalSyncScope() { flag = false; }
    bool& flag;
};

} // namespace

QString ScrivelController::tabSpace()
{
    return QStringLiteral("\t");
}

bool ScrivelController::isAlpha(const QString& text)
{
    if (text.isEmpty())
        return false;
    const char16_t c = text.at(0).unicode();
    return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= 0x0590 && c <= 0x05FF)
        || (c >= 0x0600 && c <= 0x06FF) || (c >= 0x08A0 && c <= 0x08FF);
}

QString ScrivelController::characterAt(qint64 offset) const
{
    if (hasDirtyBuffer()) {
        const qint64 bufferLength = ScalarOffsets::scalarLength(bufferText);
        if (offset >= bufferStartOffset && offset < bufferStartOffset + bufferLength) {
            const qint64 from = ScalarOffsets::scalarToStringIndex(bufferText, offset - bufferStartOffset);
            const qint64 to = ScalarOffsets::scalarToStringIndex(bufferText, offset - bufferStartOffset + 1);
            return bufferText.mid(from, to - from);
        }
        if (offset >= bufferStartOffset + bufferLength)
            return rope.charAt(offset - bufferLength + bufferOriginalLength);
    }
    return rope.charAt(offset);
}

bool ScrivelController::bufferHolds(qint64 offset) const
{
    return hasDirtyBuffer() && offset >= bufferStartOffset
        && offset < bufferStartOffset + ScalarOffsets::scalarLength(bufferText);
}

QString ScrivelController::cutFromBuffer(qint64 offset)
{
    const qint64 from = ScalarOffsets::scalarToStringIndex(bufferText, offset - bufferStartOffset);
    const qint64 to = ScalarOffsets::scalarToStringIndex(bufferText, offset - bufferStartOffset + 1);
    const QString removed = bufferText.mid(from, to - from);
    bufferText.remove(from, to - from);
    bufferLines.reset();
    return removed;
}

// --- replaceRange and the commands on top of it ---

void ScrivelController::replaceRange(qint64 start, qint64 end, const QString& text, bool preserveOldCursor)
{
    if (undoApplying())
        return;
    if (!applyingPlatformUpdate)
        documentComposing = TextRange::collapsed(-1);
    const TextSelection before = selection();
    flushBuffer();
    const qint64 documentLength = length();
    start = std::clamp<qint64>(start, 0, documentLength);
    end = std::clamp<qint64>(end, start, documentLength);
    if (const FoldRangePtr fold = foldedRangeForOffsets(start, end)) {
        start = getLineStartOffset(fold->startLine);
        end = std::clamp<qint64>(exclusiveFoldEndOffset(*fold), start, documentLength);
        removeFoldFromBookkeeping(fold);
        lineStructureChanged = true;
    }
    const QString removed = start < end ? rope.substring(start, end) : QString();
    if (removed.contains(u'\n') || text.contains(u'\n'))
        lineStructureChanged = true;

    IncrementalSyncScope syncScope(incrementalSyncInProgress);
    const bool fullTextSync = usesFullTextSync();
    if (!fullTextSync)
        scheduleLspIncrementalSync(start, end, text);
    const SelectionState state = rope.bridge().replaceRangeAndUpdateSelection(std::uint64_t(start),
        std::uint64_t(end), text, preserveOldCursor, std::uint64_t(before.baseOffset),
        std::uint64_t(before.extentOffset));
    ++documentVersion;
    const TextSelection after{qint64(state.base), qint64(state.extent)};
    storeSelection(after);
    dirtyLine = getLineAtOffset(start);
    dirtyRange = TextRange{start, start + ScalarOffsets::scalarLength(text)};
    if (!removed.isEmpty() && !text.isEmpty())
        recordReplacement(start, removed, text, before, after);
    else if (!removed.isEmpty())
        recordDeletion(start, removed, before, after);
    else if (!text.isEmpty())
        recordInsertion(start, text, before, after);
    if (fullTextSync)
        scheduleLspFullSync();
    markActiveEditing();
    invalidateImeSnapshotAndScheduleSync();
    notifyListeners();
}

void ScrivelController::insertText(const QString& text, qint64 line, qint64 character)
{
    if (readOnly)
        return;
    flushBuffer();
    line = std::clamp<qint64>(line, 0, lineCount() - 1);
    character = std::clamp<qint64>(character, 0, ScalarOffsets::scalarLength(getLineText(line)));
    const qint64 offset = getLineStartOffset(line) + character;
    replaceRange(offset, offset, text);
}

void ScrivelController::insertAtCurrentCursor(const QString& text, bool replaceTypedChar)
{
    if (readOnly)
        return;
    flushBuffer();
    const qint64 documentLength = length();
    const qint64 caret = std::clamp<qint64>(selection().extentOffset, 0, documentLength);
    const qint64 line = getLineAtOffset(caret);
    for (const auto& [key, range] : foldings()) {
        if (range && range->isFolded && range->startLine < line && line <= range->endLine) {
            // A caret on a hidden line inserts nothing: it is sent to the end.
            setSelection(TextSelection::collapsed(documentLength));
            return;
        }
    }
    qint64 start = caret;
    if (replaceTypedChar) {
        start = std::clamp<qint64>(
            caret - ScalarOffsets::scalarLength(getCurrentWordPrefixAt(caret)), 0, documentLength);
    }
    replaceRange(start, caret, text);
}

// --- Typed text from the platform ---

void ScrivelController::handleInsertion(qint64 offset, const QString& text, TextSelection selectionAfter)
{
    if (undoApplying())
        return;
    if (!multiCursorList.isEmpty() && !text.isEmpty() && !text.contains(u'\n')) {
        insertAtAllCursors(text);
        return;
    }
    const TextSelection before = selection();
    if (offset < 0 || offset > length())
        return;

    QString inserted = text;
    TextSelection after = selectionAfter;
    if (ScalarOffsets::scalarLength(text) == 1 && text.size() == 1) {
        const QChar typed = text.at(0);
        if (const QChar closer = closerFor(typed); !closer.isNull()) {
            inserted = QString(typed) + closer;
            after = TextSelection::collapsed(offset + 1);
        } else if (isTypedOverCloser(typed) && offset < length() && characterAt(offset) == text) {
            storeSelection(TextSelection::collapsed(offset + 1));
            notifyListeners();
            return;
        }
    }

    if (inserted.contains(u'\n')) {
        qint64 caret = offset + ScalarOffsets::scalarLength(inserted);
        if (inserted == "\n") {
            const qint64 line = getLineAtOffset(offset);
            const QString lineText = getLineText(line);
            const QString head = lineText.left(
                ScalarOffsets::scalarToStringIndex(lineText, offset - getLineStartOffset(line)));
            const QString indent = leadingWhitespace(head);
            const QString continued = indent + (opensBlock(head) ? tabSpace() : QString());
            const QString trimmedHead = head.trimmed();
            const QChar partner = trimmedHead.isEmpty() ? QChar() : blockPartner(trimmedHead.back());
            if (!partner.isNull() && firstNonBlankFrom(offset) == partner)
                inserted = "\n" + continued + "\n" + indent;
            else
                inserted = "\n" + continued;
            caret = offset + 1 + ScalarOffsets::scalarLength(continued);
        }
        after = TextSelection::collapsed(caret);
        flushBuffer();
        rope.insert(offset, inserted);
        ++documentVersion;
        storeSelection(after);
        dirtyLine = getLineAtOffset(offset);
        lineStructureChanged = true;
        dirtyRange = TextRange{offset, offset + ScalarOffsets::scalarLength(inserted)};
        recordInsertion(offset, inserted, before, after);
        invalidateImeSnapshotAndScheduleSync();
        scheduleLspSyncAfterMutation();
        notifyListeners();
        return;
    }

    const qint64 bufferLength = hasDirtyBuffer() ? ScalarOffsets::scalarLength(bufferText) : 0;
    if (hasDirtyBuffer() && offset >= bufferStartOffset && offset <= bufferStartOffset + bufferLength) {
        bufferText.insert(ScalarOffsets::scalarToStringIndex(bufferText, offset - bufferStartOffset), inserted);
        bufferLines.reset();
        storeSelection(after);
        ++documentVersion;
        bufferedEditPending = true;
    } else {
        flushBuffer();
        const qint64 line = getLineAtOffset(offset);
        initBuffer(line);
        bufferText.insert(ScalarOffsets::scalarToStringIndex(bufferText, offset - bufferStartOffset), inserted);
        bufferDirty = true;
        bufferLines.reset();
        storeSelection(after);
        ++documentVersion;
        dirtyLine = line;
        bufferedEditPending = true;
    }
    recordInsertion(offset, inserted, before, after);
    invalidateImeSnapshotAndScheduleSync();
    scheduleFlush();
    // An auto-closed pair shows at once; other typing is announced by the
    // bridge after the platform's whole report.
    if (inserted.size() == 2 && inserted.at(0) != inserted.at(1))
        notifyListeners();
}

QChar ScrivelController::firstNonBlankFrom(qint64 offset) const
{
    qint64 line = getLineAtOffset(offset);
    const qint64 lines = lineCount();
    QString text = getLineText(line);
    qsizetype at = ScalarOffsets::scalarToStringIndex(text, offset - getLineStartOffset(line));
    while (true) {
        for (; at < text.size(); ++at) {
            if (!text.at(at).isSpace())
                return text.at(at);
        }
        if (++line >= lines)
            return QChar();
        text = getLineText(line);
        at = 0;
    }
}

void ScrivelController::handleDeletion(TextRange range, TextSelection selectionAfter)
{
    if (undoApplying())
        return;
    if (!multiCursorList.isEmpty() && range.end - range.start == 1 && range.end == selection().extentOffset) {
        backspaceAtAllCursors();
        return;
    }
    const TextSelection before = selection();
    if (!(0 <= range.start && range.start <= range.end && range.end <= length()))
        return;

    QString removed;
    bool removedKnown = false;
    if (hasDirtyBuffer()) {
        const qint64 bufferLength = ScalarOffsets::scalarLength(bufferText);
        if (range.start >= bufferStartOffset && range.end <= bufferStartOffset + bufferLength) {
            const qint64 from = ScalarOffsets::scalarToStringIndex(bufferText, range.start - bufferStartOffset);
            const qint64 to = ScalarOffsets::scalarToStringIndex(bufferText, range.end - bufferStartOffset);
            removed = bufferText.mid(from, to - from);
            removedKnown = true;
            if (removed.contains(u'\n')) {
                flushBuffer();
            } else {
                bufferText.remove(from, to - from);
                bufferLines.reset();
                finishBufferedDeletion(range.start, removed, before, selectionAfter);
                return;
            }
        } else {
            flushBuffer();
        }
    }

    if (!removedKnown && range.end - range.start == 1 && characterAt(range.start) != "\n") {
        const qint64 line = getLineAtOffset(range.start);
        initBuffer(line);
        removed = cutFromBuffer(range.start);
        bufferDirty = true;
        finishBufferedDeletion(range.start, removed, before, selectionAfter);
        return;
    }

    if (!removedKnown)
        removed = rope.substring(range.start, range.end);
    rope.deleteRange(range.start, range.end);
    ++documentVersion;
    storeSelection(selectionAfter);
    dirtyLine = rope.getLineAtOffset(range.start);
    lineStructureChanged = true;
    dirtyRange = TextRange::collapsed(range.start);
    recordDeletion(range.start, removed, before, selectionAfter);
    lastEditWasDeletion = true;
    invalidateImeSnapshotAndScheduleSync();
}

void ScrivelController::handleReplacement(TextRange range, const QString& text, TextSelection selectionAfter)
{
    if (undoApplying())
        return;
    const TextSelection before = selection();
    flushBuffer();
    if (!(0 <= range.start && range.start <= range.end && range.end <= length()))
        return;
    const QString removed = range.isEmpty() ? QString() : rope.substring(range.start, range.end);
    if (!range.isEmpty())
        rope.deleteRange(range.start, range.end);
    rope.insert(range.start, text);
    ++documentVersion;
    storeSelection(selectionAfter);
    dirtyLine = rope.getLineAtOffset(range.start);
    dirtyRange = TextRange{range.start, range.start + ScalarOffsets::scalarLength(text)};
    // A line break removed or inserted changes the line structure, as on
    // every other edit path; the render box relies on it.
    if (removed.contains(u'\n') || text.contains(u'\n'))
        lineStructureChanged = true;
    recordReplacement(range.start, removed, text, before, selectionAfter);
    lastEditWasDeletion = true;
    invalidateImeSnapshotAndScheduleSync();
    // Typing over a selection goes straight into the rope: it is announced
    // here, like every other edit that bypasses the typing buffer, or the
    // render box and the host would go on showing and keeping the old text.
    scheduleLspSyncAfterMutation();
    notifyListeners();
}

// --- Delete keys ---

void ScrivelController::finishBufferedDeletion(
    qint64 at, const QString& removed, const TextSelection& before, const TextSelection& after)
{
    storeSelection(after);
    ++documentVersion;
    bufferedEditPending = true;
    recordDeletion(at, removed, before, after);
    lastEditWasDeletion = true;
    invalidateImeSnapshotAndScheduleSync();
    scheduleFlush();
}

bool ScrivelController::removeSelection(const TextSelection& before)
{
    flushBuffer();
    if (tryDeleteFoldedRangeFromSelection(before, before))
        return false;
    const qint64 documentLength = length();
    const qint64 start = std::clamp<qint64>(before.start(), 0, documentLength);
    const qint64 end = std::clamp<qint64>(before.end(), start, documentLength);
    const QString removed = rope.substring(start, end);
    rope.deleteRange(start, end);
    ++documentVersion;
    const TextSelection after = TextSelection::collapsed(start);
    storeSelection(after);
    dirtyLine = rope.getLineAtOffset(start);
    recordDeletion(start, removed, before, after);
    dirtyRange = TextRange::collapsed(start);
    if (removed.contains(u'\n'))
        lineStructureChanged = true;
    return true;
}

void ScrivelController::removeLineBreakAt(qint64 at, const TextSelection& before, const TextSelection& after)
{
    flushBuffer();
    rope.deleteRange(at, at + 1);
    ++documentVersion;
    storeSelection(after);
    dirtyLine = rope.getLineAtOffset(at);
    lineStructureChanged = true;
    dirtyRange = TextRange::collapsed(at);
    recordDeletion(at, QStringLiteral("\n"), before, after);
}

bool ScrivelController::cutCharacterIntoBuffer(qint64 at)
{
    if (bufferHolds(at))
        return true;
    if (hasDirtyBuffer())
        flushBuffer();
    const qint64 line = getLineAtOffset(at);
    initBuffer(line);
    if (!(at >= bufferStartOffset && at < bufferStartOffset + bufferOriginalLength)) {
        bufferLineIndex.reset();
        return false;
    }
    bufferDirty = true;
    dirtyLine = line;
    return true;
}

void ScrivelController::backspace()
{
    if (readOnly || undoApplying())
        return;
    const TextSelection before = selection();
    if (!before.isCollapsed()) {
        if (!removeSelection(before))
            return;
        lastEditWasDeletion = true;
    } else {
        const qint64 caret = std::min(before.extentOffset, length());
        if (caret <= 0)
            return;
        const qint64 at = caret - 1;
        const TextSelection after = TextSelection::collapsed(at);
        if (characterAt(at) == "\n") {
            removeLineBreakAt(at, before, after);
            lastEditWasDeletion = true;
        } else {
            if (!cutCharacterIntoBuffer(at))
                return;
            const QString removed = cutFromBuffer(at);
            dirtyRange = TextRange::collapsed(at);
            finishBufferedDeletion(at, removed, before, after);
            scheduleLspSyncAfterMutation();
            notifyListeners();
            return;
        }
    }
    invalidateImeSnapshotAndScheduleSync();
    scheduleLspSyncAfterMutation();
    notifyListeners();
}

void ScrivelController::deleteForward()
{
    if (readOnly || undoApplying())
        return;
    const TextSelection before = selection();
    if (!before.isCollapsed()) {
        if (!removeSelection(before))
            return;
        invalidateImeSnapshotAndScheduleSync();
    } else {
        const qint64 caret = before.extentOffset;
        if (tryDeleteFoldedRangeAtCaretLine(std::min(caret, length()), before))
            return;
        if (caret >= length())
            return;
        if (characterAt(caret) == "\n") {
            removeLineBreakAt(caret, before, before);
            invalidateImeSnapshotAndScheduleSync();
        } else {
            const bool alreadyBuffered = bufferHolds(caret);
            if (!cutCharacterIntoBuffer(caret))
                return;
            const QString removed = cutFromBuffer(caret);
            if (alreadyBuffered)
                dirtyRange = TextRange::collapsed(caret);
            finishBufferedDeletion(caret, removed, before, before);
        }
    }
    scheduleLspSyncAfterMutation();
    notifyListeners();
}

// --- Commands for several carets ---

void ScrivelController::editAtAllCursors(MultiCaretEdit kind, const QString& text)
{
    if (readOnly || multiCursorList.isEmpty())
        return;
    flushBuffer();
    const TextSelection before = selection();
    const QList<MultiCursor> caretsBefore = multiCursorList;

    const qint64 documentLength = length();
    const qint64 lines = lineCount();
    const qint64 primary = std::clamp<qint64>(before.extentOffset, 0, documentLength);
    QList<qint64> offsets{primary};
    for (const MultiCursor& cursor : caretsBefore) {
        const qint64 line = std::clamp<qint64>(cursor.line, 0, lines - 1);
        const qint64 column =
            std::clamp<qint64>(cursor.character, 0, ScalarOffsets::scalarLength(getLineText(line)));
        offsets.append(std::clamp<qint64>(getLineStartOffset(line) + column, 0, documentLength));
    }
    std::sort(offsets.begin(), offsets.end());
    offsets.erase(std::unique(offsets.begin(), offsets.end()), offsets.end());

    std::optional<CompoundOperationHandle> group;
    if (undoController && !undoController->isDisposed())
        group = undoController->beginCompoundOperation();
    const qint64 textLength = ScalarOffsets::scalarLength(text);
    for (qsizetype i = offsets.size() - 1; i >= 0; --i) {
        const qint64 at = offsets.at(i);
        switch (kind) {
        case MultiCaretEdit::insert:
            rope.insert(at, text);
            ++documentVersion;
            if (text.contains(u'\n'))
                lineStructureChanged = true;
            recordInsertion(at, text, before, TextSelection::collapsed(at + textLength));
            break;
        case MultiCaretEdit::backspace:
            if (at >= 1) {
                const QString removed = rope.substring(at - 1, at);
                rope.deleteRange(at - 1, at);
                ++documentVersion;
                if (removed == "\n")
                    lineStructureChanged = true;
                recordDeletion(at - 1, removed, before, TextSelection::collapsed(at - 1));
            }
            break;
        case MultiCaretEdit::forwardDelete:
            if (at < rope.length()) {
                const QString removed = rope.substring(at, at + 1);
                rope.deleteRange(at, at + 1);
                ++documentVersion;
                if (removed == "\n")
                    lineStructureChanged = true;
                recordDeletion(at, removed, before, TextSelection::collapsed(at));
            }
            break;
        }
    }
    if (group)
        group->end();

    auto moved = [&](qsizetype index) {
        const qint64 at = offsets.at(index);
        switch (kind) {
        case MultiCaretEdit::insert:
            return at + (index + 1) * textLength;
        case MultiCaretEdit::backspace:
            return at - qint64(std::count_if(offsets.cbegin(), offsets.cend(), [&](qint64 o) { return o >= 1 && o <= at; }));
        case MultiCaretEdit::forwardDelete:
            return at - index;
        }
        return at;
    };
    const qint64 newLength = rope.length();
    const qint64 newPrimary = std::clamp<qint64>(moved(offsets.indexOf(primary)), 0, newLength);
    storeSelection(TextSelection::collapsed(newPrimary));
    QList<MultiCursor> caretsAfter;
    for (qsizetype i = 0; i < offsets.size(); ++i) {
        if (kind == MultiCaretEdit::backspace && offsets.at(i) == 0 && offsets.at(i) != primary)
            continue;
        const qint64 at = std::clamp<qint64>(moved(i), 0, newLength);
        if (at == newPrimary)
            continue;
        const qint64 line = rope.getLineAtOffset(at);
        const MultiCursor cursor{at - rope.getLineStartOffset(line), line};
        if (!caretsAfter.contains(cursor))
            caretsAfter.append(cursor);
    }
    multiCursorList = caretsAfter;
    multiCursorsChanged = true;
    patchLastCompoundMultiCursors(caretsAfter, caretsBefore);
    if (kind == MultiCaretEdit::forwardDelete) {
        projectionDirty = true;
        lastEditWasDeletion = true;
    }
    dirtyRange = TextRange{0, newLength};
    scheduleSyncToConnection();
    scheduleLspSyncAfterMutation();
    notifyListeners();
}

void ScrivelController::insertAtAllCursors(const QString& text)
{
    editAtAllCursors(MultiCaretEdit::insert, text);
}

void ScrivelController::backspaceAtAllCursors()
{
    editAtAllCursors(MultiCaretEdit::backspace, QString());
}

void ScrivelController::deleteAtAllCursors()
{
    editAtAllCursors(MultiCaretEdit::forwardDelete, QString());
}

// --- Clipboard ---

std::optional<TextRange> ScrivelController::clipboardRange()
{
    flushBuffer();
    const TextSelection widened = selectionExpandedForFoldedHeader(selection());
    const qint64 documentLength = length();
    const qint64 start = std::clamp<qint64>(widened.start(), 0, documentLength);
    const qint64 end = std::clamp<qint64>(widened.end(), start, documentLength);
    if (start == end)
        return std::nullopt;
    return TextRange{start, end};
}

void ScrivelController::copy()
{
    if (const std::optional<TextRange> range = clipboardRange())
        QGuiApplication::clipboard()->setText(rope.substring(range->start, range->end));
}

void ScrivelController::cut()
{
    if (readOnly)
        return;
    const std::optional<TextRange> range = clipboardRange();
    if (!range)
        return;
    QGuiApplication::clipboard()->setText(rope.substring(range->start, range->end));
    // The widened range is the whole fold, which replaceRange no longer sees as
    // a header line: the fold leaves the bookkeeping here, or it would go on
    // hiding the lines that move up into its place.
    const TextSelection selection = this->selection();
    if (const FoldRangePtr fold = foldedRangeForOffsets(selection.start(), selection.end()))
        removeFoldFromBookkeeping(fold);
    replaceRange(range->start, range->end, QString());
}

void ScrivelController::paste()
{
    if (readOnly)
        return;
    const QString text = QGuiApplication::clipboard()->text();
    if (text.isEmpty())
        return;
    const TextSelection selection = this->selection();
    replaceRange(selection.start(), selection.end(), text);
}
