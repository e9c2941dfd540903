/*
 * Shows a one-line header above the trimmed thinking text. The constructor builds both text
 * widgets empty, and setInputs replaces their runs on each call, so nothing carries over between
 * calls.
 */
#include "widgets/project_editor_view/ai_assistant/ai_thinking_block_widget.h"

#include "infra/theme_helper/theme_helper.h"
#include "widgets/project_editor_view/ai_assistant/work_log/ai_work_log_text.h"

#include <QVBoxLayout>

AiThinkingBlockWidget::AiThinkingBlockWidget(QWidget* parent) : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(14, 2, 14, 2);
    layout->setSpacing(4);
    m_header = new AiWorkLogText(QString(), ThemeHelper::textMuted, aiWorkLogFont(11, 500), 1, this);
    m_body = new AiWorkLogText(QString(), ThemeHelper::textMuted, aiWorkLogFont(11), 6, this);
    layout->addWidget(m_header);
    layout->addWidget(m_body);
}

void AiThinkingBlockWidget::setInputs(const QString& text, bool active, const std::optional<QDateTime>&,
                                      std::optional<qint64> durationMs)
{
    // An active block ignores the duration. Otherwise milliseconds are rounded to the nearest
    // second with a floor of one: 1499 gives 1, 1500 gives 2, and 200 would round to 0 but shows
    // 1.
    QString header = QStringLiteral("Thought");
    if (active)
        header = QStringLiteral("Thinking\u2026");
    else if (durationMs)
        header = QStringLiteral("Thought for %1 s").arg(std::max<qint64>(1, (*durationMs + 500) / 1000));
    m_header->setRuns({{header, ThemeHelper::textMuted, aiWorkLogFont(11, 500)}});
    m_body->setRuns({{text.trimmed(), ThemeHelper::textMuted, aiWorkLogFont(11)}});
}
