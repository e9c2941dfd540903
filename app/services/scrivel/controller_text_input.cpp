// The controller's side of the platform text input: the projection (the
// window of the document the platform sees), the platform's reports turned
// into document edits, and the syncs back, sent only when the platform's value
// has diverged from the document.

#include "services/scrivel/controller.h"
#include "services/scrivel/scalar_offsets.h"
#include "infra/clock/app_clock.h"

#include <algorithm>

namespace {

// Decides from the first UTF-16 unit alone, so the rest of the text has no say: "a+" and "9" pass,
// while "+a" and "é" do not. Empty text is rejected first because front() needs a character.
bool startsIdentifier(const QString& text)
{
    if (text.isEmpty())
        return false;
    const char16_t c = text.front().unicode();
    const bool asciiWord = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9');
    return asciiWord || c == u'_' || (c >= 0x0590 && c <= 0x06FF) || (c >= 0x08A0 && c <= 0x08FF);
}

} // namespace

// Accepts ends in either order or outside the text. With size 5, {7, 2} becomes {2, 5} and {-1,
// -1} becomes {0, 0}, so callers can slice with the result directly.
Utf16Range orderedRange(Utf16Range range, qint64 size)
{
    const auto clamped = [size](Utf16Offset offset) { return Utf16Offset(std::clamp<qint64>(offset.value(), 0, size)); };
    return {clamped(std::min(range.start, range.end)), clamped(std::max(range.start, range.end))};
}

// Returns two lengths in UTF-16 units that do not overlap in either string.
std::pair<qint64, qint64> commonPrefixAndSuffix(const QString& a, const QString& b)
{
    const qint64 limit = std::min(a.size(), b.size());
    qint64 prefix = 0;
    while (prefix < limit && a.at(prefix) == b.at(prefix))
        ++prefix;
    // Two different emoji can share their first surrogate. Stepping back keeps a pair whole, so
    // the edit does not start in the middle of a character.
    while (prefix > 0 && a.at(prefix - 1).isHighSurrogate())
        --prefix;
    qint64 suffix = 0;
    // The suffix may use just what the prefix left over. For "aaa" and "aa" the prefix takes 2 of
    // the limit of 2, the suffix stays 0, and the difference is one deleted "a" rather than a
    // negative length.
    while (suffix < limit - prefix && a.at(a.size() - 1 - suffix) == b.at(b.size() - 1 - suffix))
        ++suffix;
    while (suffix > 0 && a.at(a.size() - suffix).isLowSurrogate())
        --suffix;
    return {prefix, suffix};
}

// Finds the edit between two values, with low and high as hints where text repeats. From "aaa" to
// "aaaa" with both hints at 1, the prefix stops at 1, the suffix takes 2, and the result is "a"
// inserted at 1. Without the low bound the prefix would run to 3 and place it at the end.
TextInputDelta TextInputDelta::between(
    const TextInputValue& before, const TextInputValue& after, Utf16Offset low, Utf16Offset high)
{
    const qint64 oldSize = before.text.size();
    const qint64 newSize = after.text.size();
    qint64 start = 0;
    const qint64 prefixLimit = std::min({std::max<qint64>(low.value(), 0), oldSize, newSize});
    while (start < prefixLimit && before.text.at(start) == after.text.at(start))
        ++start;
    qint64 suffix = 0;
    // The suffix must not reach back past high, nor into the prefix of either text.
    const qint64 suffixLimit
        = std::min({oldSize - std::clamp<qint64>(high.value(), start, oldSize), oldSize - start, newSize - start});
    while (suffix < suffixLimit && before.text.at(oldSize - 1 - suffix) == after.text.at(newSize - 1 - suffix))
        ++suffix;
    TextInputDelta delta;
    delta.oldText = before.text;
    delta.range = {Utf16Offset(start), Utf16Offset(oldSize - suffix)};
    delta.text = after.text.mid(start, newSize - suffix - start);
    delta.selection = after.selection;
    delta.composing = after.composing;
    // An empty range with empty text means that the text is unchanged; selection and composing
    // range may still differ, and they travel in the delta in every case.
    if (delta.range.isEmpty())
        delta.kind = delta.text.isEmpty() ? Kind::selectionOnly : Kind::insertion;
    else
        delta.kind = delta.text.isEmpty() ? Kind::deletion : Kind::replacement;
    return delta;
}

