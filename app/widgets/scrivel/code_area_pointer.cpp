// Pointer input of the render box: a point to a document offset, caret
// placement, drag selection, double-click word selection, Option-click
// carets, the context menu, gutter and code-action clicks and the hover
// request after the pointer rests on a word.
//
// Modifiers: the definition click takes the platform's primary modifier
// (EditorModifiers); the Control-click context menu is Qt's Meta modifier,
// the macOS Control key; Option is Qt's Alt modifier.

#include "widgets/scrivel/code_area_pointer.h"
#include "widgets/scrivel/code_area_layout.h"
#include "widgets/scrivel/code_area_decorations.h"
#include "widgets/scrivel/code_area_folding.h"

#include "widgets/scrivel/code_area_painter.h"

#include "services/scrivel/caret_hit_helper.h"
#include "services/scrivel/definition_link_rules.h"
#include "services/scrivel/controller.h"
#include "services/scrivel/frame_scheduler.h"
#include "services/scrivel/pointer_select_helper.h"
#include "services/scrivel/scalar_offsets.h"
#include "services/scrivel/scroll.h"
#include "services/scrivel/shortcut_label.h"
#include "infra/clock/app_clock.h"

#include <QMetaMethod>
#include <QMouseEvent>

#include <algorithm>
#include <chrono>
#include <cmath>

using namespace ScrivelScrollControllerX;

// Turns the render box's mouse events into document offsets and from them into carets, selections,
// fold toggles and popup anchors. handleEvent notes the pointer position and the navigation
// modifier, works out the offset once, and passes both on to the hover, press, drag or release
// branch. A press in the text leaves its position, drag anchor and tap flag behind; the following
// moves and the release read them, and the release resets them. Offsets and columns count code
// points, while paragraph positions count UTF-16 units, so the hit tests convert between the two.
// Most hover changes wait for the end of the frame through deferAfterPointerDispatch.
CodeFieldPointerInput::CodeFieldPointerInput(CodeFieldRenderer& box)
    : m_box(box), m_hoverTimer(AppClock::instance().createTimer())
{
}

CodeFieldPointerInput::~CodeFieldPointerInput() = default;

void CodeFieldPointerInput::stopHover()
{
    m_hoverTimer->stop();
}

// Takes a point of the box to the scrolled content, where x 0 is the left edge of the text. Were
// gutter and padding 60 wide together and the text scrolled right by 100, a local x of 80 would
// become 120. A point over the gutter can come out negative.
QPointF CodeFieldPointerInput::contentPointFor(QPointF local) const
{
    return QPointF(local.x() - CodeFieldRenderer::gutterColumnWidth - CodeFieldRenderer::paddingLeft + m_box.hScroll(), local.y() + m_box.scrollY());
}

// Finds the line by y, asks its paragraph for the UTF-16 position nearest the point, corrects that
// at a glyph or at the line's end, and adds the column to the line's start. The point must be in
// content coordinates, as contentPointFor returns them. A document without lines gives offset 0.
ScalarOffset CodeFieldPointerInput::getTextOffsetFromPosition(QPointF point, bool snapToGlyphUnderX)
{
    ScrivelController& c = *m_box.m_controller;
    const qint64 count = c.document().lineCount();
    if (count == 0)
        return ScalarOffset(0);
    const qint64 line = m_box.m_layout->findVisibleLineByYPosition(point.y());
    // A text read anew may differ from the one its paragraph was laid out
    // from.
    if (!m_box.m_layout->cachedLineText(line))
        m_box.m_layout->forgetParagraph(line);
    const QString text = m_box.m_layout->lineText(line);
    const auto paragraph = m_box.m_painter->cachedParagraph(line);
    // Colour chips take room in the line that no character stands in.
    double x = point.x();
    if (!c.language().documentColors().isEmpty())
        x = ScrivelPointerSelectHelper::visualXToParagraphX(m_box.m_decor->colorChipsForLine(line, text, *paragraph), x);
    // The paragraph knows nothing of the lines above it, so y is made relative to the line's top.
    // Holding it within the paragraph's height makes a point above or below the line hit its first
    // or last row.
    const double y = std::clamp(point.y() - m_box.m_layout->getLineYOffset(line, m_box.hasActiveFolds()), 0.0, paragraph->height());
    // The index is held within the text because it is used below to slice the string.
    int p = std::clamp(paragraph->getPositionForOffset(QPointF(x, y)), 0, int(text.size()));
    if (snapToGlyphUnderX && p > 0) {
        // The character measured is the one that ends at p: for p = 2 in "abc" that is "b", units
        // 1 to 2. Its box lets the helper tell whether x lies on that character or after it.
        const int glyphStart = ScrivelCaretHitHelper::lastUtf16Start(QStringView(text).first(p));
        const QList<QRectF> boxes = paragraph->getBoxesForRange(glyphStart, p);
        if (!boxes.isEmpty())
            p = ScrivelCaretHitHelper::utf16IndexUnderX(p, text, x, boxes.first().left(), boxes.first().right());
    } else if (!snapToGlyphUnderX && !m_box.m_lineWrap && !text.isEmpty()) {
        // The helper gets x but no row, so it is asked only for unwrapped lines, where the last
        // character's box can be compared with x directly.
        const int lastStart = ScrivelCaretHitHelper::lastUtf16Start(text);
        const QList<QRectF> boxes = paragraph->getBoxesForRange(lastStart, int(text.size()));
        if (!boxes.isEmpty())
            p = ScrivelCaretHitHelper::snapUtf16Column(int(text.size()), p, boxes.first().left(), boxes.first().right(), x);
    }
    // A character above U+FFFF takes two UTF-16 units but one column: with such a character
    // between "a" and "b", p = 3 gives column 2.
    const qint64 column = ScalarOffsets::utf16ToScalarOffset(text, p);
    // The text comes from the layout and the line start from the document, so the sum is held
    // within the document.
    return ScalarOffset(std::clamp<qint64>(c.document().getLineStartOffset(line).value() + column, 0, c.document().length()));
}

