/*
 * Translates a Qt input method event into a delta against the text value the platform holds. It
 * takes the old composing text out, applies the replacement and the commit, then inserts the new
 * preedit text as the composing range. At the end the touched range is mapped back to positions in
 * the old text, and both values go to TextInputDelta::between.
 */
#include "services/scrivel/input_method_event.h"

#include <QInputMethodEvent>

#include <algorithm>

TextInputDelta inputMethodEventDelta(const TextInputValue& platform, const QInputMethodEvent& event)
{
    // All of it counts in UTF-16 units of the platform's text, worked out in
    // plain counts and handed back as offsets.
    const QString& text = platform.text;
    const bool composing = isActiveComposing(platform.composing);
    // The range is put in order and fitted to the text only while composing; otherwise it stays at
    // its default, and the later uses of composingStart and composingEnd are all guarded by
    // `composing`.
    const Utf16Range ordered = composing ? orderedRange(platform.composing, text.size()) : Utf16Range{};
    const qint64 composingStart = ordered.start.value();
    const qint64 composingEnd = ordered.end.value();
    // The event speaks of the text without the composing text, with the
    // caret where the composing text began.
    const QString base = composing ? text.left(composingStart) + text.mid(composingEnd) : text;
    const auto clampBase = [&base](qint64 at) { return std::clamp<qint64>(at, 0, base.size()); };
    qint64 selectionBase = 0;
    qint64 selectionExtent = 0;
    if (composing) {
        selectionBase = selectionExtent = composingStart;
    } else if (platform.selection.end().value() < 0) {
        // A negative selection end means there is no selection, so input goes to the end of the
        // text.
        selectionBase = selectionExtent = base.size();
    } else {
        selectionBase = clampBase(platform.selection.baseOffset.value());
        selectionExtent = clampBase(platform.selection.extentOffset.value());
    }
    const qint64 caret = selectionExtent;
    const QString commit = event.commitString();
    const QString preedit = event.preeditString();

    qint64 replacedStart = caret;
    qint64 replacedEnd = caret;
    if (event.replacementStart() != 0 || event.replacementLength() != 0) {
        // The replacement counts from the caret in `base`: with the caret at 4, a start of -2 and
        // a length of 2 replace 2 to 4. A negative length counts as zero, and both ends are
        // clamped to the text.
        replacedStart = clampBase(caret + event.replacementStart());
        replacedEnd = clampBase(caret + event.replacementStart() + std::max(0, event.replacementLength()));
    } else if (selectionBase != selectionExtent && (!commit.isEmpty() || !preedit.isEmpty())) {
        // With no explicit replacement, new text overwrites the selection; min and max cover one
        // made backwards, with its extent before its base.
        replacedStart = std::min(selectionBase, selectionExtent);
        replacedEnd = std::max(selectionBase, selectionExtent);
    }
    // An event while composing always edits, since even with empty strings it removes the old
    // composing text. Without an edit the selection stays as it was.
    const bool edits = !commit.isEmpty() || replacedStart != replacedEnd || !preedit.isEmpty() || composing;
    const QString committed = base.left(replacedStart) + commit + base.mid(replacedEnd);
    const qint64 afterCommit = replacedStart + commit.size();
    if (edits)
        selectionBase = selectionExtent = afterCommit;

    TextInputValue after{
        committed, Utf16Selection{Utf16Offset(selectionBase), Utf16Offset(selectionExtent)}, Utf16Range::none()};
    for (const QInputMethodEvent::Attribute& attribute : event.attributes()) {
        if (attribute.type == QInputMethodEvent::Selection) {
            // These positions count in the committed text, before the preedit goes in. A negative
            // length puts the cursor before the anchor.
            const qint64 anchor = std::clamp<qint64>(attribute.start, 0, committed.size());
            const qint64 cursor = std::clamp<qint64>(attribute.start + attribute.length, 0, committed.size());
            after.selection = {Utf16Offset(anchor), Utf16Offset(cursor)};
        }
    }
    if (!preedit.isEmpty()) {
        // The caret sits at the end of the preedit unless a Cursor attribute places it. With
        // afterCommit 3, preedit "ni" and cursor 1, composing is 3 to 5 and the caret 4; this
        // overrides a Selection attribute from above.
        qint64 cursor = preedit.size();
        for (const QInputMethodEvent::Attribute& attribute : event.attributes()) {
            if (attribute.type == QInputMethodEvent::Cursor)
                cursor = std::clamp<qint64>(attribute.start, 0, preedit.size());
        }
        after.text = committed.left(afterCommit) + preedit + committed.mid(afterCommit);
        after.composing = {Utf16Offset(afterCommit), Utf16Offset(afterCommit + preedit.size())};
        after.selection = Utf16Selection::collapsed(Utf16Offset(afterCommit + cursor));
    }

    // The changed part of the old value, in its own positions.
    const auto inOld = [&](qint64 at) { return composing && at > composingStart ? at + (composingEnd - composingStart) : at; };
    // The range has to cover the old composing text as well as what was replaced. With "abXYcd"
    // composing 2 to 4, replacing 1 to 3 of "abcd" gives low 1 and high 5, as inOld adds the two
    // composing units to 3.
    const qint64 low = composing ? std::min(composingStart, replacedStart) : replacedStart;
    const qint64 high = composing ? std::max(composingEnd, inOld(replacedEnd)) : replacedEnd;
    return TextInputDelta::between(platform, after, Utf16Offset(low), Utf16Offset(high));
}
