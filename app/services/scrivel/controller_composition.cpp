// Input-method composition: while an input method composes marked text, the
// document holds only what the platform has committed; the platform's value is
// modelled in a mirror, the composing text is shown as an overlay at the
// composition's offset, and every edit of one composition undoes as one step.

#include "services/scrivel/controller.h"
#include "services/scrivel/scalar_offsets.h"

#include <algorithm>

namespace {

QString withoutApostrophes(QString text)
{
    text.remove(u'\'');
    text.remove(QChar(0x2019));
    return text;
}

} // namespace

void ScrivelController::processComposition(const QList<TextInputDelta>& deltas, const TextInputValue* value)
{
    applyingPlatformUpdate = true;
    const std::optional<TextSelection> replaced
        = composition ? std::nullopt : selectionToReplaceForComposition();
    seedImeMirrorIfIdle();

    // The replaced selection's place in the mirror (UTF-16) and its text.
    qint64 capturedAt = 0;
    QString capturedText;
    if (replaced) {
        const qint64 start = replaced->start() - mirrorBaseOffset;
        const qint64 end = replaced->end() - mirrorBaseOffset;
        if (start >= 0 && end <= ScalarOffsets::scalarLength(committedText)) {
            capturedAt = ScalarOffsets::scalarToUtf16Offset(committedText, start);
            capturedText = committedText.mid(
                capturedAt, ScalarOffsets::scalarToUtf16Offset(committedText, end) - capturedAt);
        }
    }

    const bool composes = value ? isActiveComposing(value->composing)
                                : std::any_of(deltas.begin(), deltas.end(), [](const TextInputDelta& delta) {
                                      return isActiveComposing(delta.composing);
                                  });
    beginImeCompositionUndoGroup(composes);

    // A reconcile that removed as much as the captured text means the
    // platform replaced the selection itself: deleting the captured text
    // again would take whatever follows it when that repeats the selection.
    const auto reconcile = [&](const TextInputValue& next) {
        const qint64 before = committedText.size();
        reconcileCommittedToDocument(next);
        if (!capturedText.isEmpty() && before - committedText.size() >= capturedText.size())
            capturedText.clear();
    };
    TextInputValue current = mirror;
    if (value) {
        current = *value;
        reconcile(current);
    } else {
        for (const TextInputDelta& delta : deltas) {
            current = delta.applyTo(current);
            reconcile(current);
        }
    }
    applyLingeringSelectionDeletion(capturedAt, capturedText);
    finishImeMirrorUpdate(current);

    applyingPlatformUpdate = false;
    if (!composition)
        syncToConnection();
    notifyListeners();
}

std::optional<TextSelection> ScrivelController::selectionToReplaceForComposition() const
{
    const TextSelection current = selection();
    if (!current.isCollapsed())
        return current;
    if (preCompositionSelection && !preCompositionSelection->isCollapsed()
        && preCompositionSelection->start() <= current.extentOffset
        && current.extentOffset <= preCompositionSelection->end())
        return preCompositionSelection;
    return std::nullopt;
}

void ScrivelController::seedImeMirrorIfIdle()
{
    if (composition)
        return;
    flushBuffer();
    const TextInputValue value = currentTextEditingValue();
    mirror = {value.text, value.selection, TextRange::collapsed(-1)};
    committedText = value.text;
    mirrorBaseOffset = projectionStart;
    clearLingeringDeletion();
    compositionDisplayText.clear();
    lastComposingText.clear();
}

void ScrivelController::reconcileCommittedToDocument(const TextInputValue& value)
{
    QString candidate = value.text;
    if (isActiveComposing(value.composing)) {
        const TextRange composing = orderedRange(value.composing, candidate.size());
        candidate.remove(composing.start, composing.end - composing.start);
    }
    if (lingeringDeletionStart >= 0 && lingeringDeletionLength > 0) {
        if (candidate.size() < lingeringDeletionStart + lingeringDeletionLength
            || candidate.mid(lingeringDeletionStart, lingeringDeletionLength) != lingeringDeletionText)
            clearLingeringDeletion();
        else
            candidate.remove(lingeringDeletionStart, lingeringDeletionLength);
    }
    if (candidate == committedText)
        return;
    const auto [i, j] = commonPrefixAndSuffix(committedText, candidate);
    const qint64 start = mirrorBaseOffset + ScalarOffsets::utf16ToScalarOffset(committedText, i);
    const qint64 end = mirrorBaseOffset + ScalarOffsets::utf16ToScalarOffset(committedText, committedText.size() - j);
    replaceRange(start, end, candidate.mid(i, candidate.size() - j - i));
    committedText = candidate;
}

