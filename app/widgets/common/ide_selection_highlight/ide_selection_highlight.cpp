/*
 * Turns the selection of a wrapped text field into boxes and paints them on a transparent child
 * laid over the field. Signals, scrolls and geometry events all end in scheduleMeasure, which
 * posts a single measure. That looks up the editable widget again, computes its boxes in this
 * widget's coordinates and, if they differ from the stored ones, repaints and emits boxesChanged.
 * The overlay keeps no state and reads the owner's boxes and colour when it paints.
 */
#include "widgets/common/ide_selection_highlight/ide_selection_highlight.h"

#include "infra/crash/guarded_scope.h"
#include "widgets/common/ide_selection_highlight/ide_selection_highlight_painter.h"

#include <QAbstractSlider>
#include <QEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextEdit>
#include <QTextLayout>
#include <QVBoxLayout>

#include <algorithm>

// Sits above the field as a sibling, so it must neither take its mouse input nor cover its text
// with a background.
class IdeSelectionHighlight::Overlay final : public QWidget {
public:
    explicit Overlay(IdeSelectionHighlight* owner) : QWidget(owner), m_owner(owner)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        if (m_owner->m_boxes.isEmpty())
            return;
        QPainter painter(this);
        IdeSelectionHighlightPainter::paint(&painter, m_owner->m_boxes, m_owner->m_color);
    }

private:
    IdeSelectionHighlight* m_owner;
};

namespace {

bool isEditable(const QWidget* widget)
{
    return qobject_cast<const QLineEdit*>(widget) || qobject_cast<const QTextEdit*>(widget)
           || qobject_cast<const QPlainTextEdit*>(widget);
}

QList<TextBox> lineEditBoxes(QLineEdit* edit)
{
    if (!edit->hasSelectedText())
        return {};
    // The caret rectangles of both selection ends; their centres are the
    // ends' x positions.
    const QRectF cursor = edit->inputMethodQuery(Qt::ImCursorRectangle).toRectF();
    const QRectF anchor = edit->inputMethodQuery(Qt::ImAnchorRectangle).toRectF();
    // A null rectangle means the field gave no position for that end, so no box can be formed.
    if (cursor.isNull() || anchor.isNull())
        return {};
    // The cursor may stand on either side of the anchor, depending on the direction of selecting
    // and of the text, so the ends are sorted.
    const double left = std::min(cursor.center().x(), anchor.center().x());
    const double right = std::max(cursor.center().x(), anchor.center().x());
    const double top = std::min(cursor.top(), anchor.top());
    // The bottom is the last pixel row of the caret, not the one after it: top 4 and height 16
    // give 19.
    const double bottom = std::max(cursor.top() + cursor.height() - 1, anchor.top() + anchor.height() - 1);
    return {TextBox{{left, top, right, bottom}, edit->layoutDirection()}};
}

// The boxes of a QTextEdit or QPlainTextEdit selection in viewport coordinates.
template <class Edit>
QList<TextBox> textEditBoxes(Edit* edit)
{
    const QTextCursor cursor = edit->textCursor();
    if (!cursor.hasSelection())
        return {};
    const int start = cursor.selectionStart();
    const int end = cursor.selectionEnd();
    QTextDocument* document = edit->document();
    QList<TextBox> boxes;
    // The condition lets in a block that starts exactly at the selection's end; it yields no box,
    // because its range is empty and the selection does not run through it.
    for (QTextBlock block = document->findBlock(start); block.isValid() && block.position() <= end;
         block = block.next()) {
        const QTextLayout* layout = block.layout();
        // Folded or not yet laid out blocks have no lines to measure.
        if (!block.isVisible() || !layout || layout->lineCount() == 0)
            continue;
        // Where the block's layout sits in the viewport: the caret rectangle at
        // the block's start minus that position inside the layout.
        QTextCursor blockStart(document);
        blockStart.setPosition(block.position());
        const QRectF startRect = edit->cursorRect(blockStart);
        const QTextLine firstLine = layout->lineAt(0);
        // Taking the origin from the caret includes scrolling and margins. Subtracting
        // cursorToX(0) removes the offset that indent or alignment gives the first line, which is
        // added again for each line below.
        const QPointF origin(startRect.left() - firstLine.cursorToX(0), startRect.top() - firstLine.y());

        // Offsets from here on are relative to the block, whose length counts its closing
        // separator. For a block at 10 with length 6 and a selection from 12 to 20, from is 2, to
        // is min(10, 5) = 5, and throughBlockEnd holds because 10 > 5.
        const int from = std::max(start - block.position(), 0);
        const int to = std::min(end - block.position(), block.length() - 1);
        const bool throughBlockEnd = end - block.position() > block.length() - 1;
        for (int i = 0; i < layout->lineCount(); ++i) {
            const QTextLine line = layout->lineAt(i);
            const int lineStart = line.textStart();
            const int lineEnd = lineStart + line.textLength();
            // Cuts the selection to this visual line; a wrapped block has several, and each gets
            // its own box.
            const int a = std::max(from, lineStart);
            const int b = std::min(to, lineEnd);
            // An empty last line counts when the selection runs through it.
            const bool emptyLineSelected = lineStart == lineEnd && from <= lineStart && throughBlockEnd;
            // a > b means the selection lies wholly before or after this line. Equal ends mean it
            // only touches the line's edge, except on a selected empty line, which gets a box of
            // zero width.
            if (a > b || (a == b && !emptyLineSelected))
                continue;
            const double x1 = line.cursorToX(a);
            const double x2 = line.cursorToX(b);
            const Qt::LayoutDirection direction =
                block.textDirection() == Qt::RightToLeft ? Qt::RightToLeft : Qt::LeftToRight;
            // In right-to-left text the later position has the smaller x, so the two are ordered
            // before they become left and right.
            boxes.append(TextBox{{origin.x() + std::min(x1, x2), origin.y() + line.y(), origin.x() + std::max(x1, x2),
                                  origin.y() + line.y() + line.height()},
                                 direction});
        }
    }
    return boxes;
}

// mapTo requires `into` to be an ancestor of `from`. `from` must be the widget the boxes were
// measured in: the viewport for the text edits, the field itself for a line edit.
QList<TextBox> mapped(QList<TextBox> boxes, const QWidget* from, const QWidget* into)
{
    for (TextBox& box : boxes) {
        const QPointF topLeft = from->mapTo(into, QPointF(box.rect.left, box.rect.top));
        const QPointF bottomRight = from->mapTo(into, QPointF(box.rect.right, box.rect.bottom));
        box.rect = {topLeft.x(), topLeft.y(), bottomRight.x(), bottomRight.y()};
    }
    return boxes;
}

} // namespace

