/*
 * Draws the file preview card and the result rows, and reads the file that the card shows.
 * setMatch stores the match and, for a new path, starts load, whose coroutine later fills
 * m_content or leaves it empty on failure. paintEvent holds no layout between calls: from
 * m_loading and m_content it picks the spinner, the failure text or the code, and lays the visible
 * lines out afresh. Card and rows both shape text with oneLine and draw it through
 * paintStaticSelection, so a marked line looks alike in the two. User actions leave through the
 * callbacks given to the constructors.
 */
#include "widgets/project_editor_view/find_in_files/find_match_preview_widget.h"

#include "infra/crash/guarded_scope.h"
#include "infra/custom_text_size/custom_text_size.h"
#include "infra/theme_helper/theme_helper.h"
#include "services/ide/code_editor_theme_palette.h"
#include "services/ide/dart_syntax_highlighter.h"
#include "services/ide/editor_font_helper.h"
#include "services/project/project_workspace_helper.h"
#include "services/scrivel/render_line_highlighter.h"
#include "widgets/common/ide/ide_file_icon.h"
#include "widgets/common/ide_selection_highlight/ide_selection_highlight_painter.h"
#include "controller/ide_settings_controller/controller_ide_settings.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace {

constexpr double codeSize = 13.0;
constexpr double headerHeight = 30.0;
constexpr double selectionInset = 7.0;

QFont monospace(double pixelSize, int weight = QFont::Normal)
{
    QFont font(EditorFontHelper::family());
    font.setStyleHint(QFont::Monospace);
    font.setPixelSize(std::max(1, int(std::lround(pixelSize))));
    font.setWeight(QFont::Weight(weight));
    return font;
}

// One line laid out without wrapping, cut with "…" at `width`.
std::unique_ptr<QTextLayout> oneLine(const QString& text, const QFont& font, double width,
                                     const QList<QTextLayout::FormatRange>& formats = {})
{
    const QString elided = QFontMetricsF(font).elidedText(text, Qt::ElideRight, width);
    auto layout = std::make_unique<QTextLayout>(elided, font);
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    layout->setTextOption(option);
    // Format ranges are positions in the full text, so a shortened line drops them and is drawn in
    // the painter's pen colour alone.
    if (elided.size() == text.size())
        layout->setFormats(formats);
    // QTextLayout accepts new lines only between beginLayout and endLayout. One line is created,
    // which is why callers read lineAt(0).
    layout->beginLayout();
    QTextLine line = layout->createLine();
    if (line.isValid())
        line.setLineWidth(width);
    layout->endLayout();
    return layout;
}

} // namespace

int FindMatchPreview::visibleLineCapacity()
{
    // 210 / 23.45 is about 8.96, so 8 rows, minus 1 gives 7. With an ellipsis row above and below,
    // 9 rows take 211.05 px, which fits under the 30 px header in a 260 px card.
    return std::clamp(int(std::floor(210.0 / rowHeight)), 3, 200) - 1;
}

// Works in 0-based lines. With 100 lines, match 50 and capacity 7, m is 49 and the window is 46 to
// 53, so the match has three lines on either side. Match 1 gives 0 to 7, with the match in the
// first row.
FindMatchPreview::LineWindow FindMatchPreview::centeredLineWindow(int lineCount, int matchLine, int capacity)
{
    const int n = std::max(lineCount, 0);
    // A match line outside the file is pulled to its nearest line, and an empty file gives 0, so
    // the window stays within the file.
    const int m = std::clamp(matchLine - 1, 0, std::max(n - 1, 0));
    int start = std::max(m - capacity / 2, 0);
    int end = start + capacity;
    if (end > n) {
        end = n;
        // Near the end the window slides back to stay full: 10 lines with match 10 first give 6 to
        // 13, then 3 to 10. A file of 3 lines would start at -4 and is held at 0, giving 0 to 3.
        start = std::clamp(n - capacity, 0, n);
    }
    return {start, end};
}