void ScrivelController::applyLingeringSelectionDeletion(qint64 position, const QString& text)
{
    if (text.isEmpty() || committedText.size() < position + text.size() || committedText.mid(position, text.size()) != text)
        return;
    const qint64 start = mirrorBaseOffset + ScalarOffsets::utf16ToScalarOffset(committedText, position);
    replaceRange(start, start + ScalarOffsets::scalarLength(text), QString());
    committedText.remove(position, text.size());
    lingeringDeletionStart = position;
    lingeringDeletionLength = text.size();
    lingeringDeletionText = text;
}

void ScrivelController::finishImeMirrorUpdate(const TextInputValue& value)
{
    mirror = value;
    if (isActiveComposing(value.composing)) {
        const TextRange range = orderedRange(value.composing, value.text.size());
        const QString composing = value.text.mid(range.start, range.end - range.start);
        // The display text follows the typed letters; apostrophe separators
        // the platform adds or removes are tracked one at a time.
        const qint64 oldLength = withoutApostrophes(lastComposingText).size();
        const QString stripped = withoutApostrophes(composing);
        if (stripped.size() > oldLength) {
            compositionDisplayText += stripped.mid(oldLength);
        } else if (stripped.size() < oldLength) {
            const qint64 fewer = oldLength - stripped.size();
            if (compositionDisplayText.size() < fewer)
                compositionDisplayText.clear();
            else
                compositionDisplayText.chop(fewer);
        } else if (composing.size() > lastComposingText.size()) {
            compositionDisplayText += u'\'';
        } else if (composing.size() < lastComposingText.size()) {
            if (compositionDisplayText.endsWith(u'\'') || compositionDisplayText.endsWith(QChar(0x2019)))
                compositionDisplayText.chop(1);
        }
        lastComposingText = composing;
        updateCompositionOverlayFromMirror();
        storeSelection(TextSelection::collapsed(composition->offset));
    } else {
        composition.reset();
        preCompositionSelection.reset();
        clearLingeringDeletion();
        compositionDisplayText.clear();
        lastComposingText.clear();
        endImeCompositionUndoGroupIfIdle();
        projectionDirty = true;
        const auto toDocument = [this, &value](qint64 utf16) {
            return std::clamp<qint64>(
                mirrorBaseOffset + ScalarOffsets::utf16ToScalarOffset(value.text, std::max<qint64>(utf16, 0)), 0,
                length());
        };
        storeSelection({toDocument(value.selection.baseOffset), toDocument(value.selection.extentOffset)});
    }
    compositionChanged = true;
    maybeAcquireFocusForInput();
}

void ScrivelController::updateCompositionOverlayFromMirror()
{
    const auto [start, end] = orderedRange(mirror.composing, mirror.text.size());
    const QString composing = mirror.text.mid(start, end - start);
    qint64 position = start;
    if (lingeringDeletionStart >= 0 && lingeringDeletionLength > 0
        && start >= lingeringDeletionStart + lingeringDeletionLength)
        position -= lingeringDeletionLength;
    const qint64 offset = std::clamp<qint64>(
        mirrorBaseOffset + ScalarOffsets::utf16ToScalarOffset(committedText, position), 0, length());
    const int caret = int(std::clamp<qint64>(mirror.selection.extentOffset - start, 0, composing.size()));
    composition = ImeComposition{
        offset, composing, caret, compositionDisplayText.isEmpty() ? composing : compositionDisplayText};
}

void ScrivelController::commitCompositionInPlace()
{
    if (!composition)
        return;
    const ImeComposition committed = *composition;
    composition.reset();
    if (!committed.displayText.isEmpty()) {
        const bool applying = applyingPlatformUpdate;
        applyingPlatformUpdate = true;
        replaceRange(committed.offset, committed.offset, committed.displayText);
        applyingPlatformUpdate = applying;
    }
    endImeCompositionUndoGroupIfIdle();
    mirror = TextInputValue{};
    committedText.clear();
    preCompositionSelection.reset();
    clearLingeringDeletion();
    compositionDisplayText.clear();
    lastComposingText.clear();
    compositionChanged = true;
}

void ScrivelController::commitCompositionAndRemapSelection(TextSelection& selection)
{
    const qint64 offset = composition ? composition->offset : -1;
    const qint64 inserted = composition ? ScalarOffsets::scalarLength(composition->displayText) : 0;
    commitCompositionInPlace();
    if (inserted > 0 && offset >= 0) {
        if (selection.baseOffset > offset)
            selection.baseOffset += inserted;
        if (selection.extentOffset > offset)
            selection.extentOffset += inserted;
    }
}

void ScrivelController::beginImeCompositionUndoGroup(bool hasComposingRange)
{
    if (hasComposingRange && !compositionUndoGroup && undoController)
        compositionUndoGroup = undoController->beginCompoundOperation();
}

void ScrivelController::endImeCompositionUndoGroupIfIdle()
{
    if (compositionUndoGroup && !composition) {
        compositionUndoGroup->end();
        compositionUndoGroup.reset();
    }
}
