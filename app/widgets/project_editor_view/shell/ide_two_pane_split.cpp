/*
 * Places two panes next to each other and lets the user move the border between them. Drags,
 * resizes and config changes all go to the geometry object, which works out the widths; relayout
 * then applies its latest result to the panes and the handle. The panes are held by guarded
 * pointers, so either may disappear without breaking a later layout.
 */
#include "widgets/project_editor_view/shell/ide_two_pane_split.h"

#include <QMouseEvent>

#include <cmath>

// Turns mouse drags into horizontal steps for the split. Positions are global because each step
// moves the handle itself, which would shift local coordinates under the pointer. A press at 500
// followed by moves to 512 and 510 sends +12 and then -2.
class IdeTwoPaneSplit::Handle : public QWidget {
public:
    explicit Handle(IdeTwoPaneSplit* split)
        : QWidget(split)
        , m_split(split)
    {
        setCursor(Qt::SplitHCursor);
        setAttribute(Qt::WA_NoSystemBackground);
        setObjectName(QStringLiteral("ide_split_handle"));
    }

protected:
    void mousePressEvent(QMouseEvent* event) override
    {
        if (event->button() != Qt::LeftButton)
            return QWidget::mousePressEvent(event);
        m_lastX = event->globalPosition().x();
        m_dragging = true;
        event->accept();
    }
    void mouseMoveEvent(QMouseEvent* event) override
    {
        if (!m_dragging)
            return;
        const double x = event->globalPosition().x();
        const double dx = x - m_lastX;
        m_lastX = x;
        m_split->dragBy(dx);
    }
    void mouseReleaseEvent(QMouseEvent*) override { m_dragging = false; }

private:
    IdeTwoPaneSplit* m_split;
    double m_lastX = 0;
    bool m_dragging = false;
};

IdeTwoPaneSplit::IdeTwoPaneSplit(QWidget* leading, QWidget* trailing, IdeSessionSplitLayout& layout,
                                 IdeTwoPaneSplitConfig config, QWidget* parent)
    : QWidget(parent)
    , m_geometry(layout, std::move(config))
    , m_leading(leading)
    , m_trailing(trailing)
    , m_handle(new Handle(this))
{
    // Qt hides a widget when its parent changes, so each pane is shown again. The handle is raised
    // afterwards, as the panes were added above it.
    for (QWidget* pane : {leading, trailing}) {
        pane->setParent(this);
        pane->show();
    }
    m_handle->raise();
}

void IdeTwoPaneSplit::setConfig(IdeTwoPaneSplitConfig config)
{
    // Compared before setConfig overwrites the old values. Other changes, such as a new fraction,
    // do not trigger a layout here; the caller runs relayout for those.
    const bool collapseChanged = config.leadingCollapsed != m_geometry.config().leadingCollapsed
                                 || config.trailingCollapsed != m_geometry.config().trailingCollapsed;
    const bool wasReversed = m_geometry.config().reversed;
    m_geometry.setConfig(std::move(config));
    if (collapseChanged || wasReversed != m_geometry.config().reversed)
        relayout();
}

// After this the caller owns the panes, and relayout skips them since both pointers are null.
// Destroying the split while it is still their parent would delete them with it.
void IdeTwoPaneSplit::releasePanes()
{
    for (QWidget* pane : {m_leading.data(), m_trailing.data()}) {
        if (pane) {
            pane->hide();
            pane->setParent(nullptr);
        }
    }
    m_leading.clear();
    m_trailing.clear();
}

// A split that is itself the top-level widget uses its own width.
double IdeTwoPaneSplit::windowWidth() const
{
    const QWidget* top = window();
    return top && top != this ? top->width() : width();
}

void IdeTwoPaneSplit::dragBy(double dx)
{
    if (m_geometry.drag(dx))
        relayout();
}

void IdeTwoPaneSplit::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    relayout();
}

// The geometry speaks of the first and second slot from the left; `reversed` only decides which
// pane goes into which. A pane of width 0 is hidden. With a first width of 249.6 and a gap of 8,
// the first pane gets 250 pixels and the second starts at 258.
void IdeTwoPaneSplit::relayout()
{
    m_pass = m_geometry.layout(width(), windowWidth());
    const bool reversed = m_geometry.config().reversed;
    QWidget* first = reversed ? m_trailing.data() : m_leading.data();
    QWidget* second = reversed ? m_leading.data() : m_trailing.data();
    const int h = height();
    const int firstWidth = int(std::lround(m_pass.firstWidth));
    const int secondWidth = int(std::lround(m_pass.secondWidth));
    const int secondX = firstWidth + int(m_pass.gap);
    if (first) {
        first->setVisible(firstWidth > 0);
        first->setGeometry(0, 0, std::max(firstWidth, 0), h);
    }
    if (second) {
        second->setVisible(secondWidth > 0);
        second->setGeometry(secondX, 0, std::max(secondWidth, 0), h);
    }
    m_handle->setVisible(m_pass.handleShown());
    if (m_pass.handleShown()) {
        m_handle->setGeometry(int(std::lround(m_pass.handleX())), 0, int(IdeSplitConstants::handleWidth), h);
        // The handle must stay above the panes to receive the mouse where it overlaps them.
        m_handle->raise();
    }
}
