/*
 * Shows session tabs that are replaced as a whole: setTabs() discards the old tab widgets and
 * builds one per entry, and a tab is not updated after that. Each tab widget keeps a copy of its
 * entry and calls onSelect or onClose, leaving it to the owner to change the session and call
 * setTabs() again. The row lies in a scroll area without visible bars, and a stretch item at its
 * end, which setTabs() must keep, pushes the tabs to the left.
 */
#include "widgets/project_editor_view/bottom_panel/ide_workbench_session_tab_bar.h"

#include "infra/theme_helper/orvane_palette.h"
#include "infra/theme_helper/type_scale.h"
#include "widgets/loading/orvane_spinner.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QToolButton>

namespace {

// Needs no Q_OBJECT, as it declares no signals or slots and connects the close button to a lambda.
class SessionTabWidget final : public QWidget {
public:
    SessionTabWidget(const IdeWorkbenchSessionTab& tab, QWidget* parent) : QWidget(parent), m_tab(tab)
    {
        setFixedHeight(24);
        setCursor(Qt::PointingHandCursor);
        setObjectName(QStringLiteral("session-tab"));
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(6, 0, 2, 0);
        row->setSpacing(5);
        auto* badge = new QLabel(tab.glyph, this);
        badge->setFixedSize(14, 14);
        badge->setAlignment(Qt::AlignCenter);
        const QColor badgeColor = tab.isActive ? OrvanePalette::primary.toQColor() : OrvanePalette::textMuted.toQColor();
        badge->setStyleSheet(QStringLiteral("color: %1; font-family: monospace; font-size: %2px; font-weight: 700;")
                                 .arg(badgeColor.name(QColor::HexArgb)).arg(TypeScale::micro));
        row->addWidget(badge);
        if (tab.isRunning) {
            auto* spinner = new OrvaneSpinner(10, this);
            spinner->setColor(OrvanePalette::primary.toQColor());
            row->addWidget(spinner);
        }
        auto* title = new QLabel(tab.title, this);
        const QColor titleColor = tab.isActive ? OrvanePalette::text.toQColor() : OrvanePalette::textMuted.toQColor();
        // arg() fills the lowest placeholder number first, wherever it stands in the string:
        // colour, then weight as %2, then size as %3. Their order here must follow the numbers.
        title->setStyleSheet(QStringLiteral("color: %1; font-size: %3px; font-weight: %2;")
                                 .arg(titleColor.name(QColor::HexArgb))
                                 .arg(tab.isActive ? 600 : 500).arg(TypeScale::small));
        row->addWidget(title);
        auto* close = new QToolButton(this);
        close->setText(QStringLiteral("\u00D7"));
        close->setAutoRaise(true);
        close->setFixedSize(18, 18);
        close->setCursor(Qt::PointingHandCursor);
        close->setToolTip(QStringLiteral("Close"));
        close->setStyleSheet(QStringLiteral("QToolButton { color: %1; border: none; font-size: %2px; }")
                                 .arg(OrvanePalette::textMuted.css()).arg(TypeScale::body));
        // The button takes its own mouse events, so closing a tab does not select it as well. The
        // callback may be unset, and calling an empty std::function would throw.
        connect(close, &QToolButton::clicked, this, [this] {
            if (m_tab.onClose)
                m_tab.onClose();
        });
        row->addWidget(close);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        if (!m_tab.isActive)
            return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(OrvanePalette::outline.toQColor(), 1));
        painter.setBrush(OrvanePalette::hoverFill.toQColor());
        // The half-pixel inset centres the 1-pixel pen on whole pixels: in a tab 100 wide and 24
        // high the outline runs from 0.5 to 99.5 and from 0.5 to 23.5, inside the widget.
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
    }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        // After a press on the tab the release arrives here even from outside it, so the rect test
        // lets the user cancel by dragging away.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_tab.onSelect)
            m_tab.onSelect();
    }

private:
    IdeWorkbenchSessionTab m_tab;
};

} // namespace

// m_tabs is built on m_row, so m_row must stay declared before it. m_row has no parent until
// setWidget() hands it to the scroll area.
IdeWorkbenchSessionTabBar::IdeWorkbenchSessionTabBar(QWidget* trailing, QWidget* parent)
    : QWidget(parent), m_row(new QWidget), m_tabs(new QHBoxLayout(m_row))
{
    setFixedHeight(height);
    auto* outer = new QHBoxLayout(this);
    // The margins leave 28 - 1 - 2 = 25 pixels, enough for a 24-pixel tab above the bottom line.
    outer->setContentsMargins(4, 1, 0, 2);
    outer->setSpacing(0);
    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The row is widened to the viewport, which gives the stretch its space, and becomes wider
    // than it when the tabs need more.
    scroll->setWidgetResizable(true);
    scroll->viewport()->setAutoFillBackground(false);
    m_tabs->setContentsMargins(0, 0, 0, 0);
    m_tabs->setSpacing(2);
    m_tabs->addStretch(1);
    scroll->setWidget(m_row);
    // Has to follow setWidget(), which turns the background fill on.
    m_row->setAutoFillBackground(false);
    outer->addWidget(scroll, 1);
    trailing->setParent(this);
    outer->addWidget(trailing);
    outer->addSpacing(2);
}

void IdeWorkbenchSessionTabBar::setTabs(const QList<IdeWorkbenchSessionTab>& tabs)
{
    // Takes the front item until just the stretch is left: with three tabs the count goes from 4
    // to 1.
    while (m_tabs->count() > 1) {
        QLayoutItem* item = m_tabs->takeAt(0);
        if (QWidget* tab = item->widget()) {
            // Until it is deleted the old tab is still a child of the row, so it is hidden to keep
            // it from showing among the new ones.
            tab->hide();
            tab->deleteLater(); // the click that closes a tab may still run in it
        }
        // takeAt() hands over the layout item, which is separate from its widget and has to be
        // deleted here.
        delete item;
    }
    for (int i = 0; i < tabs.size(); ++i)
        m_tabs->insertWidget(i, new SessionTabWidget(tabs.at(i), m_row));
}

void IdeWorkbenchSessionTabBar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // height is the class constant, which hides QWidget::height(), so the line lies at y = 27, the
    // last pixel row.
    painter.fillRect(QRectF(0, height - 1, width(), 1), OrvanePalette::outline.toQColor());
}
