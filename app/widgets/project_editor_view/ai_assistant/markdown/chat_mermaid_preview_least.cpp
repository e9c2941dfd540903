/*
 * Fills the widget with a plain notice: a fixed title and the file name taken from the path go
 * into a column, which a second call then finishes.
 */
#include "widgets/project_editor_view/ai_assistant/markdown/chat_mermaid_preview_least.h"

#include "services/project/project_workspace_helper.h"
#include "widgets/common/ide/ide_unavailable_view_least.h"

#include <QVBoxLayout>

ChatMermaidPreviewLeast::ChatMermaidPreviewLeast(const QString& path, const QColor& background, QWidget* parent)
    : QWidget(parent)
{
    Q_UNUSED(background);
    QVBoxLayout* column = buildUnavailableViewBody(this, QStringLiteral("Diagram preview"), ProjectWorkspaceHelper::fileNameForPath(path));
    finishUnavailableViewBody(column);
}
