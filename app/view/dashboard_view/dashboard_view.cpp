#include "view/dashboard_view/dashboard_view.h"

#include "utils/helper/theme_helper/theme_helper.h"

#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

DashboardView::DashboardView(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("DashboardView"));
    auto* title = new QLabel(QStringLiteral("Projects"), this);
    title->setObjectName(QStringLiteral("screenTitle"));
    title->setAlignment(Qt::AlignCenter);
    title->setStyleSheet(QStringLiteral("color: %1; font-family: Inter; font-size: 22px; font-weight: 700;")
                             .arg(QColor(ThemeHelper::text).name(QColor::HexArgb)));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(title);
}

DashboardView* DashboardView::create()
{
    return new DashboardView();
}

void DashboardView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), QColor(ThemeHelper::surface));
}