int FindMatchPreview::lineNumberGutterWidth(int largestLineNumber)
{
    // Negative numbers count as 0, so there is at least one digit. For 120 the result is ceil(3 *
    // 8.45) + 8 = 34.
    const int digits = std::max(1, int(QString::number(std::max(largestLineNumber, 0)).size()));
    return int(std::ceil(digits * 8.45)) + 8;
}

void FindMatchPreview::paintStaticSelection(QPainter& painter, const QTextLayout& layout, QPointF origin,
                                            std::optional<QColor> color)
{
    // The box goes under the text, so it is painted before layout.draw. It spans the natural width
    // of the text, not the full width of the line, and is left out for an empty text.
    if (color && !layout.text().isEmpty() && layout.lineCount() > 0) {
        const QTextLine line = layout.lineAt(0);
        const EdgeRect box{origin.x(), origin.y(), origin.x() + line.naturalTextWidth(), origin.y() + line.height()};
        IdeSelectionHighlightPainter::paint(&painter, {TextBox{box}}, *color);
    }
    layout.draw(&painter, origin);
}

// --- the preview card ---------------------------------------------------------------

FindMatchPreviewWidget::FindMatchPreviewWidget(const ControllerIdeSettings& settings, std::function<void()> onOpen,
                                               QWidget* parent)
    : QWidget(parent), m_settings(settings), m_onOpen(std::move(onOpen))
{
    // 260 high; a short window squeezes it rather than cutting it off.
    setMinimumHeight(FindMatchPreview::cardHeight / 2);
    setMaximumHeight(FindMatchPreview::cardHeight);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    setCursor(Qt::PointingHandCursor);
}

void FindMatchPreviewWidget::setMatch(const FindInFilesMatchModel& match, const QString& projectRoot)
{
    // Compared before m_match is overwritten. A second match in the same file keeps the loaded
    // text and just moves the window; m_hasMatch makes the first call load whatever its path is.
    const bool samePath = m_hasMatch && match.path == m_match.path;
    m_match = match;
    m_hasMatch = true;
    if (!samePath)
        load(projectRoot);
    update();
}

// Starts a read and returns without its result. Old content stays in m_content meanwhile, but
// m_loading hides it from window and paintEvent.
void FindMatchPreviewWidget::load(const QString& projectRoot)
{
    m_loading = true;
    const quint64 generation = m_readGeneration.next();
    QPointer<FindMatchPreviewWidget> self = this;
    const QString path = m_match.path;
    // The lambda captures nothing and takes its data as parameters, which are copied into the
    // coroutine frame. Captures would live in the temporary lambda object, which may be gone when
    // the coroutine resumes after co_await.
    GuardedScope::start([](QPointer<FindMatchPreviewWidget> self, quint64 generation, QString root,
                           QString path) -> QCoro::Task<void> {
        std::optional<QString> content;
        if (!root.isEmpty()) {
            try {
                auto reading = ProjectWorkspaceHelper::readFile(root, path);
                content = co_await reading;
            } catch (...) {
                // A failed read ends like an empty project root: no content, which the card shows
                // as "Could not read file".
                content.reset();
            }
        }
        // A read for a file the card has left behind changes nothing.
        if (!self || !self->m_readGeneration.isCurrent(generation))
            co_return;
        self->m_content = std::move(content);
        self->m_loading = false;
        self->update();
    }(self, generation, projectRoot, path));
}

std::optional<FindMatchPreview::LineWindow> FindMatchPreviewWidget::window() const
{
    if (m_loading || !m_content)
        return std::nullopt;
    // Splits as paintEvent does, so the window's indices fit its list of lines. Text ending in a
    // newline counts one more, empty line, and empty text counts as one line.
    return FindMatchPreview::centeredLineWindow(int(m_content->split(QLatin1Char('\n')).size()), m_match.line);
}

// Asks for the full card height, while the minimum of half that height lets a layout shrink it.
QSize FindMatchPreviewWidget::sizeHint() const
{
    return {QWidget::sizeHint().width(), FindMatchPreview::cardHeight};
}

