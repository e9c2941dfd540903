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

// Auto-closing pairs for typed single characters. A bracket closer is typed
// over wherever it stands; a quote only where auto-pairing put it (the
// controller keeps those).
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
    // The null QChar means "no pair"; handleInsertion and the line-break rule test for it with
    // isNull.
    default:
        return QChar();
    }
}

bool isTypedOverCloser(QChar c)
{
    return c == u')' || c == u'}' || c == u']';
}

bool isQuote(QChar c)
{
    return c == u'"' || c == u'\'';
}

// The block pairs of the line-break rule: the auto-closing pairs without the
// quotes.
QChar blockPartner(QChar opener)
{
    return opener == u'"' || opener == u'\'' ? QChar() : closerFor(opener);
}

// A line of nothing but whitespace is returned whole.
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
    // A blank line opens nothing, and the check keeps the access below from reading index -1.
    if (end == 0)
        return false;
    const QChar last = line.at(end - 1);
    return last == u':' || last == u'{' || last == u'[' || last == u'(';
}

} // namespace

QString ScrivelController::indentUnit() const
{
    // The first lines decide: more of them indented with spaces than with
    // tabs means spaces, as many as the smallest indentation of two or more
    // (a lone space is the margin of a block comment's rows). Blank lines
    // and a file without indentation say nothing; a tab it is then.
    constexpr qint64 sampleLines = 1000;
    constexpr qsizetype widest = 8;
    const qint64 lines = std::min(m_document.lineCount(), sampleLines);
    qint64 tabbed = 0;
    qint64 spaced = 0;
    // Starting at the widest value also caps the result: a file indented by 12 spaces throughout
    // gets a unit of 8.
    qsizetype smallest = widest;
    for (qint64 line = 0; line < lines; ++line) {
        const QString text = m_document.getLineText(line);
        if (text.startsWith(u'\t')) {
            ++tabbed;
            continue;
        }
        qsizetype width = 0;
        while (width < text.size() && text.at(width) == u' ')
            ++width;
        // Lines with fewer than two leading spaces, with nothing but spaces, or with a tab after
        // the spaces count for neither side.
        if (width < 2 || width == text.size() || text.at(width) == u'\t')
            continue;
        ++spaced;
        smallest = std::min(smallest, width);
    }
    // Indentations of 4, 8 and 4 spaces against one tabbed line give 3 to 1 and a unit of 4
    // spaces. A tie, including 0 to 0, gives a tab.
    return spaced > tabbed ? QString(smallest, u' ') : QStringLiteral("\t");
}

// The first UTF-16 unit alone decides, whatever follows it. Text that begins with a surrogate
// pair, a digit or an accented Latin letter such as "é" is therefore not alphabetic here.
bool ScrivelController::isAlpha(const QString& text)
{
    if (text.isEmpty())
        return false;
    const char16_t c = text.at(0).unicode();
    return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= 0x0590 && c <= 0x05FF)
        || (c >= 0x0600 && c <= 0x06FF) || (c >= 0x08A0 && c <= 0x08FF);
}

// --- replaceRange and the commands on top of it ---

void ScrivelController::replaceRange(ScalarOffset start, ScalarOffset end, const QString& text, bool preserveOldCursor)
{
    // While an undo is being applied the edit is dropped, so it neither changes the text being
    // restored nor adds a record of its own.
    if (m_document.undoApplying())
        return;
    replaceRangeQuietly(start, end, text, preserveOldCursor);
    notifyListeners();
}

// The edits are applied in list order, each to the text the previous one left. Offsets are not
// adjusted in between, so the list has to run from the end of the text to its start, or its later
// offsets must already allow for the earlier edits. All of them undo as one step.
void ScrivelController::replaceRanges(QList<RangeEdit> edits)
{
    if (m_document.undoApplying() || edits.isEmpty())
        return;
    std::optional<CompoundOperationHandle> group = m_document.beginCompoundOperation();
    for (const RangeEdit& edit : std::as_const(edits))
        replaceRangeQuietly(edit.start, edit.end, edit.text, true);
    if (group)
        group->end();
    // Edits all over: the whole text counts as changed, and the listeners
    // hear of it once (the render box takes the edits themselves when there
    // are few, else it compares the texts).
    if (edits.size() > 1)
        m_pending.range = TextRange{ScalarOffset(0), m_document.end()};
    notifyListeners();
}

