#include "widgets/project_editor_view/editor_diff_review_widget.h"

#include "services/project/project_workspace_helper.h"
#include "widgets/common/ide/ide_unavailable_view.h"

#include <QVBoxLayout>

EditorDiffReviewWidget::EditorDiffReviewWidget(const QString& path, QWidget* parent)
    : QWidget(parent)
{
    QVBoxLayout* column = buildUnavailableViewBody(this, QStringLiteral("Change review"), ProjectWorkspaceHelper::fileNameForPath(path));
    finishUnavailableViewBody(column);
}
