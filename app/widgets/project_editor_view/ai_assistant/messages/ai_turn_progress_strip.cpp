#include "widgets/project_editor_view/ai_assistant/messages/ai_turn_progress_strip.h"

#include "infra/theme_helper/theme_helper.h"
#include "widgets/loading/orvane_spinner.h"
#include "widgets/project_editor_view/ai_assistant/parts/ai_message_text_size.h"
#include "widgets/project_editor_view/ai_assistant/parts/ai_work_log_text.h"

#include <QHBoxLayout>

AiTurnProgressStrip::AiTurnProgressStrip(QWidget* parent) : QWidget(parent)
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 4, 0, 0);
    layout->setSpacing(8);
    auto* spinner = new OrvaneSpinner(12, this);
    spinner->setColor(ThemeHelper::primary.at(0.85).toQColor());
    layout->addWidget(spinner, 0, Qt::AlignVCenter);
    m_label = new AiWorkLogText(1, this);
    layout->addWidget(m_label, 1);
}

void AiTurnProgressStrip::setLabel(const QString& label)
{
    QFont font = aiWorkLogFont(aiMessageTextSize(AiMessageTextSize::size12));
    font.setItalic(true);
    m_label->setRuns({{label, ThemeHelper::textMuted.toQColor(), font}});
}

QString AiTurnProgressStrip::label() const
{
    return m_label->text();
}