// Clamps the range to the given text, so a delta made for a longer text still applies. Selection
// and composing range are taken over as they are, without clamping.
TextInputValue TextInputDelta::applyTo(const TextInputValue& value) const
{
    TextInputValue result = value;
    if (kind != Kind::selectionOnly) {
        const Utf16Range r = orderedRange(range, value.text.size());
        result.text = value.text.left(r.start.value()) + text + value.text.mid(r.end.value());
    }
    result.selection = selection;
    result.composing = composing;
    return result;
}

// Rebuilds the window if it is marked stale, otherwise keeps it. Code that changes the document or
// the selection has to set m_projectionDirty first, or the old window is served again. The
// selection and composing range stored here are scalar offsets relative to m_projectionStart, and
// -1 means no composing range.
void ScrivelController::ensureImeProjection()
{
    if (!m_projectionDirty)
        return;
    m_projectionDirty = false;
    const qint64 n = m_document.length();
    m_projectionComposing = TextRange::collapsed(ScalarOffset(-1));
    if (n == 0) {
        m_projectionText.clear();
        m_projectionStart = ScalarOffset(0);
        m_projectionSelection = TextSelection::collapsed(ScalarOffset(0));
        return;
    }
    // The window is worked out in plain scalar counts from the document's
    // start and kept as offsets.
    const TextSelection current = m_view.selection();
    const qint64 a = std::clamp<qint64>(current.start().value(), 0, n);
    const qint64 c = std::clamp<qint64>(current.end().value(), a, n);
    const qint64 e = std::clamp<qint64>(current.extentOffset.value(), 0, n);
    const qint64 lastLine = m_document.lineCount() - 1;
    const qint64 lineA = m_document.getLineAtOffset(ScalarOffset(a));
    const qint64 lineC = m_document.getLineAtOffset(ScalarOffset(c));
    const qint64 lineE = m_document.getLineAtOffset(ScalarOffset(e));
    const qint64 first = std::clamp<qint64>(std::min(lineA, lineE) - 2, 0, lastLine);
    const qint64 last = std::clamp<qint64>(std::max(lineE, lineC) + 2, 0, lastLine);
    QStringList lines;
    for (qint64 line = first; line <= last; ++line)
        lines.append(m_document.getLineText(line));
    QString text = lines.join(u'\n');
    qint64 start = m_document.getLineStartOffset(first).value();
    if (text.size() > projectionMaxLength) {
        // Long lines: a run of scalars around the selection instead.
        const qint64 half = projectionMaxLength / 2;
        // Centres the window on the extent. If projectionMaxLength were 1000, a caret at 5000
        // would give the window 4500 to 5500.
        start = std::max<qint64>(0, e - half);
        if (a < start)
            start = a;
        // Comes last, so when a selection is too long for the window, the text around its end wins
        // over its start.
        if (std::clamp<qint64>(start + projectionMaxLength, 0, n) < c + half)
            start = std::clamp<qint64>(c - half, 0, n);
        const qint64 end = std::min(start + projectionMaxLength, n);
        const qint64 firstRunLine = m_document.getLineAtOffset(ScalarOffset(start));
        const qint64 lastRunLine = m_document.getLineAtOffset(ScalarOffset(end));
        QStringList runLines;
        for (qint64 line = firstRunLine; line <= lastRunLine; ++line)
            runLines.append(m_document.getLineText(line));
        const QString run = runLines.join(u'\n');
        const qint64 runStart = m_document.getLineStartOffset(firstRunLine).value();
        // The window's ends are scalar counts but QString is indexed in UTF-16 units, so both are
        // converted within the run of whole lines before cutting. An emoji ahead of the cut counts
        // once in one and twice in the other.
        const qint64 from = ScalarOffsets::scalarToStringIndex(run, start - runStart);
        const qint64 to = ScalarOffsets::scalarToStringIndex(run, end - runStart);
        text = run.mid(from, to - from);
    }
    m_projectionText = text;
    m_projectionStart = ScalarOffset(start);
    const qint64 windowLength = ScalarOffsets::scalarLength(m_projectionText);
    // Offsets outside the window land on its nearest edge, so a selection wider than the window is
    // clipped in the projection while the document keeps the full one.
    const auto local = [start, windowLength](ScalarOffset offset) {
        return ScalarOffset(std::clamp<qint64>(offset.value() - start, 0, windowLength));
    };
    m_projectionSelection = {local(current.baseOffset), local(current.extentOffset)};
    const TextRange& composing = m_documentComposing;
    // A composing range that misses the window is dropped, and one that crosses an edge is clipped
    // to it.
    if (!composing.isEmpty() && composing.start.value() >= 0 && composing.end.value() > start
        && composing.start.value() < start + windowLength) {
        const TextRange inWindow{local(composing.start), local(composing.end)};
        if (!inWindow.isEmpty())
            m_projectionComposing = inWindow;
    }
}