// Uses the stored position in the box together with the present scroll, so the result changes when
// the text scrolls under a pointer that rests.
ScalarOffset CodeFieldPointerInput::textOffsetAtCurrentPointer()
{
    return getTextOffsetFromPosition(contentPointFor(m_lastPointerPosition));
}

QString CodeFieldPointerInput::documentTextForWords()
{
    return m_box.m_controller->document().text();
}

// Selects the word the helper finds around the offset. Where it finds none, the selection
// collapses to a caret there, held within the document.
void CodeFieldPointerInput::selectWordAtOffset(qint64 offset)
{
    ScrivelController& c = *m_box.m_controller;
    const auto range = ScrivelPointerSelectHelper::wordSelectionRange(
        ScrivelPointerSelectHelper::isEditorWordCharacter, offset, documentTextForWords());
    if (range)
        c.setSelection(TextSelection{ScalarOffset(range->start), ScalarOffset(range->end)});
    else
        c.setSelection(TextSelection::collapsed(ScalarOffset(std::clamp<qint64>(offset, 0, c.document().length()))));
    m_box.markNeedsPaint();
}

// Tells whether the character that starts at the offset belongs to a word. The offset equal to the
// document's length has no character after it and gives false.
bool CodeFieldPointerInput::isOffsetOverWord(ScalarOffset position)
{
    const qint64 offset = position.value();
    ScrivelController& c = *m_box.m_controller;
    if (offset < 0 || offset >= c.document().length())
        return false;
    const qint64 line = c.document().getLineAtOffset(ScalarOffset(offset));
    const QString text = c.document().getLineText(line);
    const qint64 column = ScalarOffset(offset) - c.document().getLineStartOffset(line);
    // The column counts code points and the string is indexed in UTF-16 units, so it is converted
    // before the character is read. An index at the end of the line's text has no character to
    // test.
    const qint64 index = ScalarOffsets::scalarToStringIndex(text, column);
    if (index >= text.size())
        return false;
    // Decoding to UCS-4 joins a surrogate pair, so the word test sees the whole character and not
    // its first half.
    const char32_t ch = QStringView(text).mid(index).toUcs4().value(0);
    return ScrivelPointerSelectHelper::isEditorWordCharacter(ch);
}

// Gives the line and the code point column, both from 0. In "ab", line break, "cd", offset 4 gives
// {1, 1}, and an offset of 5 or more gives the end of the last line, {1, 2}. A negative offset
// gives {0, 0}.
std::pair<qint64, qint64> CodeFieldPointerInput::offsetToLineChar(qint64 offset)
{
    ScrivelController& c = *m_box.m_controller;
    if (offset < 0)
        return {0, 0};
    if (offset >= c.document().length()) {
        // The lower bound keeps the line number at 0 when the document reports no lines.
        const qint64 last = std::max<qint64>(0, c.document().lineCount() - 1);
        return {last, ScalarOffsets::scalarLength(c.document().getLineText(last))};
    }
    const qint64 line = c.document().getLineAtOffset(ScalarOffset(offset));
    return {line, ScalarOffset(offset) - c.document().getLineStartOffset(line)};
}