// Adding the field to the layout makes it a child of this widget. The overlay is created after it,
// stays out of the layout and gets its size in resizeEvent.
IdeSelectionHighlight::IdeSelectionHighlight(QWidget* field, const QColor& color, QWidget* parent)
    : QWidget(parent), m_field(field), m_color(color)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(field);
    m_overlay = new Overlay(this);
    m_overlay->raise();
    trackEditable();
    scheduleMeasure();
}

// The field is deleted by the QWidget destructor, after this class's members are gone, but
// connections to this object last until the QObject destructor. Cutting them here keeps a late
// signal from the dying field from calling scheduleMeasure.
IdeSelectionHighlight::~IdeSelectionHighlight()
{
    for (const QMetaObject::Connection& connection : std::as_const(m_editableConnections))
        disconnect(connection);
    for (const QMetaObject::Connection& connection : std::as_const(m_listenableConnections))
        disconnect(connection);
}

void IdeSelectionHighlight::setColor(const QColor& color)
{
    if (color == m_color)
        return;
    m_color = color;
    m_overlay->update();
    scheduleMeasure();
}

// Replaces the earlier sources rather than adding to them; null entries are skipped.
void IdeSelectionHighlight::setListenables(const QList<QAbstractSlider*>& listenables)
{
    for (const QMetaObject::Connection& connection : std::as_const(m_listenableConnections))
        disconnect(connection);
    m_listenableConnections.clear();
    for (QAbstractSlider* slider : listenables) {
        if (slider)
            listenTo(slider, m_listenableConnections);
    }
    scheduleMeasure();
}

QWidget* IdeSelectionHighlight::findEditable(QWidget* root)
{
    if (!root)
        return nullptr;
    if (isEditable(root))
        return root;
    QWidget* found = nullptr;
    const QList<QWidget*> descendants = root->findChildren<QWidget*>(); // depth first
    for (QWidget* widget : descendants) {
        // No break here: a later match replaces an earlier one, so the last in the walk wins.
        if (isEditable(widget))
            found = widget;
    }
    return found;
}

QList<TextBox> IdeSelectionHighlight::selectionBoxes(QWidget* editable, const QWidget* into)
{
    if (auto* line = qobject_cast<QLineEdit*>(editable))
        return mapped(lineEditBoxes(line), line, into);
    if (auto* text = qobject_cast<QTextEdit*>(editable))
        return mapped(textEditBoxes(text), text->viewport(), into);
    if (auto* plain = qobject_cast<QPlainTextEdit*>(editable))
        return mapped(textEditBoxes(plain), plain->viewport(), into);
    return {};
}