// Refreshes the window first, then converts its offsets against that same text; mixing them with
// another text would shift them after any surrogate pair.
TextInputValue ScrivelController::currentTextEditingValue()
{
    ensureImeProjection();
    // The platform counts in UTF-16: the border with it is here.
    TextInputValue value;
    value.text = m_projectionText;
    value.selection = {ScalarOffsets::toUtf16(m_projectionText, m_projectionSelection.baseOffset),
        ScalarOffsets::toUtf16(m_projectionText, m_projectionSelection.extentOffset)};
    value.composing = Utf16Range::none();
    const TextRange& composing = m_projectionComposing;
    if (composing.start.value() >= 0 && composing.end.value() >= 0 && composing.start != composing.end)
        value.composing = {ScalarOffsets::toUtf16(m_projectionText, composing.start),
            ScalarOffsets::toUtf16(m_projectionText, composing.end)};
    return value;
}

// During a composition the mirror answers instead of the projection, matching syncToConnection,
// which sends nothing in that time.
TextInputValue ScrivelController::platformEditingValue()
{
    return m_view.composition() ? m_mirror : currentTextEditingValue();
}

// The flag has to be set before the call, since syncToConnection rebuilds the window only when it
// is stale. The sync is tried at once, not on the timer.
void ScrivelController::invalidateImeSnapshotAndScheduleSync()
{
    m_projectionDirty = true;
    syncToConnection();
}

void ScrivelController::syncToConnection()
{
    // While a platform report is being applied, edits made on its behalf must not be sent back
    // halfway through the batch.
    if (m_applyingPlatformUpdate || m_view.composition() || !m_inputConnection || !m_inputConnection->isCurrent())
        return;
    const TextInputValue value = currentTextEditingValue();
    // Remembered so that updateEditingValueWithDeltas can recognise the platform repeating this
    // selection.
    m_lastSentSelection = value.selection;
    m_inputConnection->setEditingState(value);
}

// Marks the window stale at once but sends later. The checks in syncToConnection run when the
// timer fires, so a composition begun in the meantime holds the send back.
void ScrivelController::scheduleSyncToConnection()
{
    m_projectionDirty = true;
    if (!m_connectionSyncTimer)
        m_connectionSyncTimer = AppClock::instance().createTimer();
    m_connectionSyncTimer->start(connectionSyncDelay, false, [this] { syncToConnection(); });
}

// Reads the window as it stands and does not refresh it, so the caller must have it in step with
// the text the platform counted in. With the window at 100 and an emoji as its first character,
// UTF-16 offset 3 is 2 scalars in and gives 102. Negative offsets count as 0.
ScalarOffset ScrivelController::localImeOffsetToGlobal(Utf16Offset offset) const
{
    const ScalarOffset inWindow = ScalarOffsets::toScalar(m_projectionText, std::max(offset, Utf16Offset(0)));
    return std::clamp(m_projectionStart + inWindow.value(), ScalarOffset(0), m_document.end());
}

// Base and extent are mapped separately, so a backward selection stays backward.
TextSelection ScrivelController::localImeSelectionToGlobal(const Utf16Selection& selection) const
{
    return {localImeOffsetToGlobal(selection.baseOffset), localImeOffsetToGlobal(selection.extentOffset)};
}

// Places the composing range by its distance from the caret, not from the window's start, so it
// holds even if the edit landed elsewhere than the platform thought. The document's caret must
// already be in its new place. With composing 2 to 5, the platform's caret at 5 and the document's
// at 40, the range becomes 37 to 40.
void ScrivelController::trackImeComposing(
    const Utf16Range& composing, const Utf16Selection& platformSelection, const QString& text)
{
    if (!isActiveComposing(composing)) {
        m_documentComposing = TextRange::collapsed(ScalarOffset(-1));
        return;
    }
    // A negative selection gives no caret to measure from, so the end of the composing range
    // stands in for it.
    const Utf16Offset caret
        = platformSelection.end() < Utf16Offset(0) ? composing.end : platformSelection.extentOffset;
    const auto scalarAt = [&text](Utf16Offset utf16) { return ScalarOffsets::toScalar(text, utf16); };
    const ScalarOffset x = m_view.selection().extentOffset;
    const auto clamped = [this](ScalarOffset offset) { return std::clamp(offset, ScalarOffset(0), m_document.end()); };
    const ScalarOffset start = clamped(x + (scalarAt(composing.start) - scalarAt(caret)));
    const ScalarOffset end = clamped(x + (scalarAt(composing.end) - scalarAt(caret)));
    m_documentComposing = start < end ? TextRange{start, end} : TextRange::collapsed(ScalarOffset(-1));
}