// Runs the action after the frame, and only if the box still exists and is attached by then. The
// guard watches the box alone: an action that captures this relies on the pointer input living as
// long as its attached box.
void CodeFieldPointerInput::deferAfterPointerDispatch(std::function<void()> action)
{
    QPointer<CodeFieldRenderer> box(&m_box);
    FrameScheduler::instance().addPostFrameCallback([box, action = std::move(action)] {
        if (box && box->m_attached)
            action();
    });
}

// Compares the value twice: now, to queue no callback for a value already shown, and again after
// the frame, because the notifier may have changed in between.
void CodeFieldPointerInput::setHoverNotifierDeferred(std::optional<HoverAnchor> value)
{
    if (m_box.notifiers()->hoverNotifier.value() == value)
        return;
    auto shared = m_box.notifiers();
    deferAfterPointerDispatch([shared, value] {
        if (shared->hoverNotifier.value() != value)
            shared->hoverNotifier.setValue(value);
    });
}

void CodeFieldPointerInput::onExit()
{
    // Stopped at once, so that a hover request still waiting does not open a popup after the
    // pointer has left.
    m_hoverTimer->stop();
    deferAfterPointerDispatch([this] { clearDefinitionLinkHover(); });
}

void CodeFieldPointerInput::handleEvent(const QMouseEvent& event)
{
    if (!m_box.m_attached || !m_box.m_controller)
        return;
    const QPointF local = event.position();
    // Stored before the dispatch, since textOffsetAtCurrentPointer and pointerPosition answer from
    // it.
    m_lastPointerPosition = local;
    // Read anew from each mouse event, so a press is judged by the keys held with it and not by an
    // earlier key change.
    m_definitionModifierHeld = EditorModifiers::of(event.modifiers()).primaryAlone();
    const qint64 offset = getTextOffsetFromPosition(contentPointFor(local)).value();
    switch (event.type()) {
    case QEvent::MouseMove:
        if (event.buttons() == Qt::NoButton) {
            handleHover(local, offset);
        } else if (m_dragAnchorOffset && !m_lastDownWasDoubleClick && m_pointerDownPosition) {
            // The distance is measured straight from the press: a move by (3, 4) counts as 5.
            // Below dragSlop the selection stays as it is, so a slightly shaky click still only
            // places the caret.
            const QPointF moved = local - *m_pointerDownPosition;
            if (std::hypot(moved.x(), moved.y()) >= CodeFieldRenderer::dragSlop) {
                m_box.notifiers()->selectionActiveNotifier.setValue(true);
                // The anchor stays where the press was and goes in first; the offset under the
                // pointer is the moving end, so a drag can run backwards too.
                m_box.m_controller->setSelection(TextSelection{ScalarOffset(*m_dragAnchorOffset), ScalarOffset(offset)});
            }
        }
        return;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: {
        // A double click is recognised here from the press times, so the
        // toolkit's own double-click event counts as a press.
        const Qt::MouseButtons buttons = event.buttons();
        const bool control = event.modifiers().testFlag(Qt::MetaModifier);
        // Comes before the primary press, because a Control-click also arrives as a left button
        // press and would otherwise place a caret.
        if (event.button() == Qt::RightButton || (event.button() == Qt::LeftButton && control)) {
            handleContextPress(local, offset);
            return;
        }
        // The left button must be the only one down; a left press while another button is held
        // does nothing.
        if (event.button() == Qt::LeftButton && buttons == Qt::LeftButton)
            handlePrimaryPress(event, local, offset);
        return;
    }
    case QEvent::MouseButtonRelease:
        handleRelease(local);
        return;
    default:
        return;
    }
}

