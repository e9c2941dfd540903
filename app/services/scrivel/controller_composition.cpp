// Input-method composition: while an input method composes marked text, the
// document holds only what the platform has committed; the platform's value is
// modelled in a mirror, the composing text is shown as an overlay at the
// composition's offset, and every edit of one composition undoes as one step.

#include "services/scrivel/controller.h"
#include "services/scrivel/scalar_offsets.h"

#include <algorithm>

namespace {

// Drops both the ASCII apostrophe and U+2019, so that finishImeMirrorUpdate can count letters
// apart from separators.
QString withoutApostrophes(QString text)
{
    text.remove(u'\'');
    text.remove(QChar(0x2019));
    return text;
}

} // namespace

void ScrivelController::processComposition(const QList<TextInputDelta>& deltas, const TextInputValue* value)
{
    m_applyingPlatformUpdate = true;
    // Looked up just when a composition starts: while one runs, finishImeMirrorUpdate keeps the
    // view's selection collapsed at the composition's offset, so there is nothing to replace.
    const std::optional<TextSelection> replaced
        = m_view.composition() ? std::nullopt : selectionToReplaceForComposition();
    seedImeMirrorIfIdle();

    // The replaced selection's place in the mirror (UTF-16) and its text.
    qint64 capturedAt = 0;
    QString capturedText;
    if (replaced) {
        // With a mirror that begins at document offset 100, a selection from 104 to 107 lies at 4
        // to 7 in it. A selection that reaches outside the mirror leaves capturedText empty, and
        // applyLingeringSelectionDeletion then does nothing.
        const qint64 start = replaced->start() - m_mirrorBaseOffset;
        const qint64 end = replaced->end() - m_mirrorBaseOffset;
        if (start >= 0 && end <= ScalarOffsets::scalarLength(m_committedText)) {
            capturedAt = ScalarOffsets::scalarToUtf16Offset(m_committedText, start);
            capturedText = m_committedText.mid(
                capturedAt, ScalarOffsets::scalarToUtf16Offset(m_committedText, end) - capturedAt);
        }
    }

    const bool composes = value ? isActiveComposing(value->composing)
                                : std::any_of(deltas.begin(), deltas.end(), [](const TextInputDelta& delta) {
                                      return isActiveComposing(delta.composing);
                                  });
    // The group has to be open before the first reconcile, or that edit would become an undo step
    // of its own.
    beginImeCompositionUndoGroup(composes);

    // A reconcile that removed as much as the captured text means the
    // platform replaced the selection itself: deleting the captured text
    // again would take whatever follows it when that repeats the selection.
    const auto reconcile = [&](const TextInputValue& next) {
        // With "ab" captured from "xaby", a platform text "xky" composing "k" reconciles to "xy":
        // the committed text shrinks by 2 and the capture is dropped. With "xabky" it stays
        // "xaby", and "ab" is left for the deletion below.
        const qint64 before = m_committedText.size();
        reconcileCommittedToDocument(next);
        if (!capturedText.isEmpty() && before - m_committedText.size() >= capturedText.size())
            capturedText.clear();
    };
    TextInputValue current = m_mirror;
    if (value) {
        current = *value;
        reconcile(current);
    } else {
        for (const TextInputDelta& delta : deltas) {
            current = delta.applyTo(current);
            reconcile(current);
        }
    }
    // This comes before finishImeMirrorUpdate, which places the overlay by the committed text and
    // the lingering deletion as they stand after this call.
    applyLingeringSelectionDeletion(Utf16Offset(capturedAt), capturedText);
    finishImeMirrorUpdate(current);

    m_applyingPlatformUpdate = false;
    if (!m_view.composition())
        syncToConnection();
    notifyListeners();
}

// A selection that is still open wins. Otherwise the remembered one counts while the caret lies
// within it, ends included: with 4 to 7 remembered, a caret at 7 returns it and a caret at 8
// returns nothing.
std::optional<TextSelection> ScrivelController::selectionToReplaceForComposition() const
{
    const TextSelection current = m_view.selection();
    if (!current.isCollapsed())
        return current;
    if (m_preCompositionSelection && !m_preCompositionSelection->isCollapsed()
        && m_preCompositionSelection->start() <= current.extentOffset
        && current.extentOffset <= m_preCompositionSelection->end())
        return m_preCompositionSelection;
    return std::nullopt;
}

// The mirror has to survive from update to update while a composition runs, so it is refilled only
// when none does. Mirror and committed text start out equal; later they differ by the composing
// run and the lingering deletion.
void ScrivelController::seedImeMirrorIfIdle()
{
    if (m_view.composition())
        return;
    m_document.flushBuffer();
    const TextInputValue value = currentTextEditingValue();
    m_mirror = {value.text, value.selection, Utf16Range::none()};
    m_committedText = value.text;
    m_mirrorBaseOffset = m_projectionStart;
    clearLingeringDeletion();
    m_compositionDisplayText.clear();
    m_lastComposingText.clear();
}

