/*
 * Shows a status activity as one small text label whose colour depends on whether work is still
 * going on.
 */
#include "widgets/project_editor_view/ai_assistant/ai_status_line_widget.h"

#include "infra/theme_helper/theme_helper.h"
#include "widgets/project_editor_view/ai_assistant/work_log/ai_work_log_text.h"

#include <QVBoxLayout>

AiStatusLineWidget::AiStatusLineWidget(QWidget* parent) : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 2, 0, 2);
    m_label = new AiWorkLogText(2, this);
    layout->addWidget(m_label);
}

void AiStatusLineWidget::setInputs(const AiStatusActivity& status, bool streaming)
{
    // Both conditions must hold: an activity still marked active is drawn muted once its message
    // has stopped streaming.
    const bool bright = streaming && status.isActive;
    m_label->setRuns({{status.label, bright ? ThemeHelper::textSecondary : ThemeHelper::textMuted, aiWorkLogFont(11)}});
}
