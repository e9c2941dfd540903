#include "services/scrivel/input_method_event.h"

#include <QInputMethodEvent>

#include <algorithm>

TextInputDelta inputMethodEventDelta(const TextInputValue& platform, const QInputMethodEvent& event)
{
    const QString& text = platform.text;
    const bool composing = isActiveComposing(platform.composing);
    const TextRange ordered = composing ? orderedRange(platform.composing, text.size()) : TextRange{};
    const qint64 composingStart = ordered.start;
    const qint64 composingEnd = ordered.end;
    // The event speaks of the text without the composing text, with the
    // caret where the composing text began.
    const QString base = composing ? text.left(composingStart) + text.mid(composingEnd) : text;
    const auto clampBase = [&base](qint64 at) { return std::clamp<qint64>(at, 0, base.size()); };
    TextSelection selection = composing ? TextSelection::collapsed(composingStart)
        : platform.selection.end() < 0    ? TextSelection::collapsed(base.size())
                                          : TextSelection{clampBase(platform.selection.baseOffset),
                                                clampBase(platform.selection.extentOffset)};
    const qint64 caret = selection.extentOffset;
    const QString commit = event.commitString();
    const QString preedit = event.preeditString();

    TextRange replaced = TextRange::collapsed(caret);
    if (event.replacementStart() != 0 || event.replacementLength() != 0)
        replaced = {clampBase(caret + event.replacementStart()),
            clampBase(caret + event.replacementStart() + std::max(0, event.replacementLength()))};
    else if (!selection.isCollapsed() && (!commit.isEmpty() || !preedit.isEmpty()))
        replaced = {selection.start(), selection.end()};
    const bool edits = !commit.isEmpty() || !replaced.isEmpty() || !preedit.isEmpty() || composing;
    const QString committed = base.left(replaced.start) + commit + base.mid(replaced.end);
    const qint64 afterCommit = replaced.start + commit.size();
    if (edits)
        selection = TextSelection::collapsed(afterCommit);

    TextInputValue after{committed, selection, TextRange::collapsed(-1)};
    for (const QInputMethodEvent::Attribute& attribute : event.attributes()) {
        if (attribute.type == QInputMethodEvent::Selection) {
            const qint64 anchor = std::clamp<qint64>(attribute.start, 0, committed.size());
            const qint64 cursor = std::clamp<qint64>(attribute.start + attribute.length, 0, committed.size());
            after.selection = {anchor, cursor};
        }
    }
    if (!preedit.isEmpty()) {
        qint64 cursor = preedit.size();
        for (const QInputMethodEvent::Attribute& attribute : event.attributes()) {
            if (attribute.type == QInputMethodEvent::Cursor)
                cursor = std::clamp<qint64>(attribute.start, 0, preedit.size());
        }
        after.text = committed.left(afterCommit) + preedit + committed.mid(afterCommit);
        after.composing = {afterCommit, afterCommit + preedit.size()};
        after.selection = TextSelection::collapsed(afterCommit + cursor);
    }

    // The changed part of the old value, in its own positions.
    const auto inOld = [&](qint64 at) { return composing && at > composingStart ? at + (composingEnd - composingStart) : at; };
    const qint64 low = composing ? std::min(composingStart, replaced.start) : replaced.start;
    const qint64 high = composing ? std::max(composingEnd, inOld(replaced.end)) : replaced.end;
    return TextInputDelta::between(platform, after, low, high);
}
