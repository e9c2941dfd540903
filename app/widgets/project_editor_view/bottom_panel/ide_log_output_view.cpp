#include "widgets/project_editor_view/bottom_panel/ide_log_output_view.h"

#include "infra/theme_helper/orvane_palette.h"
#include "infra/theme_helper/theme_helper.h"
#include "services/ide/ide_log_line_classifier.h"

#include <QPainter>
#include <QScrollBar>
#include <QSyntaxHighlighter>
#include <QTextBlock>

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

// Colours each line by its kind; normal lines keep the view's text colour.
class LogLineHighlighter final : public QSyntaxHighlighter {
public:
    using QSyntaxHighlighter::QSyntaxHighlighter;

protected:
    void highlightBlock(const QString& text) override
    {
        const std::optional<QColor> colour = IdeLogLineClassifier::textColor(IdeLogLineClassifier::classify(text));
        if (!colour)
            return;
        setFormat(0, int(text.size()), *colour);
    }
};

} // namespace

IdeLogOutputView::IdeLogOutputView(bool shrinkWrap, QWidget* parent) : QPlainTextEdit(parent), m_shrinkWrap(shrinkWrap)
{
    setReadOnly(true);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    setFrameShape(QFrame::NoFrame);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    QFont mono(QStringLiteral("monospace"));
    mono.setStyleHint(QFont::Monospace);
    mono.setFamilies({QStringLiteral("JetBrains Mono"), QStringLiteral("DejaVu Sans Mono"), QStringLiteral("monospace")});
    mono.setPixelSize(11);
    setFont(mono);
    document()->setDocumentMargin(0);
    QPalette colours = palette();
    colours.setColor(QPalette::Base, Qt::transparent);
    colours.setColor(QPalette::Text, ThemeHelper::textSecondary.toQColor());
    QColor placeholder = ThemeHelper::textSecondary.toQColor();
    placeholder.setAlphaF(placeholder.alphaF() * 0.6);
    colours.setColor(QPalette::PlaceholderText, placeholder);
    setPalette(colours);
    new LogLineHighlighter(document());
    if (m_shrinkWrap)
        setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
}

QList<QStringList> IdeLogOutputView::splitSections(const QStringList& lines)
{
    QList<QStringList> sections;
    QStringList current;
    for (const QString& line : lines) {
        if (line.trimmed().isEmpty()) {
            if (!current.isEmpty())
                sections.append(std::exchange(current, {}));
            continue;
        }
        current.append(line);
    }
    if (!current.isEmpty())
        sections.append(current);
    return sections;
}

void IdeLogOutputView::setLogText(const QString& text)
{
    if (text == m_text)
        return;
    m_text = text;
    refresh();
}

void IdeLogOutputView::setEmptyText(const QString& text)
{
    m_emptyText = text;
    setPlaceholderText(text);
}

bool IdeLogOutputView::showsPlaceholder() const
{
    return m_text.trimmed().isEmpty();
}

void IdeLogOutputView::refresh()
{
    m_sections = showsPlaceholder() ? QList<QStringList>{} : splitSections(m_text.split(QLatin1Char('\n')));
    m_dividerBlocks.clear();
    QStringList shown;
    for (qsizetype i = 0; i < m_sections.size(); ++i) {
        if (i > 0) {
            m_dividerBlocks.append(int(shown.size()));
            shown.append(QString()); // the divider's row
        }
        shown.append(m_sections[i]);
    }
    // Keep the reader's place.
    QScrollBar* bar = verticalScrollBar();
    const int kept = bar->value();
    setPlainText(shown.join(QLatin1Char('\n')));
    bar->setValue(kept);
    updateGeometry();
}

void IdeLogOutputView::paintEvent(QPaintEvent* event)
{
    QPlainTextEdit::paintEvent(event);
    if (m_dividerBlocks.isEmpty())
        return;
    QPainter painter(viewport());
    painter.setPen(QPen(ThemeHelper::outline.toQColor(), 1));
    const QPointF offset = contentOffset();
    for (const int number : std::as_const(m_dividerBlocks)) {
        const QTextBlock block = document()->findBlockByNumber(number);
        if (!block.isValid())
            continue;
        const QRectF box = blockBoundingGeometry(block).translated(offset);
        if (box.bottom() < 0 || box.top() > viewport()->height())
            continue;
        const double y = std::floor(box.center().y()) + 0.5;
        painter.drawLine(QPointF(0, y), QPointF(viewport()->width(), y));
    }
}

void IdeLogOutputView::scrollToEnd()
{
    verticalScrollBar()->setValue(verticalScrollBar()->maximum());
}

int IdeLogOutputView::contentHeight() const
{
    const int lines = std::max(1, document()->lineCount());
    return lines * fontMetrics().lineSpacing() + int(document()->documentMargin() * 2) + 2;
}
