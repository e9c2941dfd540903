// The gutter: line numbers coloured by diagnostics and the selection, the
// code-action light bulb and the fold chevrons. It is painted after the text
// so that its band covers text scrolled under it.

#include "infra/theme_helper/orvane_palette.h"
#include "services/lsp/lsp_code_actions.h"
#include "services/lsp/lsp_file_path.h"
#include "widgets/scrivel/code_area_painter.h"
#include "widgets/scrivel/code_area_decorations.h"
#include "widgets/scrivel/code_area_folding.h"
#include "widgets/scrivel/code_area_layout.h"
#include "services/scrivel/controller.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QUrl>

#include <algorithm>
#include <cmath>

namespace {

// Fills the gutter band, then walks down from the first visible line, adding up heights to place
// each number, bulb and chevron. Before the walk, diagnostics are reduced to one severity per line
// and the selection to a line range, so that choosing a colour is a simple lookup. Laid-out
// numbers are kept between paints for as long as the number font stays the same. What was drawn is
// recorded by line on every paint, and the fold icon takes its line from that record, so a line's
// colour has to be stored before its icon is drawn.
constexpr char32_t lightBulb = 0xE37C;
constexpr char32_t chevronRight = 0xE5CC;
constexpr char32_t arrowDown = 0xE313;
constexpr quint32 lightBulbColor = OrvanePalette::lightBulb.argb();

QFont iconFont(double size)
{
    QFont font(QStringLiteral("Material Icons"));
    // The size is rounded to whole pixels and kept at 1 or more, because Qt does not accept a
    // pixel size of zero or less: 13.5 becomes 14, and 0.3 becomes 1 instead of 0.
    font.setPixelSize(std::max(1, int(std::lround(size))));
    return font;
}

QString glyphText(char32_t codePoint)
{
    // The length is passed explicitly because a single code point has no terminating zero for Qt
    // to stop at.
    return QString::fromUcs4(&codePoint, 1);
}

} // namespace

// A tab counts as one column, the same rule the indent guides use, so a tab and two spaces give 3.
// A line of nothing but whitespace counts in full.
int CodeFieldPainter::measureLeadingIndentColumns(const QString& text)
{
    int columns = 0;
    for (QChar c : text) {
        if (c != QLatin1Char(' ') && c != QLatin1Char('\t'))
            break;
        ++columns;
    }
    return columns;
}

