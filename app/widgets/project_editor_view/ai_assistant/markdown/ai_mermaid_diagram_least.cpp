/*
 * Shows the diagram source as one muted monospace run, replaced as a whole by each setInputs().
 * The height limit loses its fraction, so 99.9 caps the widget at 99 pixels.
 */
#include "widgets/project_editor_view/ai_assistant/markdown/ai_mermaid_diagram_least.h"

#include "infra/theme_helper/theme_helper.h"
#include "widgets/project_editor_view/ai_assistant/parts/ai_work_log_text.h"

#include <QVBoxLayout>

AiMermaidDiagramLeast::AiMermaidDiagramLeast(QWidget* parent) : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_source = new AiWorkLogText(12, this);
    layout->addWidget(m_source);
}

void AiMermaidDiagramLeast::setInputs(const QString& source, double maxHeight)
{
    m_source->setRuns({{source, ThemeHelper::textMuted, aiWorkLogMonoFont(10)}});
    setMaximumHeight(int(maxHeight));
}
