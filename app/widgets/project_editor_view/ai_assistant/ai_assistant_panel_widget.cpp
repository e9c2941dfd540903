#include "widgets/project_editor_view/ai_assistant/ai_assistant_panel_widget.h"

#include "infra/theme_helper/theme_helper.h"

#include <QLabel>
#include <QVBoxLayout>

AiAssistantPanelWidget::AiAssistantPanelWidget(QWidget* parent)
    : QWidget(parent)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(14, 10, 14, 14);
    column->setSpacing(8);
    auto* title = new QLabel(QStringLiteral("AI assistant"), this);
    title->setStyleSheet(QStringLiteral("color: %1; font-weight: 600; font-size: 13px;")
                             .arg(ThemeHelper::text.toQColor().name(QColor::HexArgb)));
    auto* note = new QLabel(QStringLiteral("Chats with the assistant appear here."), this);
    note->setWordWrap(true);
    note->setStyleSheet(QStringLiteral("color: %1; font-size: 12px;")
                            .arg(ThemeHelper::textMuted.toQColor().name(QColor::HexArgb)));
    column->addWidget(title);
    column->addWidget(note);
    column->addStretch(1);
}
