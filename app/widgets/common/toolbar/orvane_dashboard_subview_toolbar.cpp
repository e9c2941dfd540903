/*
 * Assembles a fixed-height toolbar from a back button, a row of actions and an optional centre
 * widget. The toolbar sizes its split toolbar by hand, which in turn places the back button and
 * the main row; the main row lays out its actions with a box layout but positions the centre
 * itself. The back button's text takes another path: the source's changed signal leads to
 * refreshBackLabel, which reads the label anew and derives the tooltip from it.
 */
#include "widgets/common/toolbar/orvane_dashboard_subview_toolbar.h"

#include "infra/navigation/back_destination_source.h"
#include "infra/navigation/orvane_back_destination_helper.h"
#include "widgets/common/effective_size_hint.h"
#include "widgets/common/toolbar/orvane_mac_os_split_toolbar.h"
#include "widgets/common/toolbar/orvane_toolbar_back_button.h"
#include "widgets/common/toolbar/orvane_desktop_title_bar_drag_region.h"

#include <QHBoxLayout>
#include <QPainter>

namespace {

// The main row: the trailing actions after a drag region that takes the free
// width, and the centre element laid over the row.
class SubviewMainRow final : public QWidget {
public:
    SubviewMainRow(QWidget* centre, const QList<QWidget*>& trailing) : m_centre(centre)
    {
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        // Stretch 1 here against 0 for the actions gives the drag region all spare width and
        // pushes the actions to the right.
        layout->addWidget(new OrvaneDesktopTitleBarDragRegion(nullptr, /*expand=*/true), 1);
        for (QWidget* action : trailing)
            if (action)
                layout->addWidget(action, 0, Qt::AlignVCenter);
        if (m_centre) {
            // The centre becomes a child of the row but stays out of the layout, so it takes no
            // width from the drag region. It has to lie above that region to get its own mouse
            // events.
            m_centre->setParent(this);
            m_centre->raise();
        }
    }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QWidget::resizeEvent(event);
        placeCentre();
    }
    bool event(QEvent* event) override
    {
        // The layout does not manage the centre, so a changed size hint has to be answered here as
        // well as a resize. The event still goes on to QWidget.
        if (event->type() == QEvent::LayoutRequest)
            placeCentre();
        return QWidget::event(event);
    }

private:
    void placeCentre()
    {
        if (!m_centre)
            return;
        // The hint is cut to the row's size. In a row of 900 x 34, a centre of 200 x 30 lands at x
        // = 350 - 39 = 311 and y = 2.
        const QSize hint = effectiveSizeHint(m_centre).boundedTo(size());
        m_centre->setGeometry((width() - hint.width()) / 2 - OrvaneDashboardSubviewToolbar::centreShift,
                              (height() - hint.height()) / 2, hint.width(), hint.height());
    }

    QWidget* m_centre;
};

} // namespace

OrvaneDashboardSubviewToolbar::OrvaneDashboardSubviewToolbar(std::function<void()> onBack,
                                                             BackDestinationSource& source, QWidget* centre,
                                                             const QList<QWidget*>& trailing, PaletteColor background,
                                                             QWidget* parent)
    : QWidget(parent), m_background(background), m_source(&source)
{
    // Starts with an empty label; refreshBackLabel fills it once everything is built.
    m_back = new OrvaneToolbarBackButton(QString(), std::move(onBack));
    m_main = new SubviewMainRow(centre, trailing);
    // The split toolbar reparents the button and the row, which were created without a parent, and
    // so takes ownership of both.
    m_split = new OrvaneMacOsSplitToolbar(m_back, m_main, nullptr, /*singleRow=*/false, this);
    setFixedHeight(toolbarHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(m_source, &BackDestinationSource::changed, this, &OrvaneDashboardSubviewToolbar::refreshBackLabel);
    // The signal reports only later changes, so the first label is fetched here. This needs m_back
    // to exist.
    refreshBackLabel();
}

void OrvaneDashboardSubviewToolbar::refreshBackLabel()
{
    if (!m_source)
        return; // keeps the last label
    const QString label = m_source->label();
    m_back->setLabel(label, OrvaneBackDestinationHelper::tooltipFor(label));
}

void OrvaneDashboardSubviewToolbar::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // There is no layout on the toolbar itself, so this is where the split toolbar gets its size:
    // 1000 px wide leaves it 976, and below 24 px it gets 0.
    m_split->setGeometry(0, 0, qMax(0, width() - rightInset), height());
}

void OrvaneDashboardSubviewToolbar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // Fills the whole width, including the strip on the right that the split toolbar leaves free.
    painter.fillRect(rect(), m_background.toQColor());
}

// With no centre and no actions, the main row is one drag region across its full width.
OrvaneToolbarBackBar::OrvaneToolbarBackBar(std::function<void()> onBack, BackDestinationSource& source,
                                           QWidget* parent)
    : OrvaneDashboardSubviewToolbar(std::move(onBack), source, nullptr, {}, ThemeHelper::surface, parent)
{
}