// Decides between leaving things alone, link mode, moving a shown popup's anchor, closing it and
// starting the wait for a new one. While the pointer is over the popup itself nothing changes, so
// the popup can be used.
void CodeFieldPointerInput::handleHover(QPointF local, qint64 offset)
{
    ScrivelEditorNotifiers& n = *m_box.notifiers();
    if (n.isHoveringPopup.value())
        return;
    if (m_definitionModifierHeld && isGoToDefinitionNavigationActive()) {
        // Link mode: the target is underlined and the hover popup stays shut.
        m_hoverTimer->stop();
        n.hoverNotifier.setValue(std::nullopt);
        n.hoverContentNotifier.setValue(std::nullopt);
        handleDefinitionLinkHover(offset);
        m_box.markNeedsPaint();
        return;
    }
    // Outside link mode any underline left from it has to go, as when the modifier was released
    // between two moves.
    clearDefinitionLinkHover();
    const auto [line, character] = offsetToLineChar(offset);
    const bool overWord = isOffsetOverWord(ScalarOffset(offset));
    if (const auto shown = n.hoverNotifier.value()) {
        // Still on the same character: the shown anchor only follows the pointer, with no new
        // wait.
        if (shown->line == line && shown->character == character && overWord) {
            setHoverNotifierDeferred(HoverAnchor{local, line, character});
            return;
        }
        if (!overWord) {
            m_hoverTimer->stop();
            setHoverNotifierDeferred(std::nullopt);
            return;
        }
    }
    if (!overWord) {
        m_hoverTimer->stop();
        setHoverNotifierDeferred(std::nullopt);
        return;
    }
    // The anchor is captured by value, so the request uses the point at which the wait began. An
    // anchor already shown for another character stays until this one replaces it.
    const HoverAnchor anchor{local, line, character};
    // The timer is this part's own: it never fires after the part is gone.
    m_hoverTimer->start(std::chrono::milliseconds(CodeFieldRenderer::hoverDelayMs), false,
        [this, anchor] { setHoverNotifierDeferred(anchor); });
}

// Closes what a new press makes stale. A context menu offset with x below 0 means closed, and (-1,
// -1) is the value written for that.
void CodeFieldPointerInput::closePressPopups()
{
    ScrivelEditorNotifiers& n = *m_box.notifiers();
    m_box.m_controller->language().closeSuggestions();
    n.lspSignatureNotifier.setValue(std::nullopt);
    if (n.contextMenuOffsetNotifier.value().x() >= 0)
        n.contextMenuOffsetNotifier.setValue(QPointF(-1, -1));
}

// Tries the targets in order: code-action marks, the gutter, then the text. A press that hits one
// of the first two returns early and leaves caret and selection as they were.
void CodeFieldPointerInput::handlePrimaryPress(const QMouseEvent& event, QPointF local, qint64 offset)
{
    ScrivelController& c = *m_box.m_controller;
    ScrivelEditorNotifiers& n = *m_box.notifiers();
    // Asked for ahead of the marks and the gutter, so that a press there takes the focus too.
    if (!m_box.m_hasFocus)
        Q_EMIT m_box.focusRequested();
    m_codeActionIconTapped = false;
    // Armed again only when the press reaches the caret placement at the end. A press on a mark
    // therefore does not count as a tap, and its release leaves the popup it opened in place.
    m_tapArmed = false;
    closePressPopups();

    if (n.lspActionNotifier.value()) {
        const QMap<qint64, QRectF>& marks = m_box.m_painter->codeActionIconRects();
        for (auto it = marks.cbegin(); it != marks.cend(); ++it) {
            const QRectF& r = it.value();
            // The right and bottom edges are excluded, so a point on the border between two
            // touching marks belongs to one of them only.
            if (r.left() <= local.x() && local.x() < r.right() && r.top() <= local.y() && local.y() < r.bottom()) {
                m_codeActionIconTapped = true;
                c.language().closeSuggestions();
                // A host connected to the signal shows the actions itself; without one, the
                // notifier carries the position for the popup.
                if (m_box.isSignalConnected(QMetaMethod::fromSignal(&CodeFieldRenderer::codeActionPopupRequested)))
                    Q_EMIT m_box.codeActionPopupRequested(LineIndex(it.key()), local);
                else
                    n.codeActionPopupOffsetNotifier.setValue(local);
                return;
            }
        }
    }

    // With folding on, the gutter takes the press even where no range starts. With folding off,
    // the press goes on as one in the text.
    if (local.x() < CodeFieldRenderer::gutterColumnWidth && m_box.m_enableFolding) {
        const double contentY = local.y() + m_box.scrollY();
        if (contentY >= 0) {
            const qint64 line = m_box.m_layout->findVisibleLineByYPosition(contentY);
            const FoldRangePtr range = m_box.m_folding->rangeAtLine(line);
            if (range && range->startLine < range->endLine)
                m_box.m_folding->toggleFoldRange(range);
        }
        return;
    }

    Q_EMIT m_box.focusRequested();
    m_pointerDownPosition = local;
    // The double-click test wants the character under the pointer, the caret the nearest gap. On
    // the right half of "b" in "abc" the snapped offset is 1, while offset is 2.
    const qint64 snapped = getTextOffsetFromPosition(contentPointFor(local), true).value();
    const qint64 nowUs = AppClock::instance().monotonicMs() * 1000;
    // Only a press at least 32 px from the previous one needs the word test,
    // which reads the document text.
    const bool near = m_lastClickPosition && std::hypot(local.x() - m_lastClickPosition->x(), local.y() - m_lastClickPosition->y()) <= 32;
    const bool doubleClick = ScrivelPointerSelectHelper::isWordDoubleClick(
        ScrivelPointerSelectHelper::isEditorWordCharacter, nowUs, snapped, local, m_lastClickTimeUs, m_lastClickOffset,
        m_lastClickPosition, near || !m_lastClickPosition ? QString() : documentTextForWords());
    // Recorded after the test, which compares this press with the previous one. A double click is
    // recorded too, so a third press is compared with the second.
    m_lastClickTimeUs = nowUs;
    m_lastClickPosition = local;
    m_lastClickOffset = snapped;
    m_lastDownWasDoubleClick = doubleClick;
    if (doubleClick) {
        selectWordAtOffset(snapped);
        // Without an anchor, moves before the release do not replace the selected word with a drag
        // selection.
        m_dragAnchorOffset.reset();
        return;
    }
    m_dragAnchorOffset = offset;
    // Command-click on macOS, Ctrl-click elsewhere: a navigable target under
    // the pointer goes to its definition through the host's handler; the
    // caret stays where it was.
    if (m_definitionModifierHeld && shouldInvokeGoToDefinitionAtOffset(offset)) {
        // The anchor set just above is dropped again, so a move before the release selects
        // nothing.
        m_dragAnchorOffset.reset();
        invokeGoToDefinitionAtOffset(offset, event.globalPosition());
        return;
    }
    m_tapArmed = true;
    if (event.modifiers().testFlag(Qt::AltModifier)) {
        const qint64 line = c.document().getLineAtOffset(ScalarOffset(offset));
        // An extra caret is kept as line and column: offset 14 on a line that starts at 10 becomes
        // character 4. The main selection stays as it is.
        c.addMultiCursor(MultiCursor{.character = ScalarOffset(offset) - c.document().getLineStartOffset(line), .line = line});
    } else {
        c.clearMultiCursors();
        c.setSelection(TextSelection::collapsed(ScalarOffset(offset)));
    }
}