// The platform's text without its composing run and without the lingering deletion is what the
// document should hold. Its difference from m_committedText goes in as a single replacement.
void ScrivelController::reconcileCommittedToDocument(const TextInputValue& value)
{
    QString candidate = value.text;
    if (isActiveComposing(value.composing)) {
        // The composing run goes first, because m_lingeringDeletionStart counts in text that does
        // not contain it.
        const Utf16Range composing = orderedRange(value.composing, candidate.size());
        candidate.remove(composing.start.value(), composing.end - composing.start);
    }
    // The platform may still hold the selection already taken out of the document. While that text
    // stands at its place it is skipped, or it would be inserted again; once something else stands
    // there, the record no longer applies and is cleared.
    if (m_lingeringDeletionStart >= 0 && m_lingeringDeletionLength > 0) {
        if (candidate.size() < m_lingeringDeletionStart + m_lingeringDeletionLength
            || candidate.mid(m_lingeringDeletionStart, m_lingeringDeletionLength) != m_lingeringDeletionText)
            clearLingeringDeletion();
        else
            candidate.remove(m_lingeringDeletionStart, m_lingeringDeletionLength);
    }
    if (candidate == m_committedText)
        return;
    // Committed "foo bar" and candidate "foox bar" share 3 leading and 4 trailing units, so start
    // and end are both base + 3 and "x" is inserted. The offsets are measured in the old committed
    // text, which is why it is reassigned last.
    const auto [i, j] = commonPrefixAndSuffix(m_committedText, candidate);
    const ScalarOffset start = m_mirrorBaseOffset + ScalarOffsets::utf16ToScalarOffset(m_committedText, i);
    const ScalarOffset end = m_mirrorBaseOffset + ScalarOffsets::utf16ToScalarOffset(m_committedText, m_committedText.size() - j);
    replaceRange(start, end, candidate.mid(i, candidate.size() - j - i));
    m_committedText = candidate;
}

// Handles a platform that kept the replaced selection in its own value: the text leaves the
// document and the committed text, and is recorded so that later reconciles skip it. If it no
// longer stands at the position, nothing happens.
void ScrivelController::applyLingeringSelectionDeletion(Utf16Offset at, const QString& text)
{
    const qint64 position = at.value();
    if (text.isEmpty() || m_committedText.size() < position + text.size() || m_committedText.mid(position, text.size()) != text)
        return;
    const ScalarOffset start = m_mirrorBaseOffset + ScalarOffsets::utf16ToScalarOffset(m_committedText, position);
    replaceRange(start, start + ScalarOffsets::scalarLength(text), QString());
    m_committedText.remove(position, text.size());
    m_lingeringDeletionStart = position;
    m_lingeringDeletionLength = text.size();
    m_lingeringDeletionText = text;
}

void ScrivelController::finishImeMirrorUpdate(const TextInputValue& value)
{
    // updateCompositionOverlayFromMirror reads the mirror, so the new value has to be stored
    // first.
    m_mirror = value;
    if (isActiveComposing(value.composing)) {
        const Utf16Range range = orderedRange(value.composing, value.text.size());
        const QString composing = value.text.mid(range.start.value(), range.end - range.start);
        // The display text follows the typed letters; apostrophe separators
        // the platform adds or removes are tracked one at a time.
        const qint64 oldLength = withoutApostrophes(m_lastComposingText).size();
        const QString stripped = withoutApostrophes(composing);
        // A change in the letter count outranks one in the separators: from "xi" to "xi'a", 3
        // letters against 2 append "a", and the display reads "xia" without the platform's
        // apostrophe.
        if (stripped.size() > oldLength) {
            m_compositionDisplayText += stripped.mid(oldLength);
        } else if (stripped.size() < oldLength) {
            const qint64 fewer = oldLength - stripped.size();
            if (m_compositionDisplayText.size() < fewer)
                m_compositionDisplayText.clear();
            else
                m_compositionDisplayText.chop(fewer);
        } else if (composing.size() > m_lastComposingText.size()) {
            m_compositionDisplayText += u'\'';
        } else if (composing.size() < m_lastComposingText.size()) {
            if (m_compositionDisplayText.endsWith(u'\'') || m_compositionDisplayText.endsWith(QChar(0x2019)))
                m_compositionDisplayText.chop(1);
        }
        m_lastComposingText = composing;
        updateCompositionOverlayFromMirror();
        // The overlay must have been set by the call above, since its offset is read here as the
        // caret.
        m_view.storeSelection(TextSelection::collapsed(m_view.composition()->offset));
    } else {
        m_view.setComposition(std::nullopt);
        m_preCompositionSelection.reset();
        clearLingeringDeletion();
        m_compositionDisplayText.clear();
        m_lastComposingText.clear();
        // The composition has to be cleared before this call, which leaves the group open while
        // one is set.
        endImeCompositionUndoGroupIfIdle();
        m_projectionDirty = true;
        // Turns a UTF-16 offset of the platform's value into a scalar offset of the document. A
        // negative offset counts as 0.
        const auto toDocument = [this, &value](Utf16Offset utf16) {
            const ScalarOffset inValue = ScalarOffsets::toScalar(value.text, std::max(utf16, Utf16Offset(0)));
            return std::clamp(m_mirrorBaseOffset + inValue.value(), ScalarOffset(0), m_document.end());
        };
        m_view.storeSelection({toDocument(value.selection.baseOffset), toDocument(value.selection.extentOffset)});
    }
    m_view.announceComposition();
    maybeAcquireFocusForInput();
}