void IdeSelectionHighlight::listenTo(QAbstractSlider* slider, QList<QMetaObject::Connection>& into)
{
    into.append(connect(slider, &QAbstractSlider::valueChanged, this, &IdeSelectionHighlight::scheduleMeasure));
    // A range change can move the content without a change of value, so both signals count.
    into.append(connect(slider, &QAbstractSlider::rangeChanged, this, &IdeSelectionHighlight::scheduleMeasure));
}

// Moves the signal connections and event filters to the editable widget found now. It runs before
// every measurement, so a field whose inner editor was replaced is followed, and it returns early
// while the editor stays the same, which avoids duplicate connections.
void IdeSelectionHighlight::trackEditable()
{
    QWidget* editable = findEditable(m_field);
    if (editable == m_editable)
        return;
    for (const QMetaObject::Connection& connection : std::as_const(m_editableConnections))
        disconnect(connection);
    m_editableConnections.clear();
    if (m_editable)
        m_editable->removeEventFilter(this);
    // The guarded pointers are null if the old editor was deleted meanwhile, so nothing is removed
    // from a dead widget.
    if (m_editableViewport)
        m_editableViewport->removeEventFilter(this);
    m_editable = editable;
    m_editableViewport = nullptr;
    if (!editable)
        return;
    editable->installEventFilter(this);
    // Takes no arguments, so it fits signals with different parameters.
    const auto schedule = [this] { scheduleMeasure(); };
    if (auto* line = qobject_cast<QLineEdit*>(editable)) {
        m_editableConnections.append(connect(line, &QLineEdit::selectionChanged, this, schedule));
        m_editableConnections.append(connect(line, &QLineEdit::cursorPositionChanged, this, schedule));
        m_editableConnections.append(connect(line, &QLineEdit::textChanged, this, schedule));
    } else if (auto* text = qobject_cast<QTextEdit*>(editable)) {
        m_editableConnections.append(connect(text, &QTextEdit::selectionChanged, this, schedule));
        m_editableConnections.append(connect(text, &QTextEdit::cursorPositionChanged, this, schedule));
        m_editableConnections.append(connect(text, &QTextEdit::textChanged, this, schedule));
        listenTo(text->verticalScrollBar(), m_editableConnections);
        listenTo(text->horizontalScrollBar(), m_editableConnections);
        m_editableViewport = text->viewport();
    } else if (auto* plain = qobject_cast<QPlainTextEdit*>(editable)) {
        m_editableConnections.append(connect(plain, &QPlainTextEdit::selectionChanged, this, schedule));
        m_editableConnections.append(connect(plain, &QPlainTextEdit::cursorPositionChanged, this, schedule));
        m_editableConnections.append(connect(plain, &QPlainTextEdit::textChanged, this, schedule));
        listenTo(plain->verticalScrollBar(), m_editableConnections);
        listenTo(plain->horizontalScrollBar(), m_editableConnections);
        m_editableViewport = plain->viewport();
    }
    // The viewport can change size while its editor does not, for instance when a scroll bar
    // appears, so it is watched too. A line edit has none.
    if (m_editableViewport)
        m_editableViewport->installEventFilter(this);
}

void IdeSelectionHighlight::scheduleMeasure()
{
    // While a measurement is posted, further requests fold into it.
    if (m_updatePending)
        return;
    m_updatePending = true;
    GuardedScope::post(this, [this] { measure(); });
}

void IdeSelectionHighlight::measure()
{
    // Cleared first, so that a change arriving during the measurement, or from a boxesChanged
    // handler, posts a new one.
    m_updatePending = false;
    trackEditable();
    QList<TextBox> boxes;
    // With no editor or an empty size the list stays empty, which clears a highlight shown before.
    if (m_editable && !size().isEmpty() && !m_editable->size().isEmpty())
        boxes = selectionBoxes(m_editable, this);
    if (boxes == m_boxes)
        return;
    // Stored before the signal, so handlers that call boxes() see the new value.
    m_boxes = boxes;
    m_overlay->update();
    Q_EMIT boxesChanged();
}

bool IdeSelectionHighlight::eventFilter(QObject* watched, QEvent* event)
{
    Q_UNUSED(watched);
    switch (event->type()) {
    case QEvent::Resize:
    case QEvent::Move:
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::LayoutRequest:
    case QEvent::FontChange:
        scheduleMeasure();
        break;
    default:
        break;
    }
    // The filter sees the event before the field handles it, which is why measuring is only
    // posted, and returning false lets the field handle it as usual.
    return false;
}

void IdeSelectionHighlight::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The overlay is outside the layout, so it has to be resized by hand and kept above the field.
    m_overlay->setGeometry(rect());
    m_overlay->raise();
    scheduleMeasure();
}