void CodeFieldPainter::drawGutter(
    QPainter& painter, QPointF offset, qint64 lineCount, double scrollY, double viewportBottom)
{
    ScrivelController& c = *m_box.m_controller;
    const double gutterWidth = CodeFieldRenderer::gutterColumnWidth;
    painter.fillRect(QRectF(offset.x(), offset.y(), gutterWidth, m_box.viewportHeight()),
        QColor::fromRgba(m_box.m_gutterStyle.backgroundColor));
    m_lastLineNumberColors.clear();
    m_lastFoldIcons.clear();
    m_lastLineNumberLeft.clear();
    m_codeActionIconRects.clear();
    // The band is already filled and the records emptied by now, so a call with no lines leaves a
    // clean gutter and nothing from the last paint.
    if (lineCount <= 0)
        return;

    const EditorTextStyle& numberStyle = m_box.m_gutterStyle.lineNumberStyle;
    const double fontSize = numberStyle.fontSize.value_or(m_box.m_textStyle.fontSize.value_or(14));
    // The mask removes the style's own alpha and 120 takes its place, so 0xFF336699 becomes
    // 0x78336699.
    const QColor dim = numberStyle.color ? QColor::fromRgba((*numberStyle.color & 0x00FFFFFFu) | (120u << 24))
                                         : OrvanePalette::neutralGrey.toQColor();
    const TextSelection selection = c.selectionInText();
    const qint64 caretLine = c.document().getLineAtOffset(selection.extentOffset);
    // With first at -1 and last at -2 the range is empty, so a collapsed selection matches no line
    // in the colour test below.
    qint64 selectedFirst = -1;
    qint64 selectedLast = -2;
    if (!selection.isCollapsed()) {
        selectedFirst = c.document().getLineAtOffset(selection.start());
        selectedLast = c.document().getLineAtOffset(selection.end());
    }
    QHash<qint64, int> severities;
    for (const LspErrors& diagnostic : m_box.m_decor->diagnostics()) {
        const QVariantMap start = diagnostic.range.value(QStringLiteral("start")).toMap();
        if (!start.contains(QStringLiteral("line")))
            continue;
        if (diagnostic.severity != 1 && diagnostic.severity != 2)
            continue;
        const qint64 first = start.value(QStringLiteral("line")).toLongLong();
        const QVariantMap end = diagnostic.range.value(QStringLiteral("end")).toMap();
        // A diagnostic without an end line marks just its first line; otherwise both ends are
        // included, so 3 to 5 marks three lines.
        const qint64 last = end.contains(QStringLiteral("line")) ? end.value(QStringLiteral("line")).toLongLong() : first;
        for (qint64 line = first; line <= last; ++line) {
            const auto existing = severities.constFind(line);
            // A lower number is more serious, so an entry is replaced only by a smaller one: a
            // line with a warning (2) and an error (1) ends up as 1 in whichever order they come.
            if (existing == severities.constEnd() || *existing > diagnostic.severity)
                severities.insert(line, diagnostic.severity);
        }
    }

    // Code actions are offered only with a language server and a list.
    const auto& actions = m_box.notifiers()->lspActionNotifier.value();
    const bool showActions = m_box.m_hasLanguageServer && actions.has_value();
    std::optional<QString> fileUri;
    if (!m_box.m_filePath.isEmpty())
        fileUri = QUrl::fromLocalFile(lspCanonicalFilePath(m_box.m_filePath)).toString();

    QFont numberFont = ScrivelParagraph::editorFont();
    if (!numberStyle.fontFamily.isEmpty())
        numberFont.setFamily(numberStyle.fontFamily);
    numberFont.setPixelSize(std::max(1, int(std::lround(fontSize))));
    const QFontMetricsF numberMetrics(numberFont);
    // The kept texts were laid out with the previous font, so their sizes and glyphs would be
    // wrong once the font key differs.
    if (numberFont.key() != m_lineNumberFontKey) {
        m_lineNumberTexts.clear();
        m_lineNumberFontKey = numberFont.key();
    }
    const double iconSize = m_box.m_textStyle.fontSize.value_or(14);
    const QFont bulbFont = iconFont(iconSize);
    const QFontMetricsF bulbMetrics(bulbFont);
    const QFont foldFont = iconFont(fontSize);
    const QFontMetricsF foldMetrics(foldFont);

    const bool folds = m_box.hasActiveFolds();
    // The clamp keeps the start inside the document, and the lineCount check above guarantees that
    // its upper bound is not negative.
    const qint64 first = std::clamp<qint64>(m_box.m_layout->findVisibleLineByYPosition(scrollY), 0, lineCount - 1);
    double y = m_box.m_layout->getLineYOffset(first, folds);
    painter.save();
    // A folding body's numbers stay at their old places in a closing window;
    // an unfolding body's show through an opening one.
    m_box.m_folding->drawFoldMotionCollapsedGutterNumbers(numberFont, painter, dim, offset, fontSize);
    // Handed to each enterFoldMotionBody call and still set after the loop if the last clip was
    // not closed. The extra restore there must come before the one that matches the save above, or
    // the painter's state stack is left unbalanced.
    bool bodyClipOpen = false;
    for (qint64 line = first; line < lineCount; ++line) {
        // A folded line takes up no room, so y is not advanced for it.
        if (folds && m_box.m_layout->isLineFolded(line))
            continue;
        const double height = m_box.m_lineWrap ? m_box.m_layout->getWrappedLineHeight(line) : m_box.m_lineHeight;
        if (y > viewportBottom)
            break;
        if (!m_box.m_folding->enterFoldMotionBody(painter, offset, true, line, bodyClipOpen)) {
            // A line that is not painted here still takes up its space, so y moves exactly as it
            // does at the end of the loop; otherwise the numbers below would drift away from their
            // text.
            y += height + m_box.m_folding->foldMotionPaintYDeltaAfterLine(line);
            continue;
        }
        const double screenTop = offset.y() + y - scrollY;
        const bool clipped = screenTop + height < m_paintClipTop || screenTop > m_paintClipBottom;
        if (y + height >= scrollY && !clipped) {
            const double lineTop = screenTop;
            QColor color = dim;
            // Lines without a diagnostic get 0. The caret and selection colour applies only to
            // those, so a line with an error keeps its error colour under the caret, or the dim
            // one if the style sets no error colour.
            const int severity = severities.value(line, 0);
            if (severity == 1 && m_box.m_gutterStyle.errorLineNumberColor)
                color = QColor::fromRgba(*m_box.m_gutterStyle.errorLineNumberColor);
            else if (severity == 2 && m_box.m_gutterStyle.warningLineNumberColor)
                color = QColor::fromRgba(*m_box.m_gutterStyle.warningLineNumberColor);
            else if (severity == 0 && (line == caretLine || (line >= selectedFirst && line <= selectedLast))
                && m_box.m_gutterStyle.activeLineNumberColor)
                color = QColor::fromRgba(*m_box.m_gutterStyle.activeLineNumberColor);
            m_lastLineNumberColors.insert(line, color);

            auto number = m_lineNumberTexts.find(line);
            if (number == m_lineNumberTexts.end()) {
                // Lines are counted from 0 inside the editor and shown from 1.
                QStaticText text(QString::number(line + 1));
                text.setTextFormat(Qt::PlainText);
                text.setPerformanceHint(QStaticText::AggressiveCaching);
                text.prepare(QTransform(), numberFont);
                number = m_lineNumberTexts.insert(line, text);
            }
            const double width = number->size().width();
            // The number is centred in the gutter, then moved left by half the font size to make
            // room for the chevron. In a gutter 60 wide, a number 20 wide at size 14 starts at 20
            // without folding and at 13 with it.
            const double left = offset.x() + (gutterWidth - width) / 2 - (m_box.m_enableFolding ? fontSize / 2 : 0);
            m_lastLineNumberLeft.insert(line, left);
            painter.setFont(numberFont);
            painter.setPen(color);
            // Centred in one line height and not in the line's full height, so the number of a
            // wrapped line stays beside its first row.
            painter.drawStaticText(QPointF(left, lineTop + (m_box.m_lineHeight - number->size().height()) / 2), *number);

            if (showActions) {
                bool covered = false;
                for (const QVariant& action : *actions) {
                    if (codeActionCoversLine(action.toMap(), fileUri, int(line))) {
                        covered = true;
                        break;
                    }
                }
                if (covered) {
                    const QString bulb = glyphText(lightBulb);
                    const double glyphWidth = bulbMetrics.horizontalAdvance(bulb);
                    const double glyphHeight = bulbMetrics.height();
                    const bool indented = measureLeadingIndentColumns(c.document().getLineText(line)) > 0;
                    // On an indented line the bulb sits in the blank space before the code; on one
                    // that starts at column 0 it would cover the text, so it goes to the left edge
                    // of the gutter.
                    const double iconLeft = indented ? textLeftOnScreen(offset) + 4 : offset.x() + 4;
                    const QRectF rect(iconLeft, lineTop + (m_box.m_lineHeight - glyphHeight) / 2, glyphWidth, glyphHeight);
                    m_codeActionIconRects.insert(line, rect);
                    painter.setFont(bulbFont);
                    painter.setPen(QColor::fromRgba(lightBulbColor));
                    painter.drawText(rect, Qt::AlignCenter, bulb);
                }
            }

            if (m_box.m_enableFolding) {
                const FoldRangePtr range = m_box.m_folding->rangeAtLine(line);
                // A range that starts and ends on the same line has nothing to hide and gets no
                // chevron.
                if (range && range->startLine < range->endLine)
                    drawFoldIcon(painter, offset, range->isFolded, color, fontSize, y - scrollY);
            }
        }
        y += height + m_box.m_folding->foldMotionPaintYDeltaAfterLine(line);
    }
    if (bodyClipOpen)
        painter.restore();
    painter.restore();
    // Only the numbers near the viewport are kept.
    if (m_lineNumberTexts.size() > 400) {
        for (auto it = m_lineNumberTexts.begin(); it != m_lineNumberTexts.end();) {
            if (it.key() < first - 100 || it.key() > first + 300)
                it = m_lineNumberTexts.erase(it);
            else
                ++it;
        }
    }
    Q_UNUSED(foldMetrics);
    Q_UNUSED(numberMetrics);
}

void CodeFieldPainter::drawFoldIcon(QPainter& painter, QPointF offset, bool folded, QColor color, double fontSize, double y)
{
    const QFont font = iconFont(fontSize);
    const QFontMetricsF metrics(font);
    const QString glyph = glyphText(folded ? chevronRight : arrowDown);
    const double width = metrics.horizontalAdvance(glyph);
    const double height = metrics.height();
    const double lineTop = offset.y() + y;
    // Aligned to the right edge of the gutter with a gap of 2, and centred in the first row like
    // the number.
    const QRectF rect(offset.x() + CodeFieldRenderer::gutterColumnWidth - width - 2, lineTop + (m_box.m_lineHeight - height) / 2, width, height);
    painter.setFont(font);
    painter.setPen(color);
    painter.drawText(rect, Qt::AlignCenter, glyph);
    // The line is not passed in. The caller stores the number colour just before this call and
    // walks downwards, so the highest key is the line being painted.
    const qint64 line = m_lastLineNumberColors.isEmpty() ? 0 : m_lastLineNumberColors.lastKey();
    m_lastFoldIcons.insert(line, folded);
}

