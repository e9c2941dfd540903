#include "widgets/preview/ide_build_performance_view_widget.h"

#include "utils/helper/project/project_workspace_helper.h"
#include "utils/helper/theme_helper/theme_helper.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

IdeBuildPerformanceViewWidget::IdeBuildPerformanceViewWidget(QWidget* parent)
    : QWidget(parent)
{
    auto* column = new QVBoxLayout(this);
    column->addStretch(1);
    auto* title = new QLabel(QStringLiteral("Build performance"), this);
    title->setAlignment(Qt::AlignCenter);
    title->setStyleSheet(QStringLiteral("color: %1; font-weight: 600;").arg(ThemeHelper::text.toQColor().name()));
    column->addWidget(title);
    const QString name = QString();
    auto* note = new QLabel(name.isEmpty() ? QStringLiteral("Not available in this build yet.")
                                           : name + QStringLiteral(" \u2014 not available in this build yet."),
                            this);
    note->setAlignment(Qt::AlignCenter);
    note->setWordWrap(true);
    note->setStyleSheet(QStringLiteral("color: %1;").arg(ThemeHelper::textMuted.toQColor().name(QColor::HexArgb)));
    column->addWidget(note);
    column->addStretch(1);
}
