#include "widgets/preview/ide_build_performance_view_widget.h"

#include "widgets/common/ide/ide_unavailable_view_least.h"

#include <QVBoxLayout>

IdeBuildPerformanceViewWidget::IdeBuildPerformanceViewWidget(QWidget* parent)
    : QWidget(parent)
{
    QVBoxLayout* column = buildUnavailableViewBody(this, QStringLiteral("Build performance"), QString());
    finishUnavailableViewBody(column);
}
