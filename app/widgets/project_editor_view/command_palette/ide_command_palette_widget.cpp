/*
 * Draws the palette and turns typing, keys and clicks into a chosen command or a request to close.
 * Each change of the query goes through the registry's filter into m_results, and refresh hands
 * these to the list, picks the list or the empty text, and fits the card to the new height. The
 * list paints rows and reports clicks by index, so its rows must stay the same as m_results. Keys
 * are taken from the query field by an event filter before the field sees them. Closing and
 * running are left to the owner through signals.
 */
#include "widgets/project_editor_view/command_palette/ide_command_palette_widget.h"

#include "infra/crash/guarded_scope.h"
#include "infra/theme_helper/theme_helper.h"
#include "widgets/common/text_input/orvane_text_field.h"
#include "widgets/common/themed_label.h"
#include "widgets/common/ui_utils/material_icons/material_icons.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace {

constexpr int cardRadius = 12;
constexpr int fieldRowHeight = 52;
// Stands in for the list's height in cardFrame when there are no results, so the label and the
// card agree.
constexpr int emptyHeight = 56;
constexpr int listPadding = 6;
// How far the outermost shadow layer reaches past the card, before the downward shift.
constexpr int shadowMargin = 24;

QFont fontOf(double pixelSize, int weight)
{
    return ThemeHelper::font({.pixelSize = pixelSize, .weight = weight});
}

// The card: rounded, with a thin border; its shadow is painted by the overlay.
class PaletteCard : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        // The half-pixel inset puts the 1 px pen on pixel centres, so the straight edges stay
        // sharp and the border is not cut off at the widget's edge.
        shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), cardRadius, cardRadius);
        painter.fillPath(shape, ThemeHelper::panel.toQColor());
        painter.setPen(QPen(ThemeHelper::hairline.toQColor(), 1));
        painter.drawPath(shape);
    }
    // Stops presses on the card here; an ignored press would travel on to the overlay, the card's
    // parent.
    void mousePressEvent(QMouseEvent* event) override { event->accept(); }
};

class Divider : public QWidget {
public:
    // The fixed 1 px is counted in cardFrame and place; a thicker line needs both changed.
    explicit Divider(QWidget* parent = nullptr) : QWidget(parent) { setFixedHeight(1); }

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), ThemeHelper::hairline.toQColor()); }
};

} // namespace

// --- the rows ----------------------------------------------------------------------

IdeCommandPaletteList::IdeCommandPaletteList(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("ideCommandPaletteList"));
    // Without tracking, move events arrive only while a button is held, and the hover cursor would
    // not follow the mouse.
    setMouseTracking(true);
}

// Lays the rows out from top to bottom and keeps just their y and height; the width stays 0 until
// rowRect fills it in, so a resize needs no new layout. A plain row followed by one with a
// subtitle gives y 6 with height 38, then y 44 with height 52. The rectangles must be ready before
// updateGeometry and adjustSize, as both lead to sizeHint.
void IdeCommandPaletteList::setRows(const QList<IdeCommandDefinition>& rows, int selected)
{
    m_rows = rows;
    m_selected = selected;
    m_rects.clear();
    int y = listPadding;
    for (const IdeCommandDefinition& row : m_rows) {
        const int height = row.subtitle ? rowWithSubtitleHeight : rowHeight;
        m_rects.append(QRect(0, y, 0, height));
        y += height;
    }
    updateGeometry();
    adjustSize();
    update();
}

QRect IdeCommandPaletteList::rowRect(int index) const
{
    if (index < 0 || index >= m_rects.size())
        return {};
    const QRect& row = m_rects.at(index);
    return {0, row.y(), width(), row.height()};
}

QSize IdeCommandPaletteList::sizeHint() const
{
    // QRect::bottom is the last pixel inside the row, hence the + 1. For rows of 38 and 52 px the
    // last bottom is 95, so the height is 95 + 1 + 6 = 102.
    const int height = m_rects.isEmpty() ? 0 : m_rects.last().bottom() + 1 + listPadding;
    return {IdeCommandPaletteWidget::cardWidth, height};
}

