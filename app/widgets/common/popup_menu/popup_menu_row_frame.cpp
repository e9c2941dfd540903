#include "widgets/common/popup_menu/popup_menu_row_frame.h"

#include "infra/theme_helper/theme_helper.h"
#include "widgets/common/ui_utils/theme/orvane_proxy_style.h"
#include "widgets/common/interactive/orvane_ink_well.h"
#include "widgets/common/painted_content.h"

#include <QEnterEvent>
#include <QPainter>

OrvanePopupMenuRowFrame::OrvanePopupMenuRowFrame(QWidget* parent) : QWidget(parent)
{
    m_ink = new OrvaneInkWell(
        new PaintedContent([this](QPainter& painter, const QRectF& rect) { paintContent(painter, rect); }), this);
    m_ink->setBorderRadius(cornerRadius);
    m_ink->setHoverColor(ThemeHelper::transparent);
    m_ink->setSplashColor(splashColor);
    m_ink->setOnHighlightChanged([this](bool pressed) { setPressed(pressed); });
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

QRect OrvanePopupMenuRowFrame::inkRect() const
{
    const QRect inner = rect().adjusted(horizontalInset, verticalInset, -horizontalInset, -verticalInset);
    return inner.adjusted(0, 0, -trailingWidth(), 0);
}

void OrvanePopupMenuRowFrame::refreshTap()
{
    if (isInteractive())
        m_ink->setOnTap([this] { tap(); });
    else
        m_ink->setOnTap(nullptr);
    m_ink->child()->update();
    update();
}

void OrvanePopupMenuRowFrame::relayout()
{
    m_ink->setGeometry(inkRect());
    updateGeometry();
    update();
}

void OrvanePopupMenuRowFrame::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    OrvaneProxyStyle::paintShape(&painter, QRectF(inkRect()), {ShapeKind::RoundedRectangle, cornerRadius, {}},
                                 backgroundColor(), BorderSide::none());
}

void OrvanePopupMenuRowFrame::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    m_ink->setGeometry(inkRect());
}

void OrvanePopupMenuRowFrame::enterEvent(QEnterEvent* event)
{
    QWidget::enterEvent(event);
    m_hovered = true;
    update();
}

void OrvanePopupMenuRowFrame::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    m_hovered = false;
    m_pressed = false;
    update();
}

void OrvanePopupMenuRowFrame::setPressed(bool pressed)
{
    if (m_pressed == pressed)
        return;
    m_pressed = pressed;
    update();
}