void ScrivelController::replaceRangeQuietly(ScalarOffset start, ScalarOffset end, const QString& text, bool preserveOldCursor)
{
    // An edit that does not come from the platform ends the composing range it reported; -1 stands
    // for none.
    if (!m_applyingPlatformUpdate)
        m_documentComposing = TextRange::collapsed(ScalarOffset(-1));
    // Taken before anything changes: the selection is mapped through the edit below and goes into
    // the undo record as the state to return to.
    const TextSelection before = m_view.selection();
    m_document.flushBuffer();
    const ScalarOffset documentEnd = m_document.end();
    // Offsets out of range are pulled in rather than refused. An end before the start becomes an
    // empty range: in a text of 20, 10 to 4 turns into 10 to 10, a plain insertion.
    start = std::clamp(start, ScalarOffset(0), documentEnd);
    end = std::clamp(end, start, documentEnd);
    // An edit that the document assigns to a folded range takes the whole fold, from the start of
    // its first line to its end, and the new text replaces all of it. The bounds are worked out
    // before the fold is removed.
    if (const FoldRangePtr fold = m_document.foldedRangeForOffsets(start, end)) {
        start = m_document.getLineStartOffset(fold->startLine);
        end = std::clamp(m_document.exclusiveFoldEndOffset(*fold), start, documentEnd);
        m_document.removeFold(fold);
        // The fold's hidden lines go with it.
        m_pending.linesChanged = true;
    }
    // Read before the replacement, because the undo record below needs the text that is about to
    // go.
    const QString removed = start < end ? m_document.substring(start, end) : QString();
    // The server gets this edit as a ranged change unless it takes whole
    // texts only; either way the session sends it after the debounce.
    if (!m_language.usesFullTextSync())
        m_language.queueRangedChange(start, end, text);
    const TextSelection after = m_document.replaceMappingSelection(start, end, text, preserveOldCursor, before);
    m_view.storeSelection(after);
    // The kind of undo record follows from which side is empty. An edit that removes and inserts
    // nothing leaves no record.
    if (!removed.isEmpty() && !text.isEmpty())
        m_document.recordReplacement(start, removed, text, before, after);
    else if (!removed.isEmpty())
        m_document.recordDeletion(start, removed, before, after);
    else if (!text.isEmpty())
        m_document.recordInsertion(start, text, before, after);
    m_language.markActiveEditing();
    invalidateImeSnapshotAndScheduleSync();
}

// The position is a line and a scalar column, and both are clamped: column 9 on a line of 5
// characters inserts at its end, and a line past the last one means the last.
void ScrivelController::insertText(const QString& text, MultiCursor at)
{
    if (m_document.readOnly())
        return;
    m_document.flushBuffer();
    const qint64 line = std::clamp<qint64>(at.line, 0, m_document.lineCount() - 1);
    const qint64 character = std::clamp<qint64>(at.character, 0, ScalarOffsets::scalarLength(m_document.getLineText(line)));
    const ScalarOffset offset = m_document.getLineStartOffset(line) + character;
    replaceRange(offset, offset, text);
}

void ScrivelController::insertAtCurrentCursor(const QString& text, bool replaceTypedChar)
{
    if (m_document.readOnly())
        return;
    m_document.flushBuffer();
    const ScalarOffset documentEnd = m_document.end();
    const ScalarOffset caret = std::clamp(m_view.selection().extentOffset, ScalarOffset(0), documentEnd);
    const qint64 line = m_document.getLineAtOffset(caret);
    // The fold's first line stays visible, so a caret there does not count as hidden; the
    // comparison with startLine is strict for that reason.
    for (const auto& [key, range] : m_document.foldings()) {
        if (range && range->isFolded && range->startLine < line && line <= range->endLine) {
            // A caret on a hidden line inserts nothing: it is sent to the end.
            setSelection(TextSelection::collapsed(documentEnd));
            return;
        }
    }
    ScalarOffset start = caret;
    // The word prefix in front of the caret is replaced along with the insertion: with the caret
    // at 12 after "pri", the range 9 to 12 gives way to the new text.
    if (replaceTypedChar) {
        start = std::clamp(caret - ScalarOffsets::scalarLength(m_language.getCurrentWordPrefixAt(caret)),
            ScalarOffset(0), documentEnd);
    }
    replaceRange(start, caret, text);
}

