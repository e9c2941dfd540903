#include "widgets/preview/media_preview_widget.h"

#include "services/project/project_workspace_helper.h"
#include "widgets/common/ide/ide_unavailable_view_least.h"

#include <QVBoxLayout>

MediaPreviewWidget::MediaPreviewWidget(const QString& path, const QString& projectFolder, const QColor& background, QWidget* parent)
    : QWidget(parent)
{
    Q_UNUSED(projectFolder);
    Q_UNUSED(background);
    QVBoxLayout* column = buildUnavailableViewBody(this, QStringLiteral("Media preview"), ProjectWorkspaceHelper::fileNameForPath(path));
    finishUnavailableViewBody(column);
}