void ScrivelController::updateCompositionOverlayFromMirror()
{
    const auto [start, end] = orderedRange(m_mirror.composing, m_mirror.text.size());
    const QString composing = m_mirror.text.mid(start.value(), end - start);
    qint64 position = start.value();
    // When the mirror "xabk" composes "k" at 3 and "ab" was deleted at 1, the committed text is
    // just "x"; the position drops by 2 to 1, its end.
    if (m_lingeringDeletionStart >= 0 && m_lingeringDeletionLength > 0
        && position >= m_lingeringDeletionStart + m_lingeringDeletionLength)
        position -= m_lingeringDeletionLength;
    const ScalarOffset offset = std::clamp(
        m_mirrorBaseOffset + ScalarOffsets::utf16ToScalarOffset(m_committedText, position), ScalarOffset(0), m_document.end());
    const int caret = int(std::clamp<qint64>(m_mirror.selection.extentOffset - start, 0, composing.size()));
    m_view.setComposition(ImeComposition{
        offset, composing, caret, m_compositionDisplayText.isEmpty() ? composing : m_compositionDisplayText});
}

void ScrivelController::commitCompositionInPlace()
{
    if (!m_view.composition())
        return;
    const ImeComposition committed = *m_view.composition();
    // Cleared before the insertion, so that listeners notified by replaceRange do not find the
    // overlay next to the same text in the document.
    m_view.setComposition(std::nullopt);
    if (!committed.displayText.isEmpty()) {
        const bool applying = m_applyingPlatformUpdate;
        // With the flag set, replaceRangeQuietly leaves m_documentComposing as it is. The former
        // value is put back afterwards, as the flag may already have been set on entry.
        m_applyingPlatformUpdate = true;
        replaceRange(committed.offset, committed.offset, committed.displayText);
        m_applyingPlatformUpdate = applying;
    }
    // Ended after the insertion, so that the committed text belongs to the composition's undo
    // step.
    endImeCompositionUndoGroupIfIdle();
    m_mirror = TextInputValue{};
    m_committedText.clear();
    m_preCompositionSelection.reset();
    clearLingeringDeletion();
    m_compositionDisplayText.clear();
    m_lastComposingText.clear();
    m_view.announceComposition();
}

void ScrivelController::commitCompositionAndRemapSelection(TextSelection& selection)
{
    // Both values are read before the commit clears the composition. With 5 scalars inserted at
    // offset 10, a selection end at 12 moves to 17, while one at exactly 10 stays in front of the
    // text.
    const ScalarOffset offset = m_view.composition() ? m_view.composition()->offset : ScalarOffset(-1);
    const qint64 inserted = m_view.composition() ? ScalarOffsets::scalarLength(m_view.composition()->displayText) : 0;
    commitCompositionInPlace();
    if (inserted > 0 && offset >= ScalarOffset(0)) {
        if (selection.baseOffset > offset)
            selection.baseOffset += inserted;
        if (selection.extentOffset > offset)
            selection.extentOffset += inserted;
    }
}

void ScrivelController::beginImeCompositionUndoGroup(bool hasComposingRange)
{
    // One group spans all updates of a composition, as a later call finds it open and keeps it.
    // Without an undo controller the edits go ungrouped.
    if (hasComposingRange && !m_compositionUndoGroup && m_document.undoController())
        m_compositionUndoGroup = m_document.undoController()->beginCompoundOperation();
}

void ScrivelController::endImeCompositionUndoGroupIfIdle()
{
    if (m_compositionUndoGroup && !m_view.composition()) {
        m_compositionUndoGroup->end();
        m_compositionUndoGroup.reset();
    }
}