// --- Typed text from the platform ---

void ScrivelController::handleInsertion(ScalarOffset offset, const QString& text, TextSelection selectionAfter)
{
    if (m_document.undoApplying())
        return;
    // With several carets the platform's offset and selection are set aside, since
    // editAtAllCursors works out its own. Text with a line break takes the path for one caret.
    if (m_view.hasMultiCursors() && !text.isEmpty() && !text.contains(u'\n')) {
        insertAtAllCursors(text);
        return;
    }
    const TextSelection before = m_view.selection();
    if (offset < ScalarOffset(0) || offset > m_document.end())
        return;

    // Kept from before the edit, so that trackAutoClosedQuotes can tell whether another change
    // came between it and the last tracked one.
    const qint64 versionBefore = m_document.version();
    QString inserted = text;
    TextSelection after = selectionAfter;
    bool pairedQuote = false;
    // Both lengths must be 1: a character outside the basic plane is one scalar but two UTF-16
    // units, and text.at(0) would be half of it.
    if (ScalarOffsets::scalarLength(text) == 1 && text.size() == 1) {
        const QChar typed = text.at(0);
        // Checked before pairing. Otherwise the quote that closes a string would open a new pair
        // instead of moving the caret past the closer already there.
        if (isQuote(typed) && typeOverAutoClosedQuote(offset, typed)) {
            m_view.storeSelection(TextSelection::collapsed(offset + 1));
            notifyListeners();
            return;
        }
        // Typing "(" at offset 10 inserts "()" and puts the caret at 11, between the two.
        if (const QChar closer = closerFor(typed); !closer.isNull()) {
            pairedQuote = isQuote(typed);
            inserted = QString(typed) + closer;
            after = TextSelection::collapsed(offset + 1);
        } else if (isTypedOverCloser(typed) && offset < m_document.end() && m_document.characterAt(offset) == text) {
            // Typing ")" in front of an existing ")" leaves the text as it is and moves the caret
            // past it, so there is nothing to record for undo.
            m_view.storeSelection(TextSelection::collapsed(offset + 1));
            notifyListeners();
            return;
        }
    }

    if (inserted.contains(u'\n')) {
        ScalarOffset caret = offset + ScalarOffsets::scalarLength(inserted);
        // A lone line break gets the indentation rule. Longer text with breaks in it goes in as it
        // came, with the caret behind it.
        if (inserted == "\n") {
            const qint64 line = m_document.getLineAtOffset(offset);
            const QString lineText = m_document.getLineText(line);
            // The rule looks at the part of the line before the caret. With the caret at column 2
            // of a line indented by 4, the new line gets 2 blanks, and the other 2 move down with
            // the rest.
            const QString head = lineText.left(
                ScalarOffsets::scalarToStringIndex(lineText, offset - m_document.getLineStartOffset(line)));
            const QString indent = leadingWhitespace(head);
            const QString continued = indent + (opensBlock(head) ? indentUnit() : QString());
            const QString trimmedHead = head.trimmed();
            const QChar partner = trimmedHead.isEmpty() ? QChar() : blockPartner(trimmedHead.back());
            // Between "{" and "}" at offset 1, with a unit of 4 spaces, this inserts a break, 4
            // spaces and another break. The closer lands on a line of its own, and the caret goes
            // to 1 + 1 + 4 = 6, the end of the middle line.
            if (!partner.isNull() && firstNonBlankFrom(offset) == partner)
                inserted = "\n" + continued + "\n" + indent;
            else
                inserted = "\n" + continued;
            caret = offset + 1 + ScalarOffsets::scalarLength(continued);
        }
        after = TextSelection::collapsed(caret);
        m_autoClosedQuotes.clear();
        m_document.insert(offset, inserted);
        m_view.storeSelection(after);
        m_document.recordInsertion(offset, inserted, before, after);
        invalidateImeSnapshotAndScheduleSync();
        m_language.noteUserEdit();
        notifyListeners();
        return;
    }

    m_document.typeIntoBuffer(offset, inserted);
    // Existing pairs are adjusted before the new one is appended; in the other order the new
    // pair's offsets would be tested and shifted by its own insertion.
    trackAutoClosedQuotes(versionBefore, offset, offset, ScalarOffsets::scalarLength(inserted));
    if (pairedQuote)
        m_autoClosedQuotes.append(AutoClosedQuote{offset + 1, offset + 1});
    m_view.storeSelection(after);
    m_document.recordInsertion(offset, inserted, before, after);
    invalidateImeSnapshotAndScheduleSync();
    // An auto-closed pair shows at once; other typing is announced by the
    // bridge after the platform's whole report.
    if (inserted.size() == 2 && inserted.at(0) != inserted.at(1))
        notifyListeners();
}

