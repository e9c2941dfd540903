/*
 * Shows one status activity as a mark beside a label. The constructor builds the row without
 * content, and setInputs sets mark, colour and text together, so it can be called again whenever
 * the status or the streaming state changes.
 */
#include "widgets/project_editor_view/ai_assistant/cards/ai_status_line_widget.h"

#include "infra/theme_helper/theme_helper.h"
#include "widgets/project_editor_view/ai_assistant/parts/ai_message_text_size.h"
#include "widgets/project_editor_view/ai_assistant/cards/ai_status_step_icon.h"
#include "widgets/project_editor_view/ai_assistant/parts/ai_work_log_text.h"

#include <QHBoxLayout>

AiStatusLineWidget::AiStatusLineWidget(QWidget* parent) : QWidget(parent)
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 2, 0, 2);
    layout->setSpacing(8);
    m_mark = new AiStatusMarkWidget(14, this);
    layout->addWidget(m_mark, 0, Qt::AlignTop);
    m_label = new AiWorkLogText(2, this);
    layout->addWidget(m_label, 1);
}

void AiStatusLineWidget::setInputs(const AiStatusActivity& status, bool streaming)
{
    // Done wins over active. An active status outside a streaming answer keeps the dot, so no
    // spinner is left turning, yet its label stays bright because the colour looks at isActive
    // alone.
    AiStatusMark mark = AiStatusMark::dot;
    if (status.isDone)
        mark = AiStatusMark::check;
    else if (status.isActive && streaming)
        mark = AiStatusMark::spinner;
    m_mark->setMark(mark, ThemeHelper::textMuted.toQColor());
    m_label->setRuns({{status.label, status.isActive ? ThemeHelper::text.toQColor() : ThemeHelper::textMuted.toQColor(),
                       aiWorkLogFont(aiMessageTextSize(AiMessageTextSize::size11))}});
}

QString AiStatusLineWidget::labelText() const
{
    return m_label->text();
}