// Compares y alone, since the stored rectangles have no width; a row therefore answers across the
// whole list. The padding above and below the rows gives -1.
int IdeCommandPaletteList::rowAt(QPoint position) const
{
    for (int i = 0; i < m_rects.size(); ++i)
        if (position.y() >= m_rects.at(i).top() && position.y() <= m_rects.at(i).bottom())
            return i;
    return -1;
}

void IdeCommandPaletteList::mouseMoveEvent(QMouseEvent* event)
{
    setCursor(rowAt(event->position().toPoint()) >= 0 ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void IdeCommandPaletteList::mouseReleaseEvent(QMouseEvent* event)
{
    // The row under the release point counts, wherever the button went down.
    const int index = rowAt(event->position().toPoint());
    if (event->button() == Qt::LeftButton && index >= 0)
        Q_EMIT rowClicked(index);
}

void IdeCommandPaletteList::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const int left = 16;
    const int right = width() - 16;
    const QFont title = fontOf(13, 600);
    const QFont subtitle = fontOf(11.5, 400);
    const QFont category = fontOf(11, 400);
    for (int i = 0; i < m_rows.size(); ++i) {
        const IdeCommandDefinition& command = m_rows.at(i);
        const QRect row = rowRect(i);
        if (i == m_selected) {
            QPainterPath fill;
            fill.addRoundedRect(QRectF(row).adjusted(6, 1, -6, -1), 8, 8);
            painter.fillPath(fill, ThemeHelper::primary.at(0.12).toQColor());
        }
        painter.setFont(category);
        // The category is measured first, in its own font, because the title and subtitle are
        // elided to what it leaves. In a list 558 px wide, a 60 px category leaves 558 - 16 - 60 -
        // 16 - 16 = 450 px; the max keeps a very narrow list from giving a negative width.
        const int categoryWidth = painter.fontMetrics().horizontalAdvance(command.category);
        painter.setPen(ThemeHelper::textMuted.toQColor());
        painter.drawText(QRect(right - categoryWidth, row.top(), categoryWidth, row.height()),
                         Qt::AlignRight | Qt::AlignVCenter, command.category);
        const int textWidth = std::max(0, right - categoryWidth - 16 - left);
        painter.setFont(title);
        painter.setPen(ThemeHelper::text.toQColor());
        if (!command.subtitle) {
            painter.drawText(QRect(left, row.top(), textWidth, row.height()), Qt::AlignLeft | Qt::AlignVCenter,
                             painter.fontMetrics().elidedText(command.title, Qt::ElideRight, textWidth));
            continue;
        }
        // In a 52 px row each half is 26 px: the title's box runs from 4 to 26 and sits on its
        // bottom edge, the subtitle's from 28 to 48 and hangs from its top, which keeps the two
        // lines close together.
        const int half = row.height() / 2;
        painter.drawText(QRect(left, row.top() + 4, textWidth, half - 4), Qt::AlignLeft | Qt::AlignBottom,
                         painter.fontMetrics().elidedText(command.title, Qt::ElideRight, textWidth));
        painter.setFont(subtitle);
        painter.setPen(ThemeHelper::textMuted.toQColor());
        painter.drawText(QRect(left, row.top() + half + 2, textWidth, half - 6), Qt::AlignLeft | Qt::AlignTop,
                         painter.fontMetrics().elidedText(*command.subtitle, Qt::ElideRight, textWidth));
    }
}

// --- the overlay -------------------------------------------------------------------

IdeCommandPaletteWidget::IdeCommandPaletteWidget(IdeCommandRegistry& registry, QWidget* parent)
    : QWidget(parent)
    , m_registry(registry)
    , m_results(registry.commands())
{
    setObjectName(QStringLiteral("ideCommandPalette"));
    m_card = new PaletteCard(this);
    m_card->setObjectName(QStringLiteral("ideCommandPaletteCard"));
    auto* column = new QVBoxLayout(m_card);
    // Keeps the children off the 1 px border that the card paints; these two vertical pixels are
    // part of the sums in cardFrame and place.
    column->setContentsMargins(1, 1, 1, 1);
    column->setSpacing(0);

    auto* fieldRow = new QWidget(m_card);
    fieldRow->setFixedHeight(fieldRowHeight);
    auto* row = new QHBoxLayout(fieldRow);
    row->setContentsMargins(16, 0, 16, 0);
    row->setSpacing(10);
    auto* icon = new QLabel(fieldRow);
    icon->setPixmap(MaterialIcons::icon(QStringLiteral("terminal"), 18, ThemeHelper::textSecondary).pixmap(18, 18));
    row->addWidget(icon);
    OrvaneTextField::Options field;
    field.style = {.pixelSize = 14, .color = ThemeHelper::text, .lineHeight = 1.4};
    field.onChanged = [this](const QString& text) { onQueryChanged(text); };
    m_query = new OrvaneTextField(field, fieldRow);
    m_query->setObjectName(QStringLiteral("ideCommandPaletteQuery"));
    m_query->setHintText(QString::fromUtf8("Type a command\xE2\x80\xA6"));
    row->addWidget(m_query, 1);
    column->addWidget(fieldRow);
    column->addWidget(new Divider(m_card));

    m_body = new QStackedWidget(m_card);
    m_list = new IdeCommandPaletteList;
    m_scroll = new QScrollArea;
    m_scroll->setWidget(m_list);
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->viewport()->setAutoFillBackground(false);
    m_scroll->setAutoFillBackground(false);
    // Must follow setWidget, which turns the list's background fill on; left on, it would cover
    // the card's panel colour.
    m_list->setAutoFillBackground(false);
    m_body->addWidget(m_scroll);
    m_empty = themedLabel(emptyText, {.pixelSize = 13, .color = ThemeHelper::textMuted});
    m_empty->setObjectName(QStringLiteral("ideCommandPaletteEmpty"));
    m_empty->setAlignment(Qt::AlignCenter);
    m_empty->setFixedHeight(emptyHeight);
    m_body->addWidget(m_empty);
    column->addWidget(m_body);
    connect(m_list, &IdeCommandPaletteList::rowClicked, this, [this](int index) {
        // The index comes from the list's own copy of the rows, so it is checked against the
        // current results before use.
        if (index >= 0 && index < m_results.size())
            Q_EMIT commandChosen(m_results.at(index));
    });

    // The field's own keys come after the palette's.
    m_query->editor()->installEventFilter(this);

    // Runs once all widgets exist, because refresh touches the list, the stack and the card. The
    // empty query replaces the plain command list from the initialiser with the registry's own
    // answer to an empty search.
    m_results = m_registry.filter(QString());
    refresh();
}

IdeCommandPaletteWidget::~IdeCommandPaletteWidget() = default;

bool IdeCommandPaletteWidget::showsEmptyText() const
{
    return m_body->currentWidget() == m_empty;
}

void IdeCommandPaletteWidget::onQueryChanged(const QString& text)
{
    m_results = m_registry.filter(text);
    // The old index could lie past the end of a shorter result list, and Enter uses it without a
    // check.
    m_selectedIndex = 0;
    refresh();
}

// Returns true for a key the palette has used up and false for one the query field should get.
bool IdeCommandPaletteWidget::onKeyEvent(const QKeyEvent& event)
{
    // Repeats of a held key go to the field, so a held arrow moves the selection one step and a
    // held Enter runs a command once.
    if (event.isAutoRepeat())
        return false;
    const int count = int(m_results.size());
    switch (event.key()) {
    case Qt::Key_Escape:
        Q_EMIT closeRequested();
        return true;
    case Qt::Key_Down:
        if (count > 0) {
            // Wraps from the last row to the first: with 3 rows, index 2 gives 3 % 3 = 0. The rows
            // and their heights are unchanged, so setRows is enough and the card needs no new
            // placing.
            m_selectedIndex = (m_selectedIndex + 1) % count;
            m_list->setRows(m_results, m_selectedIndex);
        }
        return true;
    case Qt::Key_Up:
        if (count > 0) {
            // Adding count keeps the value from going negative, as % in C++ keeps the sign: with 3
            // rows, index 0 gives (0 - 1 + 3) % 3 = 2.
            m_selectedIndex = (m_selectedIndex - 1 + count) % count;
            m_list->setRows(m_results, m_selectedIndex);
        }
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // The index is in range here: a new query resets it to 0 and the arrows keep it below
        // count.
        if (count > 0)
            Q_EMIT commandChosen(m_results.at(m_selectedIndex));
        return true;
    default:
        return false;
    }
}

bool IdeCommandPaletteWidget::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_query->editor() && event->type() == QEvent::KeyPress)
        return onKeyEvent(static_cast<const QKeyEvent&>(*event));
    return QWidget::eventFilter(watched, event);
}