// Carries the tracked pairs through an edit that replaced start to end with inserted scalars.
// After a quote typed at 10 the pair holds 11 and 11; an "a" typed at 11 moves the closer to 12,
// where the next quote is typed over.
void ScrivelController::trackAutoClosedQuotes(qint64 versionBefore, ScalarOffset start, ScalarOffset end, qint64 inserted)
{
    // A version other than the last tracked one means the text changed elsewhere, and the stored
    // offsets may point anywhere.
    if (versionBefore != m_autoClosedQuotesVersion)
        m_autoClosedQuotes.clear();
    // Pairs that the edit does not lie inside are dropped, not shifted. Deleting the opening quote
    // at 10 of a pair whose content starts at 11 is such a case, so its closer is no longer typed
    // over.
    m_autoClosedQuotes.removeIf([&](const AutoClosedQuote& quote) { return start < quote.contentStart || end > quote.closer; });
    for (AutoClosedQuote& quote : m_autoClosedQuotes)
        quote.closer = quote.closer - (end - start) + inserted;
    m_autoClosedQuotesVersion = m_document.version();
}

// Answers true and forgets the pair when the typed quote meets a tracked closer. The text and its
// version stay the same, so the other pairs remain valid; moving the caret is left to the caller.
bool ScrivelController::typeOverAutoClosedQuote(ScalarOffset offset, QChar typed)
{
    if (m_autoClosedQuotesVersion != m_document.version() || offset >= m_document.end()
        || m_document.characterAt(offset) != QString(typed))
        return false;
    // The innermost pair whose closer stands at the caret.
    for (qsizetype i = m_autoClosedQuotes.size() - 1; i >= 0; --i) {
        if (m_autoClosedQuotes.at(i).closer == offset) {
            m_autoClosedQuotes.remove(i);
            return true;
        }
    }
    return false;
}

// The search begins at the caret's column and goes on through later lines, so a closer below blank
// lines is found too. A null QChar means that only whitespace follows up to the end.
QChar ScrivelController::firstNonBlankFrom(ScalarOffset offset) const
{
    qint64 line = m_document.getLineAtOffset(offset);
    const qint64 lines = m_document.lineCount();
    QString text = m_document.getLineText(line);
    qsizetype at = ScalarOffsets::scalarToStringIndex(text, offset - m_document.getLineStartOffset(line));
    while (true) {
        for (; at < text.size(); ++at) {
            if (!text.at(at).isSpace())
                return text.at(at);
        }
        if (++line >= lines)
            return QChar();
        text = m_document.getLineText(line);
        at = 0;
    }
}

