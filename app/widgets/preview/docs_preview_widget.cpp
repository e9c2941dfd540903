/*
 * Fills the widget with the shared "unavailable" body, showing the file's name and, if there is a
 * callback, an "Edit source" button.
 */
#include "widgets/preview/docs_preview_widget.h"

#include "services/project/project_workspace_helper.h"
#include "widgets/common/ide/ide_unavailable_view_least.h"

#include <QPushButton>
#include <QVBoxLayout>

DocsPreviewWidget::DocsPreviewWidget(const QString& path, const QString& projectFolder, const QColor& background, std::function<void()> onEditSource, QWidget* parent)
    : QWidget(parent)
{
    Q_UNUSED(projectFolder);
    Q_UNUSED(background);
    QVBoxLayout* column = buildUnavailableViewBody(this, QStringLiteral("Docs preview"), ProjectWorkspaceHelper::fileNameForPath(path));
    // An empty callback gets no button, as calling it would throw. The button goes in before the
    // body is finished below.
    if (onEditSource) {
        auto* edit = new QPushButton(QStringLiteral("Edit source"), this);
        edit->setCursor(Qt::PointingHandCursor);
        QObject::connect(edit, &QPushButton::clicked, this, [onEditSource] { onEditSource(); });
        column->addWidget(edit, 0, Qt::AlignHCenter);
    }
    finishUnavailableViewBody(column);
}