// Keeps the selection when the press falls within it, both ends included, so the menu can act on
// it. With 5 to 9 selected, a press at 9 keeps it and one at 10 puts a caret there.
void CodeFieldPointerInput::handleContextPress(QPointF local, qint64 offset)
{
    ScrivelController& c = *m_box.m_controller;
    const TextSelection selection = c.selection();
    if (selection.isCollapsed() || ScalarOffset(offset) < selection.start() || ScalarOffset(offset) > selection.end()) {
        c.clearMultiCursors();
        c.setSelection(TextSelection::collapsed(ScalarOffset(offset)));
    }
    m_box.notifiers()->contextMenuOffsetNotifier.setValue(local);
    m_box.markNeedsPaint();
}

void CodeFieldPointerInput::handleRelease(QPointF local)
{
    // Worked out before the press state is reset below, since it needs both the flag and the press
    // position.
    const bool tapped = m_tapArmed && m_pointerDownPosition
        && std::hypot(local.x() - m_pointerDownPosition->x(), local.y() - m_pointerDownPosition->y()) < CodeFieldRenderer::dragSlop;
    // The colour lookup further down uses the point of the press, so it is copied before the
    // reset.
    const std::optional<QPointF> pressedAt = m_pointerDownPosition;
    m_pointerDownPosition.reset();
    m_dragAnchorOffset.reset();
    m_tapArmed = false;
    ScrivelEditorNotifiers& n = *m_box.notifiers();
    n.selectionActiveNotifier.setValue(false);
    // Only a tap in the text closes the popups and may open the colour picker; a drag or a double
    // click ends without either.
    if (tapped && !m_lastDownWasDoubleClick) {
        m_box.m_controller->language().closeSuggestions();
        n.lspSignatureNotifier.setValue(std::nullopt);
        n.codeActionPopupOffsetNotifier.setValue(std::nullopt);
        if (const std::optional<DocumentColor> color = m_box.m_decor->documentColorAt(*pressedAt))
            m_box.m_decor->showColorPicker(*color);
    }
    m_box.markNeedsPaint();
    if (!m_box.m_readOnly)
        m_box.m_controller->notifyListeners();
}