void ScrivelController::handleDeletion(TextRange range, TextSelection selectionAfter)
{
    if (m_document.undoApplying())
        return;
    // One character removed directly in front of the primary caret is taken as a backspace and
    // repeated at the other carets. Any other deletion applies to the reported range alone.
    if (m_view.hasMultiCursors() && range.end - range.start == 1 && range.end == m_view.selection().extentOffset) {
        backspaceAtAllCursors();
        return;
    }
    const TextSelection before = m_view.selection();
    // A range outside the document is refused, not clamped as in replaceRangeQuietly:
    // selectionAfter belongs to the deletion as reported and would not fit a shortened one.
    if (!(ScalarOffset(0) <= range.start && range.start <= range.end && range.end <= m_document.end()))
        return;

    QString removed;
    bool removedKnown = false;
    // A deletion within the typing buffer stays there unless it takes a line break. In that case,
    // or when the buffer does not cover the range, the buffer is flushed and the removal goes on
    // in the document itself.
    if (m_document.hasDirtyBuffer()) {
        if (m_document.bufferCovers(range.start, range.end)) {
            removed = m_document.substring(range.start, range.end);
            removedKnown = true;
            if (removed.contains(u'\n')) {
                m_document.flushBuffer();
            } else {
                m_document.removeFromBuffer(range.start, range.end);
                finishBufferedDeletion(range.start, removed, before, selectionAfter);
                return;
            }
        } else {
            m_document.flushBuffer();
        }
    }

    // A single character other than a line break can still go through the buffer if one opens at
    // that place. If not, the direct removal below does the work.
    if (!removedKnown && range.end - range.start == 1 && m_document.characterAt(range.start) != "\n"
        && m_document.openBufferForDeletion(range.start)) {
        removed = m_document.removeFromBuffer(range.start, range.end);
        finishBufferedDeletion(range.start, removed, before, selectionAfter);
        return;
    }

    // The text is read before it is removed, unless the buffer branch has already done so.
    if (!removedKnown)
        removed = m_document.substring(range.start, range.end);
    m_document.remove(range.start, range.end);
    m_view.storeSelection(selectionAfter);
    // A deletion the platform reports is taken as one that may join lines.
    m_pending.linesChanged = true;
    m_document.recordDeletion(range.start, removed, before, selectionAfter);
    m_lastEditWasDeletion = true;
    invalidateImeSnapshotAndScheduleSync();
}

// The selection comes from the platform and is stored as reported, where replaceRange would map
// the old one through the edit. The removed text that replace returns completes the undo record.
void ScrivelController::handleReplacement(TextRange range, const QString& text, TextSelection selectionAfter)
{
    if (m_document.undoApplying())
        return;
    const TextSelection before = m_view.selection();
    m_document.flushBuffer();
    if (!(ScalarOffset(0) <= range.start && range.start <= range.end && range.end <= m_document.end()))
        return;
    const QString removed = m_document.replace(range.start, range.end, text);
    m_view.storeSelection(selectionAfter);
    m_document.recordReplacement(range.start, removed, text, before, selectionAfter);
    m_lastEditWasDeletion = true;
    invalidateImeSnapshotAndScheduleSync();
    // Typing over a selection goes straight into the rope: it is announced
    // here, like every other edit that bypasses the typing buffer, or the
    // render box and the host would go on showing and keeping the old text.
    m_language.noteUserEdit();
    notifyListeners();
}

// --- Delete keys ---

void ScrivelController::finishBufferedDeletion(
    ScalarOffset at, const QString& removed, const TextSelection& before, const TextSelection& after)
{
    // The shared end of deletions made in the typing buffer. Listeners are not notified here;
    // backspace and deleteForward do that after it returns.
    m_view.storeSelection(after);
    m_document.recordDeletion(at, removed, before, after);
    m_lastEditWasDeletion = true;
    invalidateImeSnapshotAndScheduleSync();
}

// False means that a fold was deleted instead, and deleteEntireFold has then already recorded and
// announced the edit, so the caller returns at once. After true, the caller still has to schedule
// the sync and notify.
bool ScrivelController::removeSelection(const TextSelection& before)
{
    m_document.flushBuffer();
    if (tryDeleteFoldedRangeFromSelection(before, before))
        return false;
    const ScalarOffset documentEnd = m_document.end();
    const ScalarOffset start = std::clamp(before.start(), ScalarOffset(0), documentEnd);
    const ScalarOffset end = std::clamp(before.end(), start, documentEnd);
    const QString removed = m_document.remove(start, end);
    const TextSelection after = TextSelection::collapsed(start);
    m_view.storeSelection(after);
    m_document.recordDeletion(start, removed, before, after);
    return true;
}

