/*
 * Lays out the question's prompt and below it one bulleted line per option, all built once in the
 * constructor.
 */
#include "widgets/project_editor_view/ai_assistant/messages/ai_question_card_least.h"

#include "infra/theme_helper/theme_helper.h"
#include "widgets/project_editor_view/ai_assistant/work_log/ai_work_log_text.h"

#include <QVBoxLayout>

AiQuestionCardReadOnlyWidget::AiQuestionCardReadOnlyWidget(const QString&, const AiQuestionPrompt& question, QWidget* parent)
    : QWidget(parent), m_question(question)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    layout->addWidget(new AiWorkLogText(question.prompt, ThemeHelper::text, aiWorkLogFont(12, 600), 4, this));
    for (const AiQuestionOption& option : question.options) {
        QString line = QStringLiteral("\u2022 ") + option.label;
        // Compares addresses, not labels, so a second option with the same label is not marked.
        // The loop must go by reference over this same question: a copied option would never
        // match.
        if (&option == question.recommendedOption())
            line += QStringLiteral(" (recommended)");
        layout->addWidget(new AiWorkLogText(line, ThemeHelper::textSecondary, aiWorkLogFont(12), 3, this));
    }
}
