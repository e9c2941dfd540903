/*
 * Lays out a text as a column of widgets, one for each segment that
 * AiMarkdownProse::styledProseSegments() yields. The constructor sends code segments to
 * codeBlock(), which puts a label in a scroll area inside a painted AiCodeBoxFrame, and the rest
 * to proseSegment(), which shows the HTML of proseHtml() in a wrapping label. Nothing is updated
 * later: a new text or base size needs a new widget.
 */
#include "widgets/project_editor_view/ai_assistant/markdown/ai_chat_styled_prose_widget.h"

#include "infra/theme_helper/theme_helper.h"
#include "services/ai/display/ai_markdown_prose.h"
#include "widgets/project_editor_view/ai_assistant/markdown/ai_chat_prose_style.h"
#include "widgets/project_editor_view/ai_assistant/parts/ai_measured_label.h"

#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace {

// Inline code becomes a styled span at 0.92 of the base size, rounded and at least 1 pixel: 14
// gives 12.88, so 13px.
QString proseHtml(const QString& segment, double baseSize)
{
    const QString code = QStringLiteral("<span style=\"font-family: monospace; font-size: %1px; color: %2; "
                                        "background-color: %3;\">")
                             .arg(qMax(1, qRound(baseSize * 0.92)))
                             .arg(ThemeHelper::textSecondary.toQColor().name(), aiProseCodeBackground.toQColor().name());
    QString html = QStringLiteral("<p style=\"line-height: 155%; margin: 0px;\">");
    for (const AiMarkdownProse::Run& run : AiMarkdownProse::proseRuns(segment)) {
        // Escaping comes before the line breaks go in; the other way round the <br/> tags would
        // show as text.
        QString escaped = aiHtmlEscaped(run.text);
        escaped.replace(u'\n', QStringLiteral("<br/>"));
        html += run.code ? code + escaped + QStringLiteral("</span>") : escaped;
    }
    return html + QStringLiteral("</p>");
}

QWidget* proseSegment(const QString& segment, double baseSize)
{
    // A blank segment still yields a widget with the usual object name, but no height, so each
    // segment has one child in the layout.
    if (segment.trimmed().isEmpty()) {
        auto* empty = new QWidget;
        empty->setObjectName(QStringLiteral("proseSegment"));
        empty->setFixedHeight(0);
        return empty;
    }
    auto* label = new AiMeasuredLabel(proseHtml(segment, baseSize));
    label->setObjectName(QStringLiteral("proseSegment"));
    label->setTextFormat(Qt::RichText);
    label->setWordWrap(true);
    label->setFont(aiProseFont(baseSize));
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, ThemeHelper::text);
    label->setPalette(palette);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return label;
}

QWidget* codeBlock(const QString& body, double baseSize)
{
    auto* frame = new AiCodeBoxFrame;
    frame->setObjectName(QStringLiteral("codeBlock"));
    auto* layout = new QVBoxLayout(frame);
    layout->setContentsMargins(12, 12, 12, 12);
    auto* code = new QLabel;
    code->setObjectName(QStringLiteral("codeText"));
    code->setTextFormat(Qt::RichText);
    // The body is escaped, so tags in the code show as written, and <pre> keeps its spaces and
    // line breaks.
    code->setText(QStringLiteral("<pre style=\"line-height: 145%; margin: 0px;\">") + aiHtmlEscaped(body)
                  + QStringLiteral("</pre>"));
    code->setFont(aiProseMonoFont(baseSize * 0.92));
    QPalette palette = code->palette();
    palette.setColor(QPalette::WindowText, ThemeHelper::text);
    code->setPalette(palette);
    auto* scroll = new QScrollArea;
    scroll->setWidget(code);
    // The label keeps its own width, so a long line scrolls sideways and is not squeezed into the
    // view.
    scroll->setWidgetResizable(false);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    scroll->setStyleSheet(QStringLiteral("background: transparent;"));
    code->adjustSize();
    // Text and font must be set by now, as the height comes from the label's size hint. Half a
    // scroll bar is added: a 60 pixel label and a 14 pixel bar give 67.
    scroll->setFixedHeight(code->sizeHint().height() + scroll->horizontalScrollBar()->sizeHint().height() / 2);
    layout->addWidget(scroll);
    return frame;
}

} // namespace

AiChatStyledProseWidget::AiChatStyledProseWidget(const QString& text, double baseSize, QWidget* parent)
    : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(segmentGap);
    for (const AiMarkdownProse::Segment& segment : AiMarkdownProse::styledProseSegments(text)) {
        layout->addWidget(segment.kind == AiMarkdownProse::Segment::Kind::code ? codeBlock(segment.text, baseSize)
                                                                               : proseSegment(segment.text, baseSize));
    }
    // A text without segments takes no height.
    if (layout->count() == 0)
        setFixedHeight(0);
}

AiCodeBoxFrame::AiCodeBoxFrame(QWidget* parent) : QWidget(parent) {}

void AiCodeBoxFrame::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(ThemeHelper::outline.toQColor(), ThemeHelper::thinOutlineWidth));
    painter.setBrush(aiProseCodeBackground.toQColor());
    // The half pixel inset keeps the thin border inside the widget and on pixel centres: a 100
    // pixel wide box is outlined from 0.5 to 99.5.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
}