// The character at the offset must be a line break, as the undo record is written with "\n"
// without reading the text. The removal goes to the document directly, not through the typing
// buffer.
void ScrivelController::removeLineBreakAt(ScalarOffset at, const TextSelection& before, const TextSelection& after)
{
    m_document.remove(at, at + 1);
    m_view.storeSelection(after);
    m_document.recordDeletion(at, QStringLiteral("\n"), before, after);
}

void ScrivelController::backspace()
{
    if (m_document.readOnly() || m_document.undoApplying())
        return;
    const TextSelection before = m_view.selection();
    if (!before.isCollapsed()) {
        if (!removeSelection(before))
            return;
        m_lastEditWasDeletion = true;
    } else {
        // A caret beyond the end counts as standing at the end.
        const ScalarOffset caret = std::min(before.extentOffset, m_document.end());
        if (caret <= ScalarOffset(0))
            return;
        const ScalarOffset at = caret - 1;
        const TextSelection after = TextSelection::collapsed(at);
        if (m_document.characterAt(at) == "\n") {
            removeLineBreakAt(at, before, after);
            m_lastEditWasDeletion = true;
        } else {
            // Read before the buffer is opened and changed, so that the comparison in
            // trackAutoClosedQuotes sees the version the pairs were stored for.
            const qint64 versionBefore = m_document.version();
            if (!m_document.openBufferForDeletion(at))
                return;
            const QString removed = m_document.removeFromBuffer(at, at + 1);
            // With content from 11 and a closer at 13, deleting the character at 12 moves the
            // closer back to 12, and the pair stays tracked.
            trackAutoClosedQuotes(versionBefore, at, at + 1, 0);
            m_pending.range = TextRange::collapsed(at);
            finishBufferedDeletion(at, removed, before, after);
            m_language.noteUserEdit();
            notifyListeners();
            // finishBufferedDeletion has already scheduled the sync, so this path must not run
            // into the shared ending below.
            return;
        }
    }
    invalidateImeSnapshotAndScheduleSync();
    m_language.noteUserEdit();
    notifyListeners();
}

void ScrivelController::deleteForward()
{
    if (m_document.readOnly() || m_document.undoApplying())
        return;
    const TextSelection before = m_view.selection();
    if (!before.isCollapsed()) {
        if (!removeSelection(before))
            return;
        invalidateImeSnapshotAndScheduleSync();
    } else {
        const ScalarOffset caret = before.extentOffset;
        // Tested before the end of the text, so a folded line is deleted with its block wherever
        // on it the caret stands, even at the document's end.
        if (tryDeleteFoldedRangeAtCaretLine(std::min(caret, m_document.end()), before))
            return;
        if (caret >= m_document.end())
            return;
        if (m_document.characterAt(caret) == "\n") {
            // The caret stays where it is when the text behind it goes, so the selection after the
            // deletion is the one before it.
            removeLineBreakAt(caret, before, before);
            invalidateImeSnapshotAndScheduleSync();
        } else {
            // Asked before the buffer is opened, since opening it at the caret can change the
            // answer.
            const bool alreadyBuffered = m_document.bufferHolds(caret);
            if (!m_document.openBufferForDeletion(caret))
                return;
            const QString removed = m_document.removeFromBuffer(caret, caret + 1);
            if (alreadyBuffered)
                m_pending.range = TextRange::collapsed(caret);
            finishBufferedDeletion(caret, removed, before, before);
        }
    }
    m_language.noteUserEdit();
    notifyListeners();
}

// --- Commands for several carets ---

