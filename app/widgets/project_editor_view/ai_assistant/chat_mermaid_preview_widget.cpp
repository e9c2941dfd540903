/*
 * Shows a centred title and a note that the diagram preview is not available, using the given path
 * for nothing but the file name in that note.
 */
#include "widgets/project_editor_view/ai_assistant/chat_mermaid_preview_widget.h"

#include "utils/helper/project/project_workspace_helper.h"
#include "utils/helper/theme_helper/theme_helper.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

ChatMermaidPreviewWidget::ChatMermaidPreviewWidget(const QString& path, const QColor& background, QWidget* parent)
    : QWidget(parent)
{
    Q_UNUSED(background);
    auto* column = new QVBoxLayout(this);
    // This stretch and the equal one at the end keep the two labels in the vertical middle.
    column->addStretch(1);
    auto* title = new QLabel(QStringLiteral("Diagram preview"), this);
    title->setAlignment(Qt::AlignCenter);
    title->setStyleSheet(QStringLiteral("color: %1; font-weight: 600;").arg(ThemeHelper::text.toQColor().name()));
    column->addWidget(title);
    const QString name = ProjectWorkspaceHelper::fileNameForPath(path);
    auto* note = new QLabel(name.isEmpty() ? QStringLiteral("Not available in this build yet.")
                                           : name + QStringLiteral(" \u2014 not available in this build yet."),
                            this);
    note->setAlignment(Qt::AlignCenter);
    note->setWordWrap(true);
    // The muted colour is written with its alpha part; plain name() would drop it and make the
    // text opaque.
    note->setStyleSheet(QStringLiteral("color: %1;").arg(ThemeHelper::textMuted.toQColor().name(QColor::HexArgb)));
    column->addWidget(note);
    column->addStretch(1);
}
