/*
 * Shows log text as coloured rows, with a bar per row in a gutter and a line between sections. The
 * refresh step splits the text at blank lines, classifies every row and parses its styles into
 * m_shownLines, then sets the plain text. The highlighter and the gutter both look rows up in that
 * list by block number, so list entries and document blocks must stay one to one, and the list has
 * to be complete before the text is set.
 */
#include "widgets/project_editor_view/bottom_panel/ide_log_output_view.h"

#include "infra/theme_helper/orvane_palette.h"
#include "infra/theme_helper/theme_helper.h"
#include "services/ide/ide_log_line_classifier.h"

#include <QPaintEvent>
#include <QPainter>
#include <QRegularExpression>
#include <QResizeEvent>
#include <QScrollBar>
#include <QSyntaxHighlighter>
#include <QTextBlock>

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

// Draws each row's styled runs; the rows are the view's shown lines by block
// number, so the text itself holds no control sequences.
class LogLineSpanHighlighter final : public QSyntaxHighlighter {
public:
    // Refers to the view's own list, which is cleared and refilled in place, so the highlighter
    // sees each new set of rows without being told.
    LogLineSpanHighlighter(const QList<IdeLogOutputView::ShownLine>& lines, QTextDocument* document)
        : QSyntaxHighlighter(document), m_lines(lines)
    {
    }

protected:
    void highlightBlock(const QString& text) override
    {
        const int number = currentBlock().blockNumber();
        // An empty document still has one block, while the list then has no entry for it.
        if (number < 0 || number >= m_lines.size())
            return;
        int start = 0;
        for (const IdeStyledSpan& span : m_lines[number].spans) {
            const int length = int(span.text.size());
            if (start + length > text.size())
                break; // the text changed under the rows; they are rebuilt next
            QTextCharFormat format;
            // A span without a valid colour keeps the view's palette colour.
            if (span.style.color.isValid())
                format.setForeground(span.style.color);
            format.setFontWeight(span.style.weight);
            // Spans lie end to end: lengths 3 and 5 format the ranges 0 to 3 and 3 to 8.
            setFormat(start, length, format);
            start += length;
        }
    }

private:
    const QList<IdeLogOutputView::ShownLine>& m_lines;
};

// The document starts a new block at a carriage return or a paragraph
// separator too: each of those pieces is a row of its own, so that rows and
// blocks stay one to one.
QStringList logRowsOf(const QStringList& lines)
{
    static const QRegularExpression breaks(QStringLiteral("[\\r\\x{2029}]"));
    QStringList rows;
    // The line "a\rb" becomes the rows "a" and "b".
    for (const QString& line : lines)
        rows.append(line.split(breaks));
    return rows;
}

} // namespace

// The strip left of the text where every row's class bar is drawn.
class IdeLogOutputView::Gutter final : public QWidget {
public:
    // Painting is passed back to the view, since the block geometry it needs is protected in
    // QPlainTextEdit.
    explicit Gutter(IdeLogOutputView* view) : QWidget(view), m_view(view) {}

protected:
    void paintEvent(QPaintEvent* event) override { m_view->paintGutter(event); }

private:
    IdeLogOutputView* m_view;
};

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
    // The document becomes its parent and deletes it.
    new LogLineSpanHighlighter(m_shownLines, document());
    m_gutter = new Gutter(this);
    // Keeps the text clear of the gutter, which lies over this margin and not in the viewport.
    setViewportMargins(gutterWidth, 0, 0, 0);
    // Scrolling moves the drawn pixels, so that only the uncovered strip is painted again; other
    // requests repaint the same band beside the text.
    connect(this, &QPlainTextEdit::updateRequest, m_gutter, [this](const QRect& rect, int dy) {
        if (dy != 0)
            m_gutter->scroll(0, dy);
        else
            m_gutter->update(0, rect.y(), m_gutter->width(), rect.height());
    });
    if (m_shrinkWrap)
        setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
}