void ScrivelController::editAtAllCursors(MultiCaretEdit kind, const QString& text)
{
    if (m_document.readOnly() || !m_view.hasMultiCursors())
        return;
    m_document.flushBuffer();
    const TextSelection before = m_view.selection();
    const QList<MultiCursor> caretsBefore = m_view.multiCursors();

    const ScalarOffset documentEnd = m_document.end();
    const qint64 lines = m_document.lineCount();
    const ScalarOffset primary = std::clamp(before.extentOffset, ScalarOffset(0), documentEnd);
    QList<ScalarOffset> offsets{primary};
    for (const MultiCursor& cursor : caretsBefore) {
        const qint64 line = std::clamp<qint64>(cursor.line, 0, lines - 1);
        const qint64 column =
            std::clamp<qint64>(cursor.character, 0, ScalarOffsets::scalarLength(m_document.getLineText(line)));
        offsets.append(std::clamp(m_document.getLineStartOffset(line) + column, ScalarOffset(0), documentEnd));
    }
    // Sorting allows the edits to run from the back and the new positions to be counted by index.
    // Dropping duplicates keeps two carets at one place from editing there twice.
    std::sort(offsets.begin(), offsets.end());
    offsets.erase(std::unique(offsets.begin(), offsets.end()), offsets.end());

    std::optional<CompoundOperationHandle> group = m_document.beginCompoundOperation();
    const qint64 textLength = ScalarOffsets::scalarLength(text);
    // Working from the last caret to the first leaves the offsets still to come unchanged by the
    // edits already made.
    for (qsizetype i = offsets.size() - 1; i >= 0; --i) {
        const ScalarOffset at = offsets.at(i);
        switch (kind) {
        case MultiCaretEdit::insert:
            m_document.insert(at, text);
            m_document.recordInsertion(at, text, before, TextSelection::collapsed(at + textLength));
            break;
        case MultiCaretEdit::backspace:
            // A caret at the start of the text has nothing in front of it to delete.
            if (at >= ScalarOffset(1)) {
                const QString removed = m_document.remove(at - 1, at);
                m_document.recordDeletion(at - 1, removed, before, TextSelection::collapsed(at - 1));
            }
            break;
        case MultiCaretEdit::forwardDelete:
            // The end is asked for again on each pass because every deletion moves it.
            if (at < m_document.end()) {
                const QString removed = m_document.remove(at, at + 1);
                m_document.recordDeletion(at, removed, before, TextSelection::collapsed(at));
            }
            break;
        }
    }
    if (group)
        group->end();

    // Gives a caret's place after all the edits. Inserting "ab" at 2 and 5 gives 2 + 2 = 4 and 5 +
    // 4 = 9. Backspace at 0, 3 and 7 gives 0, 2 and 5, since the caret at 0 removes nothing.
    // Forward delete at 2 and 5 gives 2 and 4, each caret moving by the deletions before it.
    auto moved = [&](qsizetype index) {
        const ScalarOffset at = offsets.at(index);
        switch (kind) {
        case MultiCaretEdit::insert:
            return at + (index + 1) * textLength;
        case MultiCaretEdit::backspace:
            return at
                - qint64(std::count_if(offsets.cbegin(), offsets.cend(),
                    [&](ScalarOffset o) { return o >= ScalarOffset(1) && o <= at; }));
        case MultiCaretEdit::forwardDelete:
            return at - index;
        }
        return at;
    };
    const ScalarOffset newEnd = m_document.end();
    const ScalarOffset newPrimary = std::clamp(moved(offsets.indexOf(primary)), ScalarOffset(0), newEnd);
    m_view.storeSelection(TextSelection::collapsed(newPrimary));
    QList<MultiCursor> caretsAfter;
    for (qsizetype i = 0; i < offsets.size(); ++i) {
        // A secondary caret at the start of the text is dropped after a backspace; the primary one
        // is kept there.
        if (kind == MultiCaretEdit::backspace && offsets.at(i) == ScalarOffset(0) && offsets.at(i) != primary)
            continue;
        const ScalarOffset at = std::clamp(moved(i), ScalarOffset(0), newEnd);
        // Carets can meet: backspace at 3 and 4 brings both to 2. The primary caret is held in the
        // selection, so one that lands on it must not be listed as well.
        if (at == newPrimary)
            continue;
        const qint64 line = m_document.getLineAtOffset(at);
        const MultiCursor cursor{at - m_document.getLineStartOffset(line), line};
        if (!caretsAfter.contains(cursor))
            caretsAfter.append(cursor);
    }
    m_view.setMultiCursors(caretsAfter);
    // The carets are attached to the compound operation just finished, which is why the group has
    // to be ended before this.
    m_document.patchLastCompoundMultiCursors(caretsAfter, caretsBefore);
    if (kind == MultiCaretEdit::forwardDelete) {
        m_projectionDirty = true;
        m_lastEditWasDeletion = true;
    }
    // Edits all over: the whole text counts as changed.
    m_pending.range = TextRange{ScalarOffset(0), newEnd};
    scheduleSyncToConnection();
    m_language.noteUserEdit();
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
    // The buffer is flushed first, so that the offsets and the text read through them include what
    // was typed last.
    m_document.flushBuffer();
    const TextSelection widened = m_document.selectionExpandedForFoldedHeader(m_view.selection());
    const ScalarOffset documentEnd = m_document.end();
    const ScalarOffset start = std::clamp(widened.start(), ScalarOffset(0), documentEnd);
    const ScalarOffset end = std::clamp(widened.end(), start, documentEnd);
    // An empty range gives no value, so copy and cut leave the clipboard as it was.
    if (start == end)
        return std::nullopt;
    return TextRange{start, end};
}