void IdeCommandPaletteWidget::refresh()
{
    // The rows go in first, because place measures the list through its sizeHint.
    m_list->setRows(m_results, m_selectedIndex);
    m_body->setCurrentWidget(m_results.isEmpty() ? static_cast<QWidget*>(m_empty) : m_scroll);
    place();
}

// Takes the height the content needs, capped by the window share and by a 16 px gap on each side
// of the overlay. For a 1000 x 800 overlay in a window 800 high, the cap is 440; two plain rows
// need 52 + 1 + 88 + 2 = 143, so the card is 560 x 143 at x 220, y 180. With no results the height
// is 111.
QRect IdeCommandPaletteWidget::cardFrame(QSize size, int windowHeight) const
{
    const int width = std::min(cardWidth, std::max(0, size.width() - 32));
    const int maxHeight = std::min(int(windowHeight * cardHeightShare), std::max(0, size.height() - 32));
    const int content = fieldRowHeight + 1 + (m_results.isEmpty() ? emptyHeight : m_list->sizeHint().height()) + 2;
    const int height = std::min(content, maxHeight);
    // The card's top stays where the tallest card would sit, so the field
    // keeps its place while the list grows and shrinks below it.
    return {(size.width() - width) / 2, std::max(0, (size.height() - maxHeight) / 2), width, height};
}

