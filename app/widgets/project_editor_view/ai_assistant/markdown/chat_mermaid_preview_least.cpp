#include "widgets/project_editor_view/ai_assistant/chat_mermaid_preview_widget.h"

#include "services/project/project_workspace_helper.h"
#include "widgets/common/ide/ide_unavailable_view_least.h"

#include <QVBoxLayout>

ChatMermaidPreviewWidget::ChatMermaidPreviewWidget(const QString& path, const QColor& background, QWidget* parent)
    : QWidget(parent)
{
    Q_UNUSED(background);
    QVBoxLayout* column = buildUnavailableViewBody(this, QStringLiteral("Diagram preview"), ProjectWorkspaceHelper::fileNameForPath(path));
    finishUnavailableViewBody(column);
}