// Opens on release inside the card, so dragging off before letting go cancels the click.
void FindMatchPreviewWidget::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_onOpen)
        m_onOpen();
}

void FindMatchPreviewWidget::paintEvent(QPaintEvent*)
{
    const CodeEditorThemePalette& palette = m_settings.codeEditorPalette();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset keeps the outline's stroke, which is centred on the path, from being
    // cut at the widget's edge.
    const QRectF card = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath outline;
    outline.addRoundedRect(card, ThemeHelper::radius, ThemeHelper::radius);
    painter.fillPath(outline, QColor::fromRgba(palette.background));
    painter.setPen(QPen(ThemeHelper::outline.toQColor(), ThemeHelper::thinOutlineWidth));
    painter.drawPath(outline);
    if (!m_hasMatch)
        return;

    // Header: icon and "path:line".
    const QString fileName = m_match.path.section(QLatin1Char('/'), -1);
    IdeIconPainting::paintFile(painter, QRectF(12, (headerHeight - 15) / 2, 15, 15), fileName, false);
    painter.setPen(ThemeHelper::textMuted.toQColor());
    QFont headerFont = font();
    headerFont.setPixelSize(12);
    painter.setFont(headerFont);
    const QRectF headerText(34, 0, width() - 46, headerHeight);
    painter.drawText(headerText, Qt::AlignVCenter | Qt::AlignLeft,
                     QFontMetricsF(headerFont).elidedText(QStringLiteral("%1:%2").arg(m_match.path).arg(m_match.line),
                                                          Qt::ElideRight, headerText.width()));

    const QRectF pane(0, headerHeight, width(), height() - headerHeight);
    // Set after the border is drawn, so the clip does not trim the stroke. It keeps the code rows
    // inside the rounded corners and cuts the lower ones when the card is squeezed.
    painter.setClipPath(outline);
    if (m_loading) {
        painter.setPen(QPen(ThemeHelper::primary.toQColor(), 2));
        const QRectF spinner(pane.center() - QPointF(9, 9), QSizeF(18, 18));
        // QPainter counts angles in sixteenths of a degree and negative spans run clockwise, so
        // the arc goes from twelve o'clock round to nine.
        painter.drawArc(spinner.adjusted(1, 1, -1, -1), 90 * 16, -270 * 16);
        return;
    }
    if (!m_content) {
        painter.setPen(ThemeHelper::textMuted.toQColor());
        painter.drawText(pane, Qt::AlignCenter, QStringLiteral("Could not read file"));
        return;
    }
    const QStringList lines = m_content->split(QLatin1Char('\n'));
    // Has a value here because the loading and no-content cases, the two in which window returns
    // nothing, have returned above.
    const FindMatchPreview::LineWindow shown = *window();
    // The exclusive 0-based end equals the 1-based number of the last shown line, the largest one
    // drawn. For a window of 46 to 53 the gutter is ceil(2 * 8.45) + 8 = 25, which puts the code
    // at 12 + 25 + 12 = 49.
    const int gutter = FindMatchPreview::lineNumberGutterWidth(shown.end);
    const QFont numbers = monospace(codeSize);
    const QColor selection = QColor::fromRgba(palette.selectionColor);
    double y = pane.top();
    // Captures y by reference, so a drawn ellipsis row pushes the rows after it down by one.
    const auto ellipsisRow = [&] {
        painter.setFont(monospace(codeSize));
        painter.setPen(ThemeHelper::textMuted.toQColor());
        painter.drawText(QRectF(0, y, width(), FindMatchPreview::rowHeight), Qt::AlignCenter,
                         QStringLiteral("\u00B7\u00B7\u00B7"));
        y += FindMatchPreview::rowHeight;
    };
    if (shown.start > 0)
        ellipsisRow();
    const double codeLeft = 12 + gutter + 12;
    for (int index = shown.start; index < shown.end; ++index) {
        // If the match line lies beyond the file's present end, the window shows the last lines
        // and no row is marked.
        const bool matched = index + 1 == m_match.line;
        painter.setFont(numbers);
        painter.setPen(QColor::fromRgba(matched ? palette.activeLineNumberColor : palette.lineNumberColor));
        painter.drawText(QRectF(12, y, gutter, FindMatchPreview::rowHeight), Qt::AlignRight | Qt::AlignVCenter,
                         QString::number(index + 1));
        // A blank line becomes one space, because paintStaticSelection skips the box for empty
        // text.
        const QString text = lines.at(index).isEmpty() ? QStringLiteral(" ") : lines.at(index);
        // The highlighter is handed one line at a time, without the lines above it.
        const HighlightSpan span = DartSyntaxHighlighter::highlight(text, m_match.path, palette, codeSize);
        QFont code = monospace(codeSize);
        auto layout = oneLine(text, code, std::max(0.0, width() - codeLeft - 12), RenderLineHighlighter::formatsOf(span));
        painter.setPen(QColor::fromRgba(palette.foreground));
        // Centres the laid-out line in its row, as its height depends on the font and not on
        // rowHeight.
        const double top = y + (FindMatchPreview::rowHeight - layout->lineAt(0).height()) / 2;
        FindMatchPreview::paintStaticSelection(painter, *layout, QPointF(codeLeft, top),
                                               matched ? std::optional<QColor>(selection) : std::nullopt);
        y += FindMatchPreview::rowHeight;
    }
    if (shown.end < int(lines.size()))
        ellipsisRow();
}

