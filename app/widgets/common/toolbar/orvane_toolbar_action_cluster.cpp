/*
 * Shows a changing set of buttons as one framed group. visibleChildren() decides who counts, and
 * sizeHint(), arrange() and paintEvent() each ask it anew, so all three switch between empty,
 * single and framed together. The buttons live in an inner row widget that clips them, while the
 * cluster paints the frame and dividers behind that row. An event filter on the buttons triggers
 * arrange(), which then tells the parent layout that the size hint may have changed.
 */
#include "widgets/common/toolbar/orvane_toolbar_action_cluster.h"

#include "infra/theme_helper/theme_helper.h"
#include "widgets/common/ui_utils/theme/orvane_proxy_style.h"
#include "widgets/common/effective_size_hint.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRegion>

namespace {
// Only a name on the widget; isPlaceholder() does not look at it.
const char* const placeholderName = "orvane.toolbarPlaceholder";

int outlineWidth()
{
    // Cut to whole pixels, as widget geometry is in integers.
    return int(ThemeHelper::controlOutlineWidth);
}
} // namespace

OrvaneToolbarActionCluster::OrvaneToolbarActionCluster(const QList<QWidget*>& children, QWidget* parent)
    : QWidget(parent), m_row(new QWidget(this))
{
    for (QWidget* child : children) {
        if (!child)
            continue;
        m_children.append(child);
        child->setParent(m_row);
        // Lets the cluster notice when a button is shown, hidden or laid out anew.
        child->installEventFilter(this);
    }
    // A toolbar row lower than the frame squeezes the row inside it.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Maximum);
    arrange();
}

QWidget* OrvaneToolbarActionCluster::placeholder()
{
    auto* widget = new QWidget;
    widget->setObjectName(QString::fromLatin1(placeholderName));
    widget->setFixedSize(0, 0);
    return widget;
}

bool OrvaneToolbarActionCluster::isPlaceholder(const QWidget* widget)
{
    // The class must be QWidget itself, so a button class with its own meta-object never matches,
    // even at size 0 x 0.
    return widget->metaObject() == &QWidget::staticMetaObject && widget->maximumSize() == QSize(0, 0)
           && widget->findChildren<QWidget*>().isEmpty();
}

QList<QWidget*> OrvaneToolbarActionCluster::visibleChildren() const
{
    QList<QWidget*> visible;
    for (QWidget* child : m_children)
        if (child->isVisibleTo(m_row) && !isPlaceholder(child))
            visible.append(child);
    return visible;
}

int OrvaneToolbarActionCluster::innerHeight() const
{
    // With a 2-px outline, a cluster 38 high or more gives the full 34, and one squeezed to 34
    // gives 30.
    return qBound(0, height() - 2 * outlineWidth(), int(rowHeight));
}

int OrvaneToolbarActionCluster::frameWidth() const
{
    const QList<QWidget*> visible = visibleChildren();
    int width = 0;
    for (QWidget* child : visible)
        width += effectiveSizeHint(child).width();
    // Three children of 40 px need 120 + 2 * 2 = 124. The qMax keeps an empty list from counting
    // -1 dividers.
    return width + dividerWidth * int(qMax(qsizetype(0), visible.size() - 1));
}

QSize OrvaneToolbarActionCluster::sizeHint() const
{
    const QList<QWidget*> visible = visibleChildren();
    if (visible.isEmpty())
        return {0, 0};
    if (visible.size() == 1)
        return effectiveSizeHint(visible.first());
    return {frameWidth() + 2 * outlineWidth(), rowHeight + 2 * outlineWidth()};
}

bool OrvaneToolbarActionCluster::eventFilter(QObject* watched, QEvent* event)
{
    // The flag ignores events that arrange() itself sets off in the children, which would
    // otherwise call it again from within.
    if (!m_arranging && (event->type() == QEvent::ShowToParent || event->type() == QEvent::HideToParent
                         || event->type() == QEvent::LayoutRequest))
        arrange();
    return QWidget::eventFilter(watched, event);
}

void OrvaneToolbarActionCluster::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    arrange();
}

void OrvaneToolbarActionCluster::arrange()
{
    m_arranging = true;
    const QList<QWidget*> visible = visibleChildren();
    if (visible.size() <= 1) {
        // No frame: the one child (if any) fills the cluster.
        m_row->setGeometry(rect());
        // Drops the mask left from an earlier framed state, which would still cut the lone child's
        // corners.
        m_row->clearMask();
        if (!visible.isEmpty())
            visible.first()->setGeometry(QRect(QPoint(0, 0), size()));
    } else {
        const int inset = outlineWidth();
        m_row->setGeometry(inset, inset, qMax(0, width() - 2 * inset), innerHeight());
        QPainterPath clip;
        clip.addRoundedRect(QRectF(m_row->rect()), rowCornerRadius, rowCornerRadius);
        // The mask keeps the outer buttons' backgrounds inside the rounded corners.
        m_row->setMask(QRegion(clip.toFillPolygon().toPolygon()));
        int x = 0;
        for (QWidget* child : visible) {
            const int w = effectiveSizeHint(child).width();
            child->setGeometry(x, 0, w, m_row->height());
            // Children of 40 and 50 px start at 0 and 42, leaving a 2-px gap for the divider.
            x += w + dividerWidth;
        }
    }
    m_arranging = false;
    // Called after the flag is cleared. The parent layout may need to give a new width, and the
    // dividers have to be redrawn where the children now end.
    updateGeometry();
    update();
}

void OrvaneToolbarActionCluster::paintEvent(QPaintEvent*)
{
    const QList<QWidget*> visible = visibleChildren();
    if (visible.size() < 2)
        return;
    QPainter painter(this);
    OrvaneProxyStyle::paintShape(&painter, QRectF(rect()), {ShapeKind::RoundedRectangle, cornerRadius, {}},
                                 ThemeHelper::surface.at(0.72), ThemeHelper::orvaneControlBorder(ThemeHelper::hairline));
    // Dividers between neighbours, in the gaps the row leaves for them.
    const int inset = outlineWidth();
    // Starts at the inset because the row does, and repeats arrange()'s steps in cluster
    // coordinates. A first child of 40 px puts the divider at 42 to 44, just before the second
    // child.
    int x = inset;
    for (int i = 0; i + 1 < visible.size(); ++i) {
        x += effectiveSizeHint(visible[i]).width();
        // A 34-px row gives a divider 22 high; at 12 px or less it vanishes.
        painter.fillRect(QRect(x, inset + dividerInset, dividerWidth, qMax(0, innerHeight() - 2 * dividerInset)),
                         ThemeHelper::hairline.toQColor());
        x += dividerWidth;
    }
}
