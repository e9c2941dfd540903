// The editor control's key handler: shortcuts first, in a fixed order, then
// the popups' keys, the primary-modifier commands, word moves with Option,
// and the plain editing and caret keys. What it leaves alone goes to the
// text input (typing) and to the enclosing views.

#include "infra/clock/app_clock.h"
#include "infra/crash/guarded_scope.h"
#include "services/scrivel/controller.h"
#include "services/scrivel/find_controller.h"
#include "services/scrivel/pointer_select_helper.h"
#include "services/scrivel/scalar_offsets.h"
#include "services/scrivel/scrivel_animation.h"
#include "services/scrivel/scroll.h"
#include "services/scrivel/undo_redo.h"
#include "widgets/scrivel/scrivel_control.h"

#include <QKeyEvent>

#include <algorithm>

namespace {

// Caret motion and word deletion both walk over runs of one class. They agree on what a space is
// but draw the border between word and other by different tests, so the two can stop at different
// places in the same text.
enum class CharClass { word, other, space };

bool isSpace(char32_t c)
{
    return ScrivelPointerSelectHelper::isWhitespace(c);
}

// ASCII only: in "café" the "é" counts as other, so a backward word deletion after it removes just
// that letter and leaves "caf".
bool isDeletionWordChar(char32_t c)
{
    return (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z') || (c >= U'0' && c <= U'9') || c == U'_';
}

CharClass motionClass(char32_t c)
{
    if (isSpace(c))
        return CharClass::space;
    return ScrivelPointerSelectHelper::isEditorWordCharacter(c) ? CharClass::word : CharClass::other;
}

CharClass deletionClass(char32_t c)
{
    if (isSpace(c))
        return CharClass::space;
    return isDeletionWordChar(c) ? CharClass::word : CharClass::other;
}

// Reads the document's characters (code points, "\n" between lines) one
// line at a time.
class DocumentChars {
public:
    // The length is taken once, here, and a loaded line stays cached, so a reader must not be used
    // again after the document was edited. The word functions finish reading before they call
    // replaceRange.
    explicit DocumentChars(const ScrivelController& controller) : m_controller(controller), m_length(controller.document().end()) {}

    ScalarOffset length() const { return m_length; }
    char32_t at(ScalarOffset offset)
    {
        // m_lineEnd is the offset of the line's break, so the cached line also answers for its own
        // "\n". A line that starts at 10 with 5 characters covers 10 to 15. The negative m_line
        // forces a load on the first call.
        if (offset < m_lineStart || offset > m_lineEnd || m_line < 0) {
            m_line = m_controller.document().getLineAtOffset(offset);
            m_lineStart = m_controller.document().getLineStartOffset(m_line);
            m_chars.clear();
            // Converted to UCS-4 because document offsets count code points. Indexing the QString
            // directly would drift after a character outside the basic plane, which takes two
            // UTF-16 units.
            for (uint c : m_controller.document().getLineText(m_line).toUcs4())
                m_chars.append(char32_t(c));
            m_lineEnd = m_lineStart + m_chars.size();
        }
        const qint64 index = offset - m_lineStart;
        // The index one past the characters stands for the line break. The last line has none, but
        // an offset at the document's end gets "\n" as well, so callers compare with length()
        // first.
        return index < m_chars.size() ? m_chars[index] : U'\n';
    }

private:
    const ScrivelController& m_controller;
    ScalarOffset m_length;
    qint64 m_line = -1;
    ScalarOffset m_lineStart;
    ScalarOffset m_lineEnd = ScalarOffset(-1);
    QList<char32_t> m_chars;
};

// Down and Up move a popup's selected row, wrapping around.
bool cycleSelection(int key, int size, int& index)
{
    // Needs a size above zero, since it divides by it; both callers test for an empty list first.
    // With 3 rows, Down from row 2 gives 0. Up from row 0 gives (0 - 1 + 3) % 3 = 2; without the
    // added size the remainder would be negative.
    if (key == Qt::Key_Down)
        index = (index + 1) % size;
    else if (key == Qt::Key_Up)
        index = (index - 1 + size) % size;
    else
        return false;
    return true;
}

// A word deletion over a selection deletes the selection.
bool deleteSelection(ScrivelController& c)
{
    // True tells the caller that the key's work is done and no word is to be removed on top of the
    // selection.
    const TextSelection selection = c.selection();
    if (selection.isCollapsed())
        return false;
    c.replaceRange(selection.start(), selection.end(), QString());
    return true;
}

} // namespace

// --- Word motion and deletion ---

void Scrivel::moveWordRight(bool extend)
{
    // Goes to the end of the run under the caret and does not skip the spaces after it: in "foo
    // bar" the caret goes from 0 to 3, then to 5, then to 8. moveWordLeft differs, as it passes
    // spaces and the word before them in one step.
    ScrivelController& c = *m_controller;
    const TextSelection selection = c.selection();
    DocumentChars chars(c);
    const ScalarOffset p = selection.extentOffset;
    if (p >= chars.length())
        return;
    // Covers the caret at a line's end: one step over the break leads to the start of the next
    // line.
    ScalarOffset target = p + 1;
    if (chars.at(p) != U'\n') {
        const CharClass kind = motionClass(chars.at(p));
        target = p;
        while (target < chars.length() && motionClass(chars.at(target)) == kind)
            ++target;
    }
    // When extending, the base stays and the extent moves. Otherwise both get the target, so an
    // existing selection collapses to a place counted from its extent, not from its nearer edge.
    c.setSelectionSilently(TextSelection{extend ? selection.baseOffset : target, target});
}

void Scrivel::moveWordLeft(bool extend)
{
    // Skips the spaces before the caret, then the run before them: in "foo  bar" the caret goes
    // from 8 to 5, then to 0. Apart from the step at a line's start, it stays within the caret's
    // line.
    ScrivelController& c = *m_controller;
    const TextSelection selection = c.selection();
    const ScalarOffset p = selection.extentOffset;
    if (p <= ScalarOffset(0))
        return;
    const qint64 line = c.document().getLineAtOffset(p);
    const ScalarOffset s = c.document().getLineStartOffset(line);
    // Holds for a caret at a line's start, which moves over the break to the end of the line
    // above.
    ScalarOffset target = p - 1;
    if (p != s) {
        const QList<uint> text = c.document().getLineText(line).toUcs4();
        qint64 i = std::min<qint64>(p - s, text.size());
        while (i > 0 && isSpace(char32_t(text[i - 1])))
            --i;
        if (i > 0) {
            const CharClass kind = motionClass(char32_t(text[i - 1]));
            while (i > 0 && motionClass(char32_t(text[i - 1])) == kind)
                --i;
        }
        // If there were only spaces before the caret, i has reached 0 and the caret stops at the
        // line's start.
        target = s + i;
    }
    c.setSelectionSilently(TextSelection{extend ? selection.baseOffset : target, target});
}

void Scrivel::deleteWordBackward()
{
    ScrivelController& c = *m_controller;
    // The order matters: the read-only test comes first and short-circuits, so deleteSelection,
    // which edits at once, does not run in a read-only editor.
    if (m_readOnly || deleteSelection(c))
        return;
    const TextSelection selection = c.selection();
    const ScalarOffset p = selection.extentOffset;
    if (p < ScalarOffset(1))
        return;
    const qint64 line = c.document().getLineAtOffset(p);
    const ScalarOffset s = c.document().getLineStartOffset(line);
    // At a line's start the character before the caret is the break, so removing it joins the line
    // to the one above.
    if (p == s) {
        c.replaceRange(p - 1, p, QString());
        return;
    }
    const QList<uint> text = c.document().getLineText(line).toUcs4();
    qint64 i = std::min<qint64>(p - s, text.size());
    while (i > 0 && isSpace(char32_t(text[i - 1])))
        --i;
    // Only spaces lie between the line's start and the caret. One character goes, not the whole
    // indentation: four leading spaces become three.
    if (i == 0) {
        c.replaceRange(p - 1, p, QString());
        return;
    }
    const CharClass kind = deletionClass(char32_t(text[i - 1]));
    while (i > 0 && deletionClass(char32_t(text[i - 1])) == kind)
        --i;
    // The range runs up to the caret, so the skipped spaces go with the word. In "foo.bar  " with
    // the caret at 9, i falls to 7 past the spaces and to 4 past "bar"; 4 to 9 is removed and
    // "foo." remains.
    c.replaceRange(s + i, p, QString());
}

void Scrivel::deleteWordForward()
{
    // The mirror of deleteWordBackward: spaces after the caret go together with the run behind
    // them. In "foo  bar;" with the caret at 3, the end moves to 5, then to 8, and "foo;" remains.
    ScrivelController& c = *m_controller;
    if (m_readOnly || deleteSelection(c))
        return;
    const TextSelection selection = c.selection();
    DocumentChars chars(c);
    const ScalarOffset p = selection.extentOffset;
    if (p >= chars.length())
        return;
    ScalarOffset end = p;
    while (end < chars.length() && isSpace(chars.at(end)))
        ++end;
    // Nothing but spaces up to the document's end: a single character goes rather than the whole
    // tail.
    if (end >= chars.length()) {
        c.replaceRange(p, p + 1, QString());
        return;
    }
    const CharClass kind = deletionClass(chars.at(end));
    while (end < chars.length() && deletionClass(chars.at(end)) == kind)
        ++end;
    c.replaceRange(p, end, QString());
}

// --- Cursors above and below ---

void Scrivel::addCursor(bool below)
{
    ScrivelController& c = *m_controller;
    const ScalarOffset extent = std::clamp(c.selection().extentOffset, ScalarOffset(0), c.document().end());
    const qint64 caretLine = c.document().getLineAtOffset(extent);
    // The column is always taken from the main caret, not from the last cursor added, so a short
    // line in between does not pull the following cursors to the left.
    const qint64 column = extent - c.document().getLineStartOffset(caretLine);
    const QList<MultiCursor> cursors = c.multiCursors();
    const qint64 count = c.document().lineCount();
    qint64 target = -1;
    if (below) {
        qint64 from = caretLine;
        if (!cursors.isEmpty()) {
            from = cursors.first().line;
            for (const MultiCursor& cursor : cursors)
                from = std::max(from, cursor.line);
        }
        qint64 next = from + 1;
        if (FoldRangePtr fold = c.document().getFoldRangeAtCurrentLine(from); fold && fold->isFolded)
            next = fold->endLine + 1;
        // The line reached may itself be hidden by another fold. The loop jumps behind that fold's
        // end when its range is stored, and goes line by line when no fold start is found for the
        // line.
        while (next < count && c.document().isLineInFoldedRegion(next)) {
            if (const auto start = c.document().getFoldStartForLine(next)) {
                const auto stored = c.document().foldings().find(*start);
                next = (stored != c.document().foldings().end() && stored->second ? stored->second->endLine : *start) + 1;
            } else {
                ++next;
            }
        }
        // No visible line is left below, so no cursor is added.
        if (next >= count)
            return;
        target = next;
    } else {
        qint64 from = caretLine;
        if (!cursors.isEmpty()) {
            from = cursors.first().line;
            for (const MultiCursor& cursor : cursors)
                from = std::min(from, cursor.line);
        }
        qint64 prev = from - 1;
        while (prev > 0 && c.document().isLineInFoldedRegion(prev))
            --prev;
        if (prev >= 0 && c.document().isLineInFoldedRegion(prev))
            prev = c.document().getFoldStartForLine(prev).value_or(0);
        if (prev < 0)
            return;
        target = prev;
    }
    // Counted in code points, like the column. A caret at column 12 puts the cursor at 5 on a line
    // of 5 characters, that is, at its end.
    const qint64 length = ScalarOffsets::scalarLength(c.document().getLineText(target));
    c.addMultiCursor(MultiCursor{.character = std::clamp<qint64>(column, 0, length), .line = target});
}

// --- Helpers of the handler ---

void Scrivel::commonKeyFunctions()
{
    // The snippet entries of the completion list go with the completion
    // popup; the caret blink restarts.
    clearSnippetSuggestions();
    resetCursorBlink();
}

void Scrivel::closeCompletionList()
{
    if (m_controller->language().suggestions())
        m_controller->language().closeSuggestions();
}

void Scrivel::handleArrowRight(bool extend)
{
    // The list belongs to the word at the old caret position, so it is closed before the caret
    // moves. The main caret moves first, then the extra cursors with the same extend flag.
    closeCompletionList();
    moveSelectionRight(extend);
    if (m_controller->hasMultiCursors())
        m_controller->moveMultiCursorsRight(extend);
}

void Scrivel::handleArrowLeft(bool extend)
{
    closeCompletionList();
    m_controller->pressLetfArrowKey(extend);
    if (m_controller->hasMultiCursors())
        m_controller->moveMultiCursorsLeft(extend);
}

void Scrivel::moveSelectionRight(bool extend)
{
    ScrivelController& c = *m_controller;
    const TextSelection selection = c.selection();
    // A plain Right over a selection drops it and puts the caret at its end without a further
    // step: with 3 to 7 selected the caret lands on 7. From a collapsed caret at 7 it goes to 8,
    // held at the document's end.
    const ScalarOffset extent
        = extend || selection.isCollapsed() ? std::min(selection.extentOffset + 1, c.document().end()) : selection.end();
    c.setSelectionSilently(TextSelection{extend ? selection.baseOffset : extent, extent});
}

void Scrivel::pageScroll(double delta)
{
    // Without a scroll position there is nothing to move, and the key has no effect.
    ScrivelScrollPosition* position = m_parameters.verticalScrollController->firstPosition();
    if (!position)
        return;
    // Starts from where the view is now, even in the middle of an earlier page scroll. A second
    // PageDown at pixel 200 aims for 850, not for the first target plus another page.
    m_pageScrollFrom = position->pixels();
    m_pageScrollTo = m_pageScrollFrom + delta;
    m_pageScroll->forward(0);
}

void Scrivel::closeCodeActionPopup()
{
    // The popup counts as open only while both its anchor and its actions are set, so both are
    // cleared. The row goes back to 0 so that the next list does not open on an old index,
    // possibly past its end.
    m_notifiers->codeActionPopupOffsetNotifier.setValue(std::nullopt);
    m_codeActionsNotifier.setValue(std::nullopt);
    m_selectedCodeActionIndex = 0;
}

void Scrivel::typeText(const QString& text)
{
    ScrivelController& c = *m_controller;
    if (m_readOnly)
        return;
    // Extra cursors come first: the text then goes in at all cursors, and the single-caret path
    // below is not taken.
    if (c.hasMultiCursors()) {
        c.insertAtAllCursors(text);
    } else {
        const TextSelection selection = c.selection();
        // Selection offsets count code points, so the caret has to advance by that length and not
        // by QString::size(). An emoji outside the basic plane moves it by 1, not 2.
        const qint64 length = ScalarOffsets::scalarLength(text);
        if (selection.isCollapsed()) {
            c.handleInsertion(selection.extentOffset, text, TextSelection::collapsed(selection.extentOffset + length));
            // Typing into the buffer is announced by whoever delivered it,
            // after the whole of its input.
            if (c.hasPendingChange())
                c.notifyListeners();
        } else {
            // The selection's edges are used rather than base and extent, so one made backwards
            // works alike. Typing "(" over 4 to 9 leaves the caret at 5.
            c.handleReplacement(TextRange{selection.start(), selection.end()}, text,
                TextSelection::collapsed(selection.start() + length));
        }
    }
    // Typed text is the platform input's, not a key of the editor: the
    // snippet entries stay for the typed word.
    resetCursorBlink();
}

// --- The handler ---

bool Scrivel::handleShortcuts(QKeyEvent* event, bool down)
{
    // The first match wins, so the order below decides when two shortcuts share a key. This runs
    // before the popups see the key: a shortcut bound to a plain arrow would take it away from an
    // open list.
    ScrivelController& c = *m_controller;
    const ScrivelKeyboardShortcuts& s = m_parameters.keyboardShortcuts;
    if (!down)
        return false;
    // In a read-only editor the shortcut does nothing but still counts as handled. Otherwise the
    // key would go on to the later steps and could act there as something else.
    auto editing = [this](auto&& action) {
        if (!m_readOnly) {
            action();
            commonKeyFunctions();
        }
        return true;
    };
    if (s.duplicateLine.accepts(*event))
        return editing([&] { c.duplicateLine(); });
    if (s.selectNextOccurrence.accepts(*event)) {
        closeCompletionList();
        c.selectNextOccurrence();
        commonKeyFunctions();
        return true;
    }
    const EditorModifiers mods = EditorModifiers::of(event->modifiers());
    const bool slash = event->key() == Qt::Key_Slash;
    // Slash with Control or Meta toggles the comment whatever the host has bound to toggleComment.
    if (s.toggleComment.accepts(*event) || (slash && !mods.shift && !mods.alt && (mods.meta || mods.control)))
        return editing([&] { c.toggleLineComment(); });
    if (s.deleteWordBackward.accepts(*event))
        return editing([&] { deleteWordBackward(); });
    if (s.deleteWordForward.accepts(*event))
        return editing([&] { deleteWordForward(); });
    if (s.moveWordLeft.accepts(*event) || s.moveWordRight.accepts(*event)) {
        s.moveWordLeft.accepts(*event) ? moveWordLeft(false) : moveWordRight(false);
        commonKeyFunctions();
        return true;
    }
    if (s.quickFix.accepts(*event)) {
        closeCompletionList();
        // Started without waiting, because a key handler has to answer at once; the popup opens
        // when the request has its result.
        GuardedScope::start(fetchCodeActionsForCurrentPosition());
        return true;
    }
    if (s.goToDocumentStart.accepts(*event) || s.selectToDocumentStart.accepts(*event)) {
        // One call serves both shortcuts: the argument says whether the selection is extended.
        c.pressDocumentHomeKey(s.selectToDocumentStart.accepts(*event));
        commonKeyFunctions();
        return true;
    }
    if (s.goToDocumentEnd.accepts(*event) || s.selectToDocumentEnd.accepts(*event)) {
        c.pressDocumentEndKey(s.selectToDocumentEnd.accepts(*event));
        commonKeyFunctions();
        return true;
    }
    if (s.find.accepts(*event)) {
        m_findController->setActive(true);
        // Alt held with the find shortcut opens replace as well. Without Alt, replace mode is
        // switched off even if it was on before.
        m_findController->setReplaceMode(mods.alt);
        return true;
    }
    if (s.findAndReplace.accepts(*event)) {
        m_findController->setActive(true);
        m_findController->setReplaceMode(true);
        return true;
    }
    if (s.signatureHelp.accepts(*event)) {
        m_signatureHelpActive = true;
        requestSignatureHelp();
        return true;
    }
    if (s.triggerSuggest.accepts(*event)) {
        triggerCompletions();
        return true;
    }
    if (s.moveLineUp.accepts(*event) || s.moveLineDown.accepts(*event)) {
        s.moveLineUp.accepts(*event) ? c.moveLineUp() : c.moveLineDown();
        commonKeyFunctions();
        return true;
    }
    if (s.selectWordLeft.accepts(*event) || s.selectWordRight.accepts(*event)) {
        s.selectWordLeft.accepts(*event) ? moveWordLeft(true) : moveWordRight(true);
        commonKeyFunctions();
        return true;
    }
    if (s.selectRight.accepts(*event) || s.selectLeft.accepts(*event)) {
        s.selectRight.accepts(*event) ? handleArrowRight(true) : handleArrowLeft(true);
        commonKeyFunctions();
        return true;
    }
    if (s.selectUp.accepts(*event) || s.selectDown.accepts(*event)) {
        s.selectUp.accepts(*event) ? c.pressUpArrowKey(true) : c.pressDownArrowKey(true);
        commonKeyFunctions();
        return true;
    }
    if (s.selectToLineStart.accepts(*event) || s.selectToLineEnd.accepts(*event)) {
        s.selectToLineStart.accepts(*event) ? c.pressHomeKey(true) : c.pressEndKey(true);
        commonKeyFunctions();
        return true;
    }
    if (s.addCursorBelow.accepts(*event) || s.addCursorAbove.accepts(*event)) {
        addCursor(s.addCursorBelow.accepts(*event));
        return true;
    }
    return false;
}

bool Scrivel::handleKeyEvent(QKeyEvent* event)
{
    // Serves presses and releases alike. The steps run from the most specific to the plainest, and
    // a step that returns true ends the search, so moving one changes which meaning a key has
    // while a popup is open.
    ScrivelController& c = *m_controller;
    // The input method takes every key while it composes.
    if (c.hasActiveComposition())
        return false;
    const bool down = event->type() == QEvent::KeyPress;
    int key = event->key();
    Qt::KeyboardModifiers modifiers = event->modifiers();
    // Qt reports Shift+Tab as Backtab. The steps below see it as Tab with Shift, but
    // handleShortcuts gets the untouched event and still sees Backtab.
    if (key == Qt::Key_Backtab) {
        key = Qt::Key_Tab;
        modifiers |= Qt::ShiftModifier;
    }
    if (key == Qt::Key_Meta || key == Qt::Key_Control) {
        // The definition-navigation modifier (Qt names Command and Ctrl alike
        // Control): links under the pointer come and go with it, and the hover
        // closes while it is held. Either edge of the key forgets the pending
        // hover request. Qt reports a modifier key's own event with the
        // modifiers as they are after it.
        m_hoverRequestTimer->stop();
        // Without this, a pointer resting on the same spot would still match the remembered key.
        m_lastHoverKey.reset();
        if (down && EditorModifiers::of(modifiers).primaryAlone()) {
            m_notifiers->hoverNotifier.setValue(std::nullopt);
            m_notifiers->hoverContentNotifier.setValue(std::nullopt);
        }
        // Auto-repeat sends further presses while the key is held; they are no change of the
        // modifier and are left out.
        if (key == Qt::Key_Control && !event->isAutoRepeat())
            m_renderer->onDefinitionNavigationModifierChanged(EditorModifiers::of(modifiers).primaryAlone());
    }
    if (handleShortcuts(event, down))
        return true;

    const EditorModifiers mods = EditorModifiers::of(modifiers);
    // Inlay hints show while Control (or Meta) and Alt are held together.
    // The chord's own modifier keys show and hide them; any other key with
    // the chord goes on through the handler and, when the editor has no
    // command for it, to the IDE.
    const bool inlayChord = (mods.control || mods.meta) && mods.alt;
    const bool modifierKey = key == Qt::Key_Control || key == Qt::Key_Meta || key == Qt::Key_Alt;
    // Either key may complete the chord, since the event already carries both modifiers. The test
    // for shown hints keeps auto-repeat from requesting them again.
    if (down && inlayChord && modifierKey && !c.language().inlayHintsShown()) {
        GuardedScope::start(c.language().showInlayHints());
        syncReadOnlyFromController();
        return true;
    }
    // Hints stay as long as the chord is whole. After Ctrl+Alt+K, releasing K leaves both
    // modifiers down and the hints up; releasing Alt breaks the chord and hides them.
    if (!down && c.language().inlayHintsShown() && !inlayChord) {
        c.language().hideInlayHints();
        syncReadOnlyFromController();
        return true;
    }
    // From here on only presses are handled. A release therefore returns true just when it hid the
    // inlay hints.
    if (!down)
        return false;

    const auto& suggestions = c.language().suggestions();
    if (suggestions && !suggestions->isEmpty()) {
        const int size = int(suggestions->size());
        if (cycleSelection(key, size, m_selectedSuggestionIndex)) {
            layoutPopups();
            scrollToSelectedSuggestion();
            return true;
        }
        // Only the key is compared here, not the modifiers, so Shift+Tab accepts an entry too.
        // Keys not named go on with the list still open.
        switch (key) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Tab:
            if (!completionListSeen()) {
                // A list that was not on screen long enough to be read (or
                // not at all): it closes and the key breaks the line or
                // indents as it would without one.
                closeCompletionList();
                layoutPopups();
                // Leaves the switch, not the handler. Unless the code action popup takes the key,
                // Tab goes on to the indent step, and Return ends up unhandled, so keyPressEvent
                // types the line break.
                break;
            }
            acceptSuggestion();
            m_signatureHelpActive = true;
            layoutPopups();
            return true;
        case Qt::Key_Escape:
            closeCompletionList();
            layoutPopups();
            return true;
        default:
            break;
        }
    }
    const auto& actions = m_codeActionsNotifier.value();
    // The actions alone are not enough: without an anchor no popup is on screen, and the keys must
    // keep their usual meaning.
    if (actions && !actions->isEmpty() && m_notifiers->codeActionPopupOffsetNotifier.value()) {
        const int size = int(actions->size());
        if (cycleSelection(key, size, m_selectedCodeActionIndex)) {
            layoutPopups();
            scrollToSelectedAction();
            return true;
        }
        switch (key) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Tab:
            // Applied without waiting; the popup closes at once.
            applySelectedCodeAction();
            // Closing drops the list and resets the selected row, so it has to follow the
            // applying. It also replaces the value that the reference above points into, which
            // must not be read afterwards.
            closeCodeActionPopup();
            return true;
        case Qt::Key_Escape:
            closeCodeActionPopup();
            return true;
        default:
            break;
        }
    }

    // Copy and select all work in a read-only editor. Cut, paste, undo and redo change nothing
    // there but are still taken, so that they do not reach the enclosing views.
    if (mods.control || mods.meta) {
        UndoRedoController* history = m_undoRedoController;
        switch (key) {
        case Qt::Key_C:
            c.copy();
            return true;
        case Qt::Key_X:
            if (!m_readOnly)
                c.cut();
            return true;
        case Qt::Key_V:
            if (!m_readOnly)
                c.paste();
            return true;
        case Qt::Key_A:
            c.selectAll();
            return true;
        case Qt::Key_Z:
            if (!m_readOnly && history) {
                if (mods.shift) {
                    if (!history->isDisposed() && history->canRedo()) {
                        history->redo();
                        commonKeyFunctions();
                    }
                } else if (history->canUndo()) {
                    history->undo();
                    commonKeyFunctions();
                }
            }
            return true;
        case Qt::Key_Y:
            if (!m_readOnly && history && history->canRedo()) {
                history->redo();
                commonKeyFunctions();
            }
            return true;
        // Other combinations go on to the plain keys: Ctrl+Left without a shortcut of its own
        // moves by one character.
        default:
            break;
        }
    }
    // Fixed word keys beside the configurable shortcuts. Shift is allowed and extends the
    // selection; Control or Meta is not, which keeps the inlay chord out.
    if (mods.alt && !mods.control && !mods.meta) {
        switch (key) {
        case Qt::Key_Left:
        case Qt::Key_Right:
            key == Qt::Key_Left ? moveWordLeft(mods.shift) : moveWordRight(mods.shift);
            commonKeyFunctions();
            return true;
        case Qt::Key_Backspace:
        case Qt::Key_Delete:
            if (!m_readOnly) {
                key == Qt::Key_Backspace ? deleteWordBackward() : deleteWordForward();
                commonKeyFunctions();
            }
            return true;
        default:
            break;
        }
    }
    // Has to stand before the plain keys, whose Tab case does not look at Shift and would indent.
    if (mods.shift && !mods.control && !mods.meta && key == Qt::Key_Tab) {
        if (!m_readOnly) {
            c.unindent();
            commonKeyFunctions();
        }
        return true;
    }
    switch (key) {
    case Qt::Key_Backspace:
    case Qt::Key_Delete:
        // Taken without effect, so the key does not travel on to a view that has its own use for
        // it.
        if (m_readOnly)
            return true;
        if (key == Qt::Key_Backspace)
            c.hasMultiCursors() ? c.backspaceAtAllCursors() : c.backspace();
        else
            c.hasMultiCursors() ? c.deleteAtAllCursors() : c.deleteForward();
        // Closed after the deletion, so that a list the edit itself brought up goes too.
        closeCompletionList();
        commonKeyFunctions();
        return true;
    case Qt::Key_Down:
    case Qt::Key_Up: {
        const bool extend = mods.shift;
        // Read before the main caret moves, so that the move cannot change whether the extra
        // cursors follow. A list with entries has already taken Up and Down for its rows.
        const bool multi = c.hasMultiCursors();
        if (key == Qt::Key_Down) {
            c.pressDownArrowKey(extend);
            if (multi)
                c.moveMultiCursorsDown(extend);
        } else {
            c.pressUpArrowKey(extend);
            if (multi)
                c.moveMultiCursorsUp(extend);
        }
        commonKeyFunctions();
        return true;
    }
    case Qt::Key_Right:
        handleArrowRight(mods.shift);
        commonKeyFunctions();
        return true;
    case Qt::Key_Left:
        handleArrowLeft(mods.shift);
        commonKeyFunctions();
        return true;
    case Qt::Key_Home:
        closeCompletionList();
        c.pressHomeKey(mods.shift);
        commonKeyFunctions();
        return true;
    case Qt::Key_End:
        closeCompletionList();
        c.pressEndKey(mods.shift);
        commonKeyFunctions();
        return true;
    // Reached only when neither list took the key, so with a completion list open the first Escape
    // closes that list and a second one clears the cards, the menu, the find bar and the extra
    // cursors.
    case Qt::Key_Escape:
        m_notifiers->hoverContentNotifier.setValue(std::nullopt);
        m_notifiers->lspSignatureNotifier.setValue(std::nullopt);
        m_notifiers->contextMenuOffsetNotifier.setValue(QPointF(-1, -1));
        m_findController->setActive(false);
        m_findController->setReplaceMode(false);
        closeCompletionList();
        m_notifiers->hoverNotifier.setValue(std::nullopt);
        c.clearMultiCursors();
        m_signatureHelpActive = false;
        return true;
    case Qt::Key_Tab:
        // Asks for the list anew, because the step above may have just closed it, and then Tab
        // indents. A list that is present but empty got past that step and makes Tab do nothing.
        if (m_readOnly || c.language().suggestions())
            return true;
        c.indent();
        commonKeyFunctions();
        return true;
    case Qt::Key_PageUp:
        // Scrolls the view and leaves the caret and the selection where they are.
        pageScroll(-pageScrollDistance);
        return true;
    case Qt::Key_PageDown:
        pageScroll(pageScrollDistance);
        return true;
    default:
        // Return and printable characters end here on a press; keyPressEvent then turns them into
        // text.
        return false;
    }
}

