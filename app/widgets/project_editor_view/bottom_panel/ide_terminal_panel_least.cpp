/*
 * Builds a fixed panel: one muted 12-pixel label, pinned to the top of a column with margins and
 * owned through its Qt parent, with nothing to refresh later.
 */
#include "widgets/project_editor_view/bottom_panel/ide_terminal_panel_least.h"

#include "infra/theme_helper/theme_helper.h"

#include <QLabel>
#include <QVBoxLayout>

IdeTerminalPanelWidget::IdeTerminalPanelWidget(QWidget* parent) : QWidget(parent)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(10, 8, 10, 8);
    auto* note = new QLabel(QStringLiteral("No terminal session."), this);
    note->setStyleSheet(QStringLiteral("color: %1; font-size: 12px;").arg(ThemeHelper::textMuted.css()));
    column->addWidget(note, 0, Qt::AlignTop);
}
