/*
 * Shows one file change as a rounded card holding a single text label. setInputs rebuilds the
 * label's coloured runs in full on each call, so nothing carries over from earlier inputs, and
 * paintEvent only draws the ground behind the label.
 */
#include "widgets/project_editor_view/ai_assistant/ai_file_diff_block_widget.h"

#include "infra/theme_helper/theme_helper.h"
#include "widgets/project_editor_view/ai_assistant/work_log/ai_work_log_text.h"

#include <QHBoxLayout>
#include <QPainter>

AiFileDiffBlockWidget::AiFileDiffBlockWidget(QWidget* parent) : QWidget(parent)
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(10, 8, 10, 8);
    m_label = new AiWorkLogText(1, this);
    layout->addWidget(m_label);
}

void AiFileDiffBlockWidget::setInputs(const AiFileDiffActivity& fileDiff, bool live, const QString& displayLabel)
{
    // An empty display label falls back to the full path, so the card always gets a first run.
    const QString label = displayLabel.isEmpty() ? fileDiff.path : displayLabel;
    QList<AiWorkLogText::Run> runs{{label, ThemeHelper::text, aiWorkLogFont(12, 500)}};
    runs.append({QStringLiteral("  +%1").arg(fileDiff.additions), aiWorkLogDone, aiWorkLogMonoFont(11)});
    runs.append({QStringLiteral(" \u2212%1").arg(fileDiff.deletions), ThemeHelper::danger, aiWorkLogMonoFont(11)});
    if (live)
        runs.append({QStringLiteral("  Writing\u2026"), ThemeHelper::textMuted, aiWorkLogFont(11)});
    m_label->setRuns(runs);
}

void AiFileDiffBlockWidget::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(ThemeHelper::outline.toQColor(), 1));
    painter.setBrush(ThemeHelper::panel.toQColor());
    // The half-pixel inset centres the 1-px outline on pixel centres: a card 100 px wide is
    // stroked from 0.5 to 99.5, which keeps the line sharp and unclipped.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
}