void IdeCommandPaletteWidget::place()
{
    const int windowHeight = window() ? window()->height() : height();
    const QRect frame = cardFrame(size(), windowHeight);
    m_card->setGeometry(frame);
    // What is left for the list after the field row, the divider and the two border pixels: 143 -
    // 52 - 3 = 88 in the two-row case. When the card is capped, the list is taller than this and
    // scrolls.
    m_scroll->setFixedHeight(std::max(0, frame.height() - fieldRowHeight - 3));
    update();
}

void IdeCommandPaletteWidget::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    place();
}

void IdeCommandPaletteWidget::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Placed again on showing, as the window's height enters the frame and can differ from what it
    // was at construction.
    place();
    // After the first frame, as the field is on screen by then.
    GuardedScope::post(m_query, [field = m_query] { field->editor()->setFocus(Qt::OtherFocusReason); });
}

void IdeCommandPaletteWidget::mousePressEvent(QMouseEvent* event)
{
    // Accepted wherever it lands, so a press on the scrim does not reach the widgets underneath.
    event->accept();
    if (!m_card->geometry().contains(event->position().toPoint()))
        Q_EMIT closeRequested();
}

void IdeCommandPaletteWidget::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(rect(), ThemeHelper::black.at(scrimOpacity).toQColor());
    // A soft drop shadow under the card.
    const QRectF card = m_card->geometry();
    // Six rounded shapes, from 24 px down to 4 px beyond the card and each shifted 8 px down, add
    // up: the faint black overlaps most near the card and fades outwards. The card is a child
    // widget and is painted over the middle.
    for (int step = shadowMargin; step > 0; step -= 4) {
        QPainterPath shadow;
        shadow.addRoundedRect(card.adjusted(-step, -step + 8, step, step + 8), cardRadius + step, cardRadius + step);
        painter.fillPath(shadow, ThemeHelper::black.at(0.05).toQColor());
    }
}