void ScrivelController::copy()
{
    if (const std::optional<TextRange> range = clipboardRange())
        QGuiApplication::clipboard()->setText(m_document.substring(range->start, range->end));
}

void ScrivelController::cut()
{
    if (m_document.readOnly())
        return;
    const std::optional<TextRange> range = clipboardRange();
    if (!range)
        return;
    // The clipboard takes the text before replaceRange removes it.
    QGuiApplication::clipboard()->setText(m_document.substring(range->start, range->end));
    // The widened range is the whole fold, which replaceRange no longer sees as
    // a header line: the fold leaves the bookkeeping here, or it would go on
    // hiding the lines that move up into its place.
    const TextSelection selection = this->selection();
    if (const FoldRangePtr fold = m_document.foldedRangeForOffsets(selection.start(), selection.end()))
        m_document.removeFold(fold);
    replaceRange(range->start, range->end, QString());
}

void ScrivelController::paste()
{
    if (m_document.readOnly())
        return;
    const QString text = QGuiApplication::clipboard()->text();
    // A clipboard without text, one that holds just an image for example, must not delete the
    // selection.
    if (text.isEmpty())
        return;
    const TextSelection selection = this->selection();
    replaceRange(selection.start(), selection.end(), text);
}

// --- Folded ranges: deleting a folded header line takes the hidden block ---

bool ScrivelController::tryDeleteFoldedRangeAtCaretLine(ScalarOffset offset, TextSelection selectionBefore)
{
    // Matches a fold that starts on the caret's line, not one that merely contains it. True tells
    // deleteForward that the whole edit is done.
    const FoldRangePtr range
        = ScrivelFoldEditHelper::foldedRangeStartingAt(m_document.foldings(), m_document.getLineAtOffset(offset));
    if (!range)
        return false;
    m_document.flushBuffer();
    deleteEntireFold(range, selectionBefore);
    return true;
}

bool ScrivelController::tryDeleteFoldedRangeFromSelection(
    const TextSelection& selection, TextSelection selectionBefore)
{
    // Unlike the caret variant, this goes by the two ends of the selection. removeSelection calls
    // it first and does its plain removal when the answer is false.
    const FoldRangePtr range = m_document.foldedRangeForOffsets(selection.start(), selection.end());
    if (!range)
        return false;
    deleteEntireFold(range, selectionBefore);
    return true;
}

// Removes the fold's first line together with the hidden ones and leaves the caret where that line
// began. It records, schedules and announces the edit itself, so callers must not do so again.
void ScrivelController::deleteEntireFold(const FoldRangePtr& range, TextSelection selectionBefore)
{
    m_document.flushBuffer();
    const ScalarOffset start
        = m_document.getLineStartOffset(std::clamp<qint64>(range->startLine, 0, m_document.lineCount() - 1));
    // The end is worked out while the fold and its lines are still in place; after the removal its
    // line numbers would point at other text.
    const ScalarOffset end = m_document.exclusiveFoldEndOffset(*range);
    const QString removed = m_document.remove(start, end);
    const TextSelection after = TextSelection::collapsed(start);
    m_view.storeSelection(after);
    m_pending.linesChanged = true;
    m_document.removeFold(range);
    m_document.recordDeletion(start, removed, selectionBefore, after);
    m_lastEditWasDeletion = true;
    invalidateImeSnapshotAndScheduleSync();
    m_language.noteUserEdit();
    notifyListeners();
}
