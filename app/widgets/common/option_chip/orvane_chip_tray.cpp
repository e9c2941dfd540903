/*
 * Paints a rounded frame behind one child and uses layout margins to keep that child clear of the
 * outline.
 */
#include "widgets/common/option_chip/orvane_chip_tray.h"

#include "infra/theme_helper/theme_helper.h"
#include "widgets/common/ui_utils/theme/orvane_proxy_style.h"

#include <QPainter>
#include <QVBoxLayout>

#include <cmath>

OrvaneChipTray::OrvaneChipTray(QWidget* child, const QMarginsF& padding, QWidget* parent)
    : QWidget(parent), m_child(child)
{
    auto* layout = new QVBoxLayout(this);
    const double outline = ThemeHelper::controlOutlineWidth;
    // The outline is painted inside the widget's own rectangle, so its width is added to the
    // padding. With a 2-px outline, a padding of 8 gives a margin of 10. The sum is rounded once,
    // as layouts take whole pixels.
    layout->setContentsMargins(int(std::lround(padding.left() + outline)), int(std::lround(padding.top() + outline)),
                               int(std::lround(padding.right() + outline)),
                               int(std::lround(padding.bottom() + outline)));
    layout->setSpacing(0);
    if (child)
        layout->addWidget(child);
}

void OrvaneChipTray::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    OrvaneProxyStyle::paintShape(&painter, QRectF(rect()), {ShapeKind::RoundedRectangle, cornerRadius, {}},
                                 ThemeHelper::surface, ThemeHelper::orvaneControlBorder(ThemeHelper::hairline));
}