bool Scrivel::event(QEvent* event)
{
    // Tab belongs to the editor, not to focus traversal.
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) {
            // QWidget::event would use Tab to move the focus to another widget, so the key is
            // delivered directly and the base class is not called.
            keyPressEvent(key);
            return true;
        }
    }
    return QWidget::event(event);
}

void Scrivel::keyPressEvent(QKeyEvent* event)
{
    if (handleKeyEvent(event)) {
        event->accept();
        return;
    }
    // Plain typing reaches the document through the key's text until the
    // platform text input takes it over.
    const EditorModifiers mods = EditorModifiers::of(event->modifiers());
    // Keys with Control or Meta are commands and must not leave text behind. Alt is let through,
    // since on some layouts it produces characters of its own.
    if (!m_controller->hasActiveComposition() && !mods.control && !mods.meta) {
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
            // Qt gives Return the text "\r", which the printable test below would reject, while
            // the document separates lines with "\n".
            typeText(QStringLiteral("\n"));
            event->accept();
            return;
        }
        const QString text = event->text();
        // Keys such as Escape carry control characters as their text; the test keeps them out of
        // the document.
        if (!text.isEmpty() && text.at(0).isPrint()) {
            // Recorded before the insertion, so that it is already in place when the controller
            // handles the text. Longer text is not a single typed character and is not recorded.
            if (ScalarOffsets::scalarLength(text) == 1)
                m_controller->setLastInsertedCharacter(text);
            typeText(text);
            event->accept();
            return;
        }
    }
    // The base class ignores the event, which lets Qt offer it to the parent widget.
    QWidget::keyPressEvent(event);
}

void Scrivel::keyReleaseEvent(QKeyEvent* event)
{
    if (handleKeyEvent(event)) {
        event->accept();
        return;
    }
    QWidget::keyReleaseEvent(event);
}