// --- a result row -------------------------------------------------------------------

FindMatchRowWidget::FindMatchRowWidget(FindInFilesMatchModel match, std::function<void()> onOpen,
                                       std::function<void()> onHover, QWidget* parent)
    : QWidget(parent), m_match(std::move(match)), m_onOpen(std::move(onOpen)), m_onHover(std::move(onHover))
{
    setFixedHeight(height);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
}

void FindMatchRowWidget::setSelected(bool selected, const QColor& selectionColor)
{
    // The colour is compared too, so a changed selection colour repaints a row that stays
    // selected.
    if (m_selected == selected && m_selectionColor == selectionColor)
        return;
    m_selected = selected;
    m_selectionColor = selectionColor;
    update();
}

void FindMatchRowWidget::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (m_hovered && !m_selected) {
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), 6, 6);
        painter.fillPath(path, ThemeHelper::globalHover.toQColor());
    }
    painter.setFont(monospace(CustomTextSize::size10(), QFont::DemiBold));
    painter.setPen(ThemeHelper::textMuted.toQColor());
    painter.drawText(QRectF(0, 0, 28, height), Qt::AlignRight | Qt::AlignVCenter, QString::number(m_match.line));
    const double left = 28 + 8 + selectionInset;
    // The text starts at 28 + 8 + 7 = 43 and stops 8 px before the right edge, so a 300 px row
    // leaves 249 px. The floor of 0 covers rows narrower than the margins.
    auto layout = oneLine(m_match.lineText, monospace(CustomTextSize::size11()), std::max(0.0, width() - left - 8));
    painter.setPen(ThemeHelper::text.toQColor());
    const double top = (height - layout->lineAt(0).height()) / 2;
    FindMatchPreview::paintStaticSelection(painter, *layout, QPointF(left, top),
                                           m_selected ? std::optional<QColor>(m_selectionColor) : std::nullopt);
}

void FindMatchRowWidget::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_onOpen)
        m_onOpen();
}

void FindMatchRowWidget::enterEvent(QEnterEvent*)
{
    // Runs before m_hovered is set, so the callback still sees isHovered() as false. It must leave
    // this row alive, because members are written after it returns.
    if (m_onHover)
        m_onHover();
    m_hovered = true;
    update();
}

void FindMatchRowWidget::leaveEvent(QEvent*)
{
    m_hovered = false;
    update();
}