// Runs of blank lines act as one break, and no section is ever empty: "a", "", "", "b", "" gives
// the sections [a] and [b].
QList<QStringList> IdeLogOutputView::splitSections(const QStringList& lines)
{
    QList<QStringList> sections;
    QStringList current;
    for (const QString& line : lines) {
        if (line.trimmed().isEmpty()) {
            // The exchange hands the finished section over and leaves an empty list for the next
            // one.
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
    // Setting the same text again would drop the reader's selection for nothing.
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

// Text of nothing but whitespace counts as empty. In that case refresh builds no rows, and the
// document is left empty so that the placeholder can appear.
bool IdeLogOutputView::showsPlaceholder() const
{
    return m_text.trimmed().isEmpty();
}

void IdeLogOutputView::refresh()
{
    m_sections = showsPlaceholder() ? QList<QStringList>{} : splitSections(m_text.split(QLatin1Char('\n')));
    m_dividerBlocks.clear();
    m_shownLines.clear();
    const QColor textColour = palette().color(QPalette::Text);
    QStringList shown;
    // Sections [a] and [b, c] give the rows "a", "", "b", "c", with block 1 as the divider.
    for (qsizetype i = 0; i < m_sections.size(); ++i) {
        if (i > 0) {
            m_dividerBlocks.append(int(shown.size()));
            shown.append(QString()); // the divider's row
            m_shownLines.append(ShownLine{});
        }
        for (const QString& line : logRowsOf(m_sections[i])) {
            ShownLine row;
            row.kind = IdeLogLineClassifier::classify(line);
            // The class of the row sets the starting colour and weight for the parser of the
            // escape sequences.
            const IdeTextStyle base{IdeLogLineClassifier::textColor(row.kind).value_or(textColour), 400};
            row.spans = IdeTerminalAnsiHelper::toTextSpan(line, base);
            // The row's text is joined from the spans, so the lengths the highlighter adds up
            // match the block.
            QString text;
            for (const IdeStyledSpan& span : std::as_const(row.spans))
                text += span.text;
            shown.append(text);
            m_shownLines.append(std::move(row));
        }
    }
    // Keep the reader's place.
    QScrollBar* bar = verticalScrollBar();
    const int kept = bar->value();
    // Highlighting runs as the text goes in, so the rows must be ready by now. The call also
    // resets the scroll position, which is why it was saved; the scroll bar clamps it if the new
    // text is shorter.
    setPlainText(shown.join(QLatin1Char('\n')));
    bar->setValue(kept);
    updateGeometry();
}

void IdeLogOutputView::paintEvent(QPaintEvent* event)
{
    QPlainTextEdit::paintEvent(event);
    if (m_dividerBlocks.isEmpty())
        return;
    // The base class paints on the viewport, so the dividers go there too, after the text.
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
        // A 1 px line is sharp when it runs through pixel centres: a row from 28 to 42 has its
        // centre at 35, so the line is drawn at 35.5.
        const double y = std::floor(box.center().y()) + 0.5;
        painter.drawLine(QPointF(0, y), QPointF(viewport()->width(), y));
    }
}

void IdeLogOutputView::resizeEvent(QResizeEvent* event)
{
    QPlainTextEdit::resizeEvent(event);
    const QRect area = contentsRect();
    // The viewport's margin moves only the viewport, so the gutter has to be placed by hand at
    // every resize.
    m_gutter->setGeometry(area.left(), area.top(), gutterWidth, area.height());
}

void IdeLogOutputView::paintGutter(QPaintEvent* event)
{
    QPainter painter(m_gutter);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const QPointF offset = contentOffset();
    // The gutter and the viewport share their top edge.
    for (QTextBlock block = firstVisibleBlock(); block.isValid(); block = block.next()) {
        const QRectF box = blockBoundingGeometry(block).translated(offset);
        // Blocks run downwards, so the first one below the dirty area ends the loop.
        if (box.top() > event->rect().bottom())
            break;
        const int number = block.blockNumber();
        if (number >= m_shownLines.size() || box.bottom() < event->rect().top())
            continue;
        const QColor colour = IdeLogLineClassifier::gutterColor(m_shownLines[number].kind);
        // A fully transparent colour means that this kind of row has no bar.
        if (colour.alpha() == 0)
            continue;
        // The height is that of the whole block, so a wrapped row gets one bar along all its
        // lines.
        const QRectF bar(gutterBarMargin, box.top(), gutterBarWidth, box.height());
        painter.setBrush(colour);
        painter.drawRoundedRect(bar, gutterBarWidth / 2.0, gutterBarWidth / 2.0);
    }
}

void IdeLogOutputView::scrollToEnd()
{
    verticalScrollBar()->setValue(verticalScrollBar()->maximum());
}

// An empty document counts as one line. Ten lines at a spacing of 14 px give 10 * 14 + 0 + 2 =
// 142, as the constructor sets the document margin to 0.
int IdeLogOutputView::contentHeight() const
{
    const int lines = std::max(1, document()->lineCount());
    return lines * fontMetrics().lineSpacing() + int(document()->documentMargin() * 2) + 2;
}