// Replays the batch from the old text of its first edit to get the text the platform now holds,
// and compares that with the projection. Selections are not compared. The projection must be
// rebuilt after the edits beforehand, as this method does not refresh it.
bool ScrivelController::platformValueDivergesFromProjection(const QList<TextInputDelta>& deltas) const
{
    if (!m_inputConnection || !m_inputConnection->isCurrent())
        return false;
    const auto firstEdit = std::find_if(deltas.begin(), deltas.end(),
        [](const TextInputDelta& delta) { return delta.kind != TextInputDelta::Kind::selectionOnly; });
    if (firstEdit == deltas.end())
        return false;
    TextInputValue value{firstEdit->oldText};
    for (const TextInputDelta& delta : deltas)
        value = delta.applyTo(value);
    return value.text != m_projectionText;
}

void ScrivelController::maybeAcquireFocusForInput()
{
    if (m_focusNode && !m_focusNode->hasFocus() && !m_view.composition())
        m_focusNode->requestFocus();
}

// Applies a batch in order, each delta against the caret the previous one left. Syncs are held
// back until the end, when one is sent if the texts differ.
void ScrivelController::updateEditingValueWithDeltas(const QList<TextInputDelta>& deltas)
{
    if (m_disposed || m_document.readOnly())
        return;
    // Kept before anything is applied, because the edits below replace the selection.
    if (!m_view.composition() && !m_view.selection().isCollapsed())
        m_preCompositionSelection = m_view.selection();
    const bool composes = std::any_of(
        deltas.begin(), deltas.end(), [](const TextInputDelta& delta) { return isActiveComposing(delta.composing); });
    // One composing delta is enough to send the whole batch down the composition path, so a batch
    // is not split between the two.
    if (m_view.composition() || composes) {
        processComposition(deltas, nullptr);
        return;
    }
    ensureImeProjection();
    m_applyingPlatformUpdate = true;
    bool identifierTyping = false;
    for (const TextInputDelta& delta : deltas) {
        if (delta.kind == TextInputDelta::Kind::selectionOnly) {
            // A selection equal to the last one sent is the platform's echo. Storing it could
            // shrink a selection that was clipped to the window.
            if (!m_lastSentSelection || *m_lastSentSelection != delta.selection) {
                m_view.storeSelection(localImeSelectionToGlobal(delta.selection));
                m_lastSentSelection.reset();
            }
            m_lastEditWasDeletion = false;
            trackImeComposing(delta.composing, delta.selection, delta.applyTo({delta.oldText}).text);
            continue;
        }
        m_lastSentSelection.reset();
        const ScalarOffset caret = m_view.selection().extentOffset;
        switch (delta.kind) {
        case TextInputDelta::Kind::insertion: {
            const ScalarOffset mapped = localImeOffsetToGlobal(delta.range.start);
            const Utf16Offset projectionCaret
                = ScalarOffsets::toUtf16(m_projectionText, m_projectionSelection.extentOffset);
            // The platform's offset is trusted only when it matches the projection's caret and
            // does not lie before the document's. With the window at 100 and its caret at 5, an
            // insertion at 5 maps to 105; if the document's caret has already moved to 108, the
            // text goes in at 108.
            const bool useCaret
                = mapped < caret || m_lastEditWasDeletion || delta.range.start != projectionCaret || m_document.hasDirtyBuffer();
            const ScalarOffset point = useCaret ? caret : mapped;
            m_lastEditWasDeletion = false;
            if (ScalarOffsets::scalarLength(delta.text) == 1)
                m_lastInsertedCharacter = delta.text;
            identifierTyping = identifierTyping || startsIdentifier(delta.text);
            // The new caret is computed from the insertion point, not taken from the platform's
            // selection, since the point may differ from the platform's.
            handleInsertion(
                point, delta.text, TextSelection::collapsed(point + ScalarOffsets::scalarLength(delta.text)));
            break;
        }
        case TextInputDelta::Kind::deletion:
            handleDeletion({localImeOffsetToGlobal(delta.range.start), localImeOffsetToGlobal(delta.range.end)},
                localImeSelectionToGlobal(delta.selection));
            break;
        case TextInputDelta::Kind::replacement:
            identifierTyping = identifierTyping || isAlpha(delta.text);
            handleReplacement({localImeOffsetToGlobal(delta.range.start), localImeOffsetToGlobal(delta.range.end)},
                delta.text, localImeSelectionToGlobal(delta.selection));
            break;
        // Handled before the switch; listed so that the switch covers each kind.
        case TextInputDelta::Kind::selectionOnly:
            break;
        }
        // Has to follow the edit, because it measures from the document's new caret.
        trackImeComposing(delta.composing, delta.selection, delta.applyTo({delta.oldText}).text);
    }
    endImeCompositionUndoGroupIfIdle();
    // Must be cleared before the sync below, which would otherwise return without sending.
    m_applyingPlatformUpdate = false;
    m_language.setActivelyEditing(identifierTyping);
    m_projectionDirty = true;
    maybeAcquireFocusForInput();
    // Rebuilt after the edits so that the comparison sees the document's new text.
    ensureImeProjection();
    if (platformValueDivergesFromProjection(deltas))
        syncToConnection();
    notifyListeners();
}

