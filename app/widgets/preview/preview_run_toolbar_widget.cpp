#include "widgets/preview/preview_run_toolbar_widget.h"

#include "infra/theme_helper/theme_helper.h"

PreviewRunToolbarWidget::PreviewRunToolbarWidget(PreviewTargetPlatform target, bool xcodeInstalled, QWidget* parent)
    : QLabel(parent)
{
    setStyleSheet(QStringLiteral("color: %1; font-size: 12px;").arg(ThemeHelper::textMuted.toQColor().name(QColor::HexArgb)));
    setTarget(target, xcodeInstalled);
}

void PreviewRunToolbarWidget::setTarget(PreviewTargetPlatform target, bool)
{
    setText(QStringLiteral("Preview on ") + PreviewTargetPlatformHelper::displayName(target));
}
