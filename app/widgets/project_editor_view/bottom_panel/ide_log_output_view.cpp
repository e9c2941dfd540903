#include "widgets/project_editor_view/bottom_panel/ide_log_output_view.h"

#include "infra/theme_helper/theme_helper.h"

#include <QScrollBar>

#include <algorithm>
#include <QTextBlock>

IdeLogOutputView::IdeLogOutputView(bool shrinkWrap, QWidget* parent) : QPlainTextEdit(parent), m_shrinkWrap(shrinkWrap)
{
    setReadOnly(true);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    setFrameShape(QFrame::NoFrame);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    QFont mono(QStringLiteral("JetBrains Mono"));
    mono.setStyleHint(QFont::Monospace);
    mono.setFamilies({QStringLiteral("JetBrains Mono"), QStringLiteral("DejaVu Sans Mono"), QStringLiteral("monospace")});
    mono.setPixelSize(11);
    setFont(mono);
    document()->setDocumentMargin(0);
    QPalette colours = palette();
    colours.setColor(QPalette::Base, Qt::transparent);
    colours.setColor(QPalette::Text, ThemeHelper::textSecondary.toQColor());
    colours.setColor(QPalette::PlaceholderText, ThemeHelper::textMuted.toQColor());
    setPalette(colours);
    if (m_shrinkWrap)
        setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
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
    // Keep the reader's place unless they sat at the end.
    QScrollBar* bar = verticalScrollBar();
    const int kept = bar->value();
    setPlainText(showsPlaceholder() ? QString() : m_text);
    bar->setValue(kept);
    updateGeometry();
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