// Takes a whole value instead of deltas and finds the edit by comparing it with the projection, so
// the text outside the common prefix and suffix is replaced in one step.
void ScrivelController::updateEditingValue(const TextInputValue& value)
{
    if (m_document.readOnly())
        return;
    if (!m_view.composition() && !m_view.selection().isCollapsed())
        m_preCompositionSelection = m_view.selection();
    if (m_view.composition() || isActiveComposing(value.composing)) {
        processComposition({}, &value);
        return;
    }
    m_applyingPlatformUpdate = true;
    ensureImeProjection();
    if (m_projectionText != value.text) {
        const QString& old = m_projectionText;
        // From "abcd" to "abXd" the prefix is 2 and the suffix 1, so 2 to 3 is replaced by "X".
        // Both ends are worked out before replaceRange, while old still holds the text they were
        // measured in.
        const auto [i, j] = commonPrefixAndSuffix(old, value.text);
        const ScalarOffset start = m_projectionStart + ScalarOffsets::utf16ToScalarOffset(old, i);
        const ScalarOffset end = m_projectionStart + ScalarOffsets::utf16ToScalarOffset(old, old.size() - j);
        replaceRange(start, end, value.text.mid(i, value.text.size() - j - i));
    }
    const auto toDocument = [this, &value](Utf16Offset utf16) {
        // Measured in the new value's text, since its selection counts in the text after the edit.
        const ScalarOffset inValue = ScalarOffsets::toScalar(value.text, std::max(utf16, Utf16Offset(0)));
        return std::clamp(m_projectionStart + inValue.value(), ScalarOffset(0), m_document.end());
    };
    m_view.storeSelection({toDocument(value.selection.baseOffset), toDocument(value.selection.extentOffset)});
    m_projectionDirty = true;
    m_pending.range = TextRange{ScalarOffset(0), m_document.end()};
    trackImeComposing(value.composing, value.selection, value.text);
    endImeCompositionUndoGroupIfIdle();
    m_applyingPlatformUpdate = false;
    maybeAcquireFocusForInput();
    notifyListeners();
}

void ScrivelController::connectionClosed()
{
    if (m_inputConnection && m_inputConnection->isCurrent()) {
        ScrivelTextInputConnection* closing = m_inputConnection;
        // Cleared before the connection is told, so that code it calls back into finds no
        // connection to send to.
        m_inputConnection = nullptr;
        closing->connectionClosedReceived();
        if (m_focusNode)
            m_focusNode->unfocus();
    }
    m_inputConnection = nullptr;
    m_documentComposing = TextRange::collapsed(ScalarOffset(-1));
    m_view.setComposition(std::nullopt);
    m_preCompositionSelection.reset();
    clearLingeringDeletion();
    m_compositionDisplayText.clear();
    m_lastComposingText.clear();
    m_projectionDirty = true;
    // An open undo group is ended here, as no further composition report will come to close it.
    if (m_compositionUndoGroup) {
        m_compositionUndoGroup->end();
        m_compositionUndoGroup.reset();
    }
    notifyListeners();
}

// The three fields describe one deletion and are reset together; a start of -1 means there is
// none.
void ScrivelController::clearLingeringDeletion()
{
    m_lingeringDeletionStart = -1;
    m_lingeringDeletionLength = 0;
    m_lingeringDeletionText.clear();
}
