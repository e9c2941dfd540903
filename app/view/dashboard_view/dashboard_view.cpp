#include "view/dashboard_view/dashboard_view.h"

DashboardView::DashboardView(QWidget* parent)
    : TitledPlaceholderScreen(QStringLiteral("DashboardView"), QStringLiteral("Projects"), parent)
{
}

DashboardView* DashboardView::create()
{
    return new DashboardView();
}
