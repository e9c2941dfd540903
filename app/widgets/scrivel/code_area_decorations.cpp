// The language-service decorations of the render box: occurrences of the
// symbol under the caret (boxes under the text), diagnostics (waves over
// it), colour chips in front of colour values, and inlay hints.
//
// Columns are code points inside the editor; a paragraph is asked in UTF-16
// units, converted right before. Colour chips take a slot of the line: every
// decoration, the caret and the selection after a chip's column move right
// by its width. Inlay hints are a painting effect only.

#include "infra/error/error_text.h"
#include "widgets/scrivel/code_area_decorations.h"
#include "widgets/scrivel/code_area_layout.h"

#include "widgets/scrivel/code_area_painter.h"
#include "widgets/scrivel/code_area_pointer.h"

#include "infra/theme_helper/orvane_palette.h"
#include "infra/theme_helper/theme_roles.h"
#include "services/scrivel/color_editing.h"
#include "services/scrivel/controller.h"
#include "services/scrivel/controller_color_presentation_source.h"
#include "services/scrivel/controller_decoration_source.h"
#include "services/scrivel/decoration_source.h"
#include "services/scrivel/definition_link_rules.h"
#include "services/scrivel/pointer_select_helper.h"
#include "services/scrivel/scalar_offsets.h"
#include "infra/crash/guarded_scope.h"
#include "infra/logging/log_categories.h"

#include <QDebug>
#include <QPainter>
#include <QPainterPath>

#include <QCoro/QCoroTask>

#include <algorithm>
#include <cmath>

namespace {

// Turns a code point column into an index for the paragraph. In a line made of a letter, an emoji
// outside the basic plane and another letter, column 2 becomes index 3, because the emoji takes
// two UTF-16 units. Negative columns count as 0.
int utf16At(const QString& text, qint64 column)
{
    return int(ScalarOffsets::scalarToUtf16Offset(text, std::max<qint64>(0, column)));
}

// The right edge of the glyphs before the column; 0 at the start, on an
// empty line or without boxes.
double glyphsRightBefore(const ScrivelParagraph& paragraph, const QString& text, qint64 column)
{
    if (column <= 0 || text.isEmpty())
        return 0;
    // The last box of the range ending at the column is the run just before it, so its right edge
    // is where the text from the column on begins.
    const QList<QRectF> boxes = paragraph.getBoxesForRange(0, utf16At(text, column));
    return boxes.isEmpty() ? 0 : boxes.last().right();
}

QColor withAlpha(QColor color, int alpha)
{
    color.setAlpha(alpha);
    return color;
}

QString boxCacheKey(qint64 line, qint64 start, qint64 end)
{
    return QString::number(line) + QLatin1Char('-') + QString::number(start) + QLatin1Char('-') + QString::number(end);
}

// Groups items by line in the order of each line's first item, keeping the
// lines of the range that a fold does not hide; each group sorted by column.
template <typename T, typename LineOf, typename ColumnOf, typename Hidden>
QList<std::pair<qint64, QList<T>>> groupByLine(const QList<T>& items, qint64 firstLine, qint64 lastLine,
    LineOf lineOf, ColumnOf columnOf, Hidden hidden)
{
    QList<std::pair<qint64, QList<T>>> groups;
    QHash<qint64, qsizetype> index;
    for (const T& item : items) {
        const qint64 line = lineOf(item);
        if (line < firstLine || line > lastLine || hidden(line))
            continue;
        auto found = index.constFind(line);
        if (found == index.constEnd()) {
            found = index.insert(line, groups.size());
            groups.append(std::pair<qint64, QList<T>>(line, QList<T>()));
        }
        groups[*found].second.append(item);
    }
    // Painting with slots walks the line from left to right and relies on this order. The sort is
    // stable, so items on the same column keep the order in which they came.
    for (auto& group : groups)
        std::stable_sort(group.second.begin(), group.second.end(),
            [&](const T& a, const T& b) { return columnOf(a) < columnOf(b); });
    return groups;
}

} // namespace

// A slot laid into a line in front of a column: the line's text after it
// moves right by its width, and `paint` draws into it at (x, line top).
struct CodeFieldDecorations::InsertedSlot {
    qint64 column = 0;
    double width = 0;
    std::function<void(QPainter&, double x, double top)> paint;
};

// Decorations and colour presentations come from the controller by default; the setters can put
// other sources in their place later.
CodeFieldDecorations::CodeFieldDecorations(CodeFieldRenderer& box, ScrivelController* controller)
    : m_box(box)
    , m_decorations(std::make_shared<ScrivelControllerDecorationSource>(controller))
    , m_colorPresentation(std::make_shared<ScrivelControllerColorPresentationSource>(controller))
{
}

CodeFieldDecorations::~CodeFieldDecorations() = default;

// The boxes are measured glyph positions kept under line and columns only. Whoever changes a
// line's text, wrapping or font has to call this, or waves would be drawn at the old positions.
void CodeFieldDecorations::forgetDiagnosticBoxes()
{
    m_diagnosticBoxCache.clear();
}

// Highlights, chips and hints only append to these lists while painting, so they have to be
// emptied before a new pass. Otherwise chips from an earlier pass would still answer
// documentColorAt and the mouse cursor. The wave list is missing here because drawDiagnostics
// empties it itself.
void CodeFieldDecorations::forgetPaintRecords()
{
    m_lastDocumentHighlightRects.clear();
    m_colorChipRects.clear();
    m_lastInlayHints.clear();
}

void CodeFieldDecorations::setDecorationSource(std::shared_ptr<ScrivelDecorationSource> source)
{
    // A null source is ignored, so m_decorations can be used without a check while painting.
    // Setting the same source again costs no repaint.
    if (!source || source == m_decorations)
        return;
    m_decorations = std::move(source);
    m_box.markNeedsPaint();
}

void CodeFieldDecorations::setColorPicker(std::shared_ptr<ScrivelColorPicker> picker)
{
    m_colorPicker = std::move(picker);
}

void CodeFieldDecorations::setColorPresentationSource(std::shared_ptr<ScrivelColorPresentationSource> source)
{
    // Null keeps the current source, as applyColorChange calls it without a check. No repaint is
    // needed, since the source is asked only when a colour is changed.
    if (source)
        m_colorPresentation = std::move(source);
}

double CodeFieldDecorations::colorChipWidth() const
{
    // The chip's square side plus a gap of 4 before the text: at the default size of 14 this is
    // 11.9 + 4 = 15.9. drawDocumentColors uses the same factor for the square, so the two must
    // change together.
    return m_box.m_textStyle.fontSize.value_or(14) * 0.85 + 4;
}

// Caret, highlights and waves all take their shift from here, which keeps them in line with the
// text that the chips push to the right. The column is in code points, like the colours' start
// columns.
double CodeFieldDecorations::colorBoxOffsetForLine(qint64 line, qint64 column) const
{
    if (!m_box.m_controller || m_box.m_controller->language().documentColors().isEmpty())
        return 0;
    QList<int> columns;
    for (const DocumentColor& color : std::as_const(m_box.m_controller->language().documentColors())) {
        if (color.line == line)
            columns.append(int(color.startCharacter));
    }
    return ScrivelPointerSelectHelper::colorBoxOffsetForColumn(columns, int(column), colorChipWidth());
}

// The x positions are those of the bare paragraph, before any chip has moved the text; each entry
// carries its width so that the caller can add up the shifts.
QList<ColorChipSlot> CodeFieldDecorations::colorChipsForLine(
    qint64 line, const QString& text, const ScrivelParagraph& paragraph) const
{
    QList<qint64> starts;
    for (const DocumentColor& color : std::as_const(m_box.m_controller->language().documentColors())) {
        if (color.line == line)
            starts.append(color.startCharacter);
    }
    std::sort(starts.begin(), starts.end());
    const qint64 length = ScalarOffsets::scalarLength(text);
    QList<ColorChipSlot> slots;
    // A colour reported past the end of the line, as can happen when the text has become shorter,
    // is placed at the line's end.
    for (const qint64 start : starts)
        slots.append({glyphsRightBefore(paragraph, text, std::clamp<qint64>(start, 0, length)), colorChipWidth()});
    return slots;
}

// With store set, text fetched from the document is handed to the layout's cache for later
// callers; without it the cache is left as it was. A text already cached is returned as it is.
QString CodeFieldDecorations::decorationLineText(qint64 line, bool store)
{
    if (std::optional<QString> cached = m_box.m_layout->cachedLineText(line))
        return *cached;
    QString text = m_box.m_controller->document().getLineText(line);
    if (store)
        m_box.m_layout->noteLineText(line, text);
    return text;
}

ScrivelParagraphPtr CodeFieldDecorations::decorationParagraph(qint64 line, const QString& text, bool store)
{
    // A cached paragraph is returned without comparing its text to the argument, so this relies on
    // the layout dropping paragraphs of changed lines. In wrap mode a new one is built at the wrap
    // width, so its rows match the painted ones.
    if (auto cached = m_box.m_layout->paragraphInCache(line))
        return cached;
    auto paragraph = m_box.m_layout->buildHighlightedParagraph(line, text, m_box.m_lineWrap ? m_box.m_wrapWidth : ScrivelParagraph::unbounded);
    if (store)
        m_box.m_layout->noteParagraph(line, paragraph);
    return paragraph;
}

// --- Document highlights (under the text) ---

void CodeFieldDecorations::drawDocumentHighlights(
    QPainter& painter, QPointF offset, qint64 firstLine, qint64 lastLine, bool foldsActive)
{
    const QList<DocumentHighlight> highlights = m_decorations->documentHighlights();
    if (highlights.isEmpty())
        return;
    QColor fill = ThemeRole::editorDecorationInk;
    if (const auto root = m_box.m_theme.find(QStringLiteral("root")); root != m_box.m_theme.end() && root->second.color)
        fill = *root->second.color;
    fill.setAlphaF(0.2f);
    const double textLeft = m_box.m_painter->textLeftOnScreen(offset);
    for (const DocumentHighlight& highlight : highlights) {
        if (highlight.endLine < firstLine || highlight.startLine > lastLine)
            continue;
        // Only the part of the highlight inside the painted lines is visited, so a range spanning
        // the whole document costs no more than the visible lines.
        for (qint64 j = std::max(highlight.startLine, firstLine); j <= std::min(highlight.endLine, lastLine); ++j) {
            if (foldsActive && m_box.m_layout->isLineFolded(j))
                continue;
            const QString text = decorationLineText(j, false);
            const qint64 length = ScalarOffsets::scalarLength(text);
            const qint64 from = std::clamp<qint64>(j == highlight.startLine ? highlight.startCharacter : 0, 0, length);
            const qint64 to = std::clamp<qint64>(j == highlight.endLine ? highlight.endCharacter : length, 0, length);
            if (from >= to)
                continue;
            const auto paragraph = decorationParagraph(j, text, false);
            // One shift, taken at the start of the range, moves all of its boxes on this line.
            const double shift = colorBoxOffsetForLine(j, from);
            const double top = m_box.m_painter->lineTopOnScreen(offset, j, foldsActive);
            // A range gives several boxes when it crosses a wrapped row or a change of text run;
            // each is filled on its own.
            for (const QRectF& box : paragraph->getBoxesForRange(utf16At(text, from), utf16At(text, to))) {
                const QRectF rect(textLeft + box.left() + shift, top + box.top(), box.width(), box.height());
                painter.fillRect(rect, fill);
                m_lastDocumentHighlightRects.append(rect);
            }
        }
    }
}

// --- Diagnostics (over the text) ---

void CodeFieldDecorations::drawDiagnostics(
    QPainter& painter, QPointF offset, qint64 firstLine, qint64 lastLine, bool foldsActive)
{
    m_lastDiagnosticWaves.clear();
    if (m_diagnostics.isEmpty())
        return;
    // Hints first, errors last: an error's wave lies on top.
    QList<const LspErrors*> ordered;
    ordered.reserve(m_diagnostics.size());
    for (const LspErrors& diagnostic : std::as_const(m_diagnostics))
        ordered.append(&diagnostic);
    // Severities follow the language server protocol, where 1 is an error and 4 a hint, so
    // descending order draws errors last. The pointers refer into m_diagnostics, which must not
    // change while this list is in use.
    std::stable_sort(ordered.begin(), ordered.end(),
        [](const LspErrors* a, const LspErrors* b) { return a->severity > b->severity; });
    const double textLeft = m_box.m_painter->textLeftOnScreen(offset);
    for (const LspErrors* diagnostic : std::as_const(ordered)) {
        const QVariantMap start = diagnostic->range.value(QStringLiteral("start")).toMap();
        const QVariantMap end = diagnostic->range.value(QStringLiteral("end")).toMap();
        const qint64 startLine = start.value(QStringLiteral("line")).toLongLong();
        const qint64 endLine = end.value(QStringLiteral("line")).toLongLong();
        if (endLine < firstLine || startLine > lastLine)
            continue;
        QColor color;
        switch (diagnostic->severity) {
        case 1: color = OrvanePalette::severityError.toQColor(); break;
        case 2: color = ThemeRole::warningSquiggle.toQColor(); break;
        case 3: color = OrvanePalette::severityInfo.toQColor(); break;
        case 4: color = OrvanePalette::neutralGrey.toQColor(); break;
        // A diagnostic with any other severity gets no wave; this continues the outer loop over
        // diagnostics.
        default: continue;
        }
        const QPen pen(color, 1.5);
        for (qint64 j = std::max(startLine, firstLine); j <= std::min(endLine, lastLine); ++j) {
            if (foldsActive && m_box.m_layout->isLineFolded(j))
                continue;
            // Unlike the passes for highlights, colours and hints, this one stores the text and
            // paragraph it has to build in the layout's cache.
            const QString text = decorationLineText(j, true);
            if (text.isEmpty())
                continue;
            const qint64 length = ScalarOffsets::scalarLength(text);
            qint64 from = std::clamp<qint64>(
                j == startLine ? start.value(QStringLiteral("character")).toLongLong() : 0, 0, length);
            qint64 to = std::clamp<qint64>(
                j == endLine ? end.value(QStringLiteral("character")).toLongLong() : length, 0, length);
            // A range that begins at the end of a line paints nothing there;
            // an empty one is one character wide.
            if (from >= length)
                continue;
            // An empty range at column 3 of a line of 10 becomes 3 to 4, so that there is
            // something to underline. A range whose end lies before its start is treated the same
            // way.
            if (from >= to)
                to = std::min(from + 1, length);
            // Built from the clamped and widened columns, so two diagnostics that cover the same
            // characters share one entry.
            const QString key = boxCacheKey(j, from, to);
            auto boxes = m_diagnosticBoxCache.constFind(key);
            // The paragraph is needed only on a miss; with cached boxes, repainting on scroll does
            // no text measuring. An empty result is cached as well.
            if (boxes == m_diagnosticBoxCache.constEnd()) {
                const auto paragraph = decorationParagraph(j, text, true);
                boxes = m_diagnosticBoxCache.insert(key, paragraph->getBoxesForRange(utf16At(text, from), utf16At(text, to)));
            }
            if (boxes->isEmpty())
                continue;
            // Chips in front of the range move its wave with the text.
            const double shift = colorBoxOffsetForLine(j, from);
            const double top = m_box.m_painter->lineTopOnScreen(offset, j, foldsActive);
            for (const QRectF& box : *boxes) {
                const double x = textLeft + box.left() + shift;
                // The box top picks the wrapped row, and one line height below it is that row's
                // lower edge, where the wave runs. Scrolling is already part of the line's top, so
                // the cached boxes stay free of it.
                const double y = top + box.top() + m_box.m_lineHeight;
                drawSquigglyLine(painter, pen, x, y, box.width());
                if (box.width() > 0)
                    m_lastDiagnosticWaves.append({QRectF(x, y, box.width(), 0), color});
            }
        }
    }
}

// Builds the wave from arches 4 pixels wide that go up and down in turn. A width of 10 gives
// arches from 0 to 4, 4 to 8 and a shortened one from 8 to 10, so the wave ends exactly with the
// text.
void CodeFieldDecorations::drawSquigglyLine(QPainter& painter, const QPen& pen, double x, double y, double width)
{
    if (width <= 0)
        return;
    QPainterPath path(QPointF(x, y));
    const double endX = x + width;
    double current = x;
    double sway = -2; // the first arch goes up
    while (current < endX) {
        const double next = std::min(current + 4, endX);
        // The control point lies 2 pixels off the baseline, and a quadratic curve reaches half of
        // that, so each arch is 1 pixel high.
        path.quadTo(QPointF((current + next) / 2, y + sway), QPointF(next, y));
        sway = -sway;
        current = next;
    }
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.strokePath(path, pen);
    painter.restore();
}

// --- Slots laid into a line (colour chips, inlay hints) ---

void CodeFieldDecorations::paintLineWithSlots(QPainter& painter, const ScrivelParagraph& paragraph, const QString& text,
    double textLeft, double top, const QList<InsertedSlot>& slots, QColor erase)
{
    // Slots must come sorted by column. The line has already been painted without gaps; everything
    // from the first slot on is wiped and painted again with the slots between. With glyphs 8 wide
    // and slots of 16 at columns 2 and 5, the first slot sits at x 16, columns 2 to 5 at 32, the
    // second slot at 56 and the rest from 72.
    if (slots.isEmpty())
        return;
    const qint64 length = ScalarOffsets::scalarLength(text);
    const double longest = paragraph.maxIntrinsicWidth();
    double total = 0;
    for (const InsertedSlot& slot : slots)
        total += slot.width;
    // Here u is the column up to which the text is dealt with, and s the x on screen where the
    // next slot or piece goes. Text before the first slot stays as it was painted.
    qint64 u = std::clamp<qint64>(slots.first().column, 0, length);
    const double firstX = glyphsRightBefore(paragraph, text, u);
    double s = firstX;
    // Wipe the line from the first slot on, then draw it again piece by
    // piece with the slots between.
    painter.fillRect(QRectF(textLeft + s, top, longest + total + 20 - s, m_box.m_lineHeight), erase);
    // Draws one piece of the text by painting the whole paragraph, moved so that the x given as
    // from lands on s, and clipping away the rest. The glyphs are therefore the same as in the
    // unbroken line, colours included. It reads s by reference, so s must be advanced only after
    // the call.
    auto drawPiece = [&](double from, double width) {
        painter.save();
        painter.setClipRect(QRectF(textLeft + s, top, width, m_box.m_lineHeight));
        CodeFieldPainter::paintParagraph(painter, paragraph, QPointF(textLeft + s - from, top));
        painter.restore();
    };
    for (qsizetype i = 0; i < slots.size(); ++i) {
        // Clamping to u keeps the walk from going back. Two slots on the same column give k equal
        // to u, so no text is drawn between them and they stand side by side.
        const qint64 k = std::clamp<qint64>(slots[i].column, u, length);
        if (i > 0 && u < k && u < length) {
            const double xu = glyphsRightBefore(paragraph, text, u);
            const double xk = glyphsRightBefore(paragraph, text, k);
            drawPiece(xu, xk - xu);
            s += xk - xu;
        }
        // The slot is painted at its final x, so rectangles recorded by its painter match what is
        // on screen.
        slots[i].paint(painter, textLeft + s, top);
        u = k;
        s += slots[i].width;
    }
    if (u < length) {
        const double xu = glyphsRightBefore(paragraph, text, u);
        // The tail's clip is 10 wider than the text left, which gives a last glyph that leans past
        // its measured width some room. It stays within the wiped area, which reaches 20 beyond
        // text and slots.
        drawPiece(xu, longest - xu + 10);
    }
}

// --- Colour chips ---

void CodeFieldDecorations::drawDocumentColors(
    QPainter& painter, QPointF offset, qint64 firstLine, qint64 lastLine, bool foldsActive)
{
    ScrivelController& c = *m_box.m_controller;
    const auto groups = groupByLine(
        c.language().documentColors(), firstLine, lastLine, [](const DocumentColor& color) { return color.line; },
        [](const DocumentColor& color) { return color.startCharacter; },
        [&](qint64 line) { return foldsActive && m_box.m_layout->isLineFolded(line); });
    if (groups.isEmpty())
        return;
    const double side = m_box.m_textStyle.fontSize.value_or(14) * 0.85;
    const double chipWidth = colorChipWidth();
    QColor border = ThemeRole::editorDecorationInk;
    QColor erase = ThemeRole::editorDecorationGround;
    // A theme root without a text or background colour leaves the matching default in place; each
    // is replaced on its own.
    if (const auto root = m_box.m_theme.find(QStringLiteral("root")); root != m_box.m_theme.end()) {
        border = root->second.color.value_or(border);
        erase = root->second.backgroundColor.value_or(erase);
    }
    const double textLeft = m_box.m_painter->textLeftOnScreen(offset);
    for (const auto& [line, colors] : groups) {
        const QString text = decorationLineText(line, false);
        const auto paragraph = decorationParagraph(line, text, false);
        const double top = m_box.m_painter->lineTopOnScreen(offset, line, foldsActive);
        QList<InsertedSlot> slots;
        for (const DocumentColor& color : colors) {
            // The chip's data is captured by value: the closure is run by paintLineWithSlots after
            // this loop has moved on to other colours.
            slots.append({color.startCharacter, chipWidth, [this, color, side, border, top](QPainter& p, double x, double) {
                // The square is centred in the line's height and starts at the slot's left edge,
                // so the 4 pixels left in the slot become the gap before the colour's text.
                const QRectF square(x, top + (m_box.m_lineHeight - side) / 2, side, side);
                QPainterPath rounded;
                rounded.addRoundedRect(square, 2, 2);
                const QColor fill = QColor::fromRgba(color.argb);
                p.save();
                p.setRenderHint(QPainter::Antialiasing);
                if (fill.alpha() < 255) {
                    // A checkerboard shows through a colour that is not opaque.
                    p.save();
                    p.setClipPath(rounded);
                    // Sixteen cells of a quarter side each, with every second one filled. The clip
                    // set above keeps the corner cells inside the rounded outline.
                    const double cell = side / 4;
                    for (int row = 0; row < 4; ++row) {
                        for (int column = 0; column < 4; ++column) {
                            if ((row + column) % 2 == 0)
                                p.fillRect(QRectF(x + column * cell, square.top() + row * cell, cell, cell),
                                    ThemeRole::colorChipChecker.toQColor());
                        }
                    }
                    p.restore();
                }
                p.fillPath(rounded, fill);
                p.strokePath(rounded, QPen(border, 1.0));
                p.restore();
                // Recorded only when the chip is painted, with its colour: cursor and
                // documentColorAt look chips up here, so only chips drawn in the latest pass can
                // be hit.
                m_colorChipRects.emplace_back(square, color);
            }});
        }
        paintLineWithSlots(painter, *paragraph, text, textLeft, top, slots, erase);
    }
}

QList<QRectF> CodeFieldRenderer::Testing::lastColorChipRects() const
{
    QList<QRectF> rects;
    for (const auto& [rect, color] : m_renderer.m_decor->m_colorChipRects)
        rects.append(rect);
    return rects;
}

std::optional<DocumentColor> CodeFieldDecorations::documentColorAt(QPointF point) const
{
    for (const auto& [rect, color] : m_colorChipRects) {
        // Uses the same half-open edges as the mouse cursor's test, so the hand cursor appears
        // exactly where a click finds a colour.
        if (rect.left() <= point.x() && point.x() < rect.right() && rect.top() <= point.y() && point.y() < rect.bottom())
            return color;
    }
    return std::nullopt;
}

void CodeFieldDecorations::showColorPicker(const DocumentColor& color)
{
    // Without a picker, a file path or a language server nothing opens, since the chosen colour
    // could not be turned into an edit.
    if (!m_box.m_controller || (!m_box.m_controller->language().lspConfig() && !m_box.m_hasLanguageServer) || m_box.m_filePath.isEmpty() || !m_colorPicker)
        return;
    QPointer<CodeFieldRenderer> box(&m_box);
    // The picker can answer long after this call, when the box may be gone, so the callback holds
    // a guarded pointer and its own copy of the colour.
    m_colorPicker->pickColor(QColor::fromRgba(color.argb), [box, color](QColor chosen) {
        if (box)
            GuardedScope::start(box->m_decor->applyColorChange(color, chosen));
    });
}

// Asks the source how to write the chosen colour and puts the first answer into the document. The
// parameters are taken by value because the coroutine's frame must own them: a reference could
// dangle once the caller has gone on during the wait.
QCoro::Task<void> CodeFieldDecorations::applyColorChange(DocumentColor color, QColor chosen)
{
    // Checked again, because the server or the file path may have changed while the picker was
    // open.
    if (!m_box.m_controller || (!m_box.m_controller->language().lspConfig() && !m_box.m_hasLanguageServer) || m_box.m_filePath.isEmpty())
        co_return;
    QPointer<CodeFieldRenderer> self(&m_box);
    QPointer<ScrivelController> controller = m_box.m_controller;
    // Holding its own reference keeps the source alive during the wait, even if
    // setColorPresentationSource replaces it meanwhile.
    const std::shared_ptr<ScrivelColorPresentationSource> source = m_colorPresentation;
    const QString lineText = controller->document().getLineText(color.line);
    // The server counts characters in UTF-16 units; the editor in code points.
    auto position = [](qint64 line, qint64 character) {
        return QVariantMap{{QStringLiteral("line"), line}, {QStringLiteral("character"), character}};
    };
    const QVariantMap range{{QStringLiteral("start"), position(color.line, utf16At(lineText, color.startCharacter))},
        {QStringLiteral("end"), position(color.line, utf16At(lineText, color.endCharacter))}};
    try {
        auto asking = source->getColorPresentation(m_box.m_filePath, range, chosen);
        const QVariant result = co_await asking;
        // Box and controller may both have been destroyed during the wait, so they are checked
        // before anything else is touched. An empty answer, or one that is not a list, leaves the
        // document unchanged.
        if (!self || !controller || result.typeId() != QMetaType::QVariantList || result.toList().isEmpty())
            co_return;
        const QVariantMap presentation = result.toList().first().toMap();
        // Converts a server position into a document offset. Line and character are first limited
        // to the current text, and the character, counted in UTF-16 units, then becomes a code
        // point column added to the line's start.
        auto offsetOf = [&](const QVariantMap& at) {
            const qint64 line = std::clamp<qint64>(at.value(QStringLiteral("line")).toLongLong(), 0,
                controller->document().lineCount() - 1);
            const QString text = controller->document().getLineText(line);
            const qint64 utf16 = std::clamp<qint64>(at.value(QStringLiteral("character")).toLongLong(), 0, text.size());
            return controller->document().getLineStartOffset(line) + ScalarOffsets::utf16ToScalarOffset(text, utf16);
        };
        const QVariantMap edit = presentation.value(QStringLiteral("textEdit")).toMap();
        const QVariantMap editRange = edit.value(QStringLiteral("range")).toMap();
        if (edit.contains(QStringLiteral("newText")) && !editRange.isEmpty()) {
            const ScalarOffset from = offsetOf(editRange.value(QStringLiteral("start")).toMap());
            const ScalarOffset to = offsetOf(editRange.value(QStringLiteral("end")).toMap());
            // Sorting the two ends makes a reversed range replace the same text as a proper one.
            controller->replaceRange(std::min(from, to), std::max(from, to),
                edit.value(QStringLiteral("newText")).toString());
        } else if (presentation.value(QStringLiteral("label")).typeId() == QMetaType::QString) {
            // Without a usable text edit the label itself is the new text and replaces the
            // colour's own range. Its columns are code points already, so they are added to the
            // line start without conversion.
            const ScalarOffset lineStart = controller->document().getLineStartOffset(color.line);
            controller->replaceRange(lineStart + color.startCharacter, lineStart + color.endCharacter,
                presentation.value(QStringLiteral("label")).toString());
        }
    } catch (const std::exception& error) {
        qCDebug(lcEditor).noquote() << QStringLiteral("Error applying color change: ") + ErrorText::of(error);
    }
}

// --- Inlay hints ---

void CodeFieldDecorations::drawInlayHints(
    QPainter& painter, QPointF offset, qint64 firstLine, qint64 lastLine, bool foldsActive)
{
    const QList<InlayHint> hints = m_decorations->inlayHints();
    const auto groups = groupByLine(
        hints, firstLine, lastLine, [](const InlayHint& hint) { return hint.line; },
        [](const InlayHint& hint) { return hint.character; },
        [&](qint64 line) { return foldsActive && m_box.m_layout->isLineFolded(line); });
    if (groups.isEmpty())
        return;
    const double fontSize = m_box.m_textStyle.fontSize.value_or(14);
    const QColor base = m_box.textColorOr(ThemeRole::editorDecorationInk);
    QColor background = ThemeRole::editorDecorationGround;
    if (const auto root = m_box.m_theme.find(QStringLiteral("root")); root != m_box.m_theme.end() && root->second.backgroundColor)
        background = *root->second.backgroundColor;
    // This colour also wipes the line before it is painted again; if it were translucent, the old
    // glyphs would show through the moved text.
    background.setAlpha(255);
    const QColor pillFill = withAlpha(background, 200);
    const QColor pillBorder = withAlpha(base, 50);
    auto labelStyle = [&](InlayHintKind kind) {
        ScrivelParagraph::Style style;
        style.font = ScrivelParagraph::editorFont();
        if (!m_box.m_textStyle.fontFamily.isEmpty())
            style.font.setFamily(m_box.m_textStyle.fontFamily);
        // Font sizes in pixels are whole numbers, so 14 * 0.9 = 12.6 becomes 13. The lower limit
        // of 1 is needed because Qt rejects a pixel size of zero.
        style.font.setPixelSize(std::max(1, int(std::lround(fontSize * 0.9))));
        style.font.setItalic(kind == InlayHintKind::type);
        style.color = withAlpha(base, kind == InlayHintKind::type ? 150 : 180);
        style.lineHeight = fontSize * 0.9 * 1.2;
        return style;
    };
    // Both styles are built once and shared by all hints, since they depend only on the kind. Type
    // hints are italic and a little fainter than parameter hints.
    const ScrivelParagraph::Style typeStyle = labelStyle(InlayHintKind::type);
    const ScrivelParagraph::Style parameterStyle = labelStyle(InlayHintKind::parameter);
    const double textLeft = m_box.m_painter->textLeftOnScreen(offset);
    for (const auto& [line, lineHints] : groups) {
        const QString text = decorationLineText(line, false);
        const auto paragraph = decorationParagraph(line, text, false);
        const double top = m_box.m_painter->lineTopOnScreen(offset, line, foldsActive);
        QList<InsertedSlot> slots;
        for (const InlayHint& hint : lineHints) {
            const bool isType = hint.kind == InlayHintKind::type;
            const QString shown = hint.displayText();
            // A shared pointer lets the copyable paint closure keep the label alive until the slot
            // is painted, without laying the text out a second time.
            auto label = std::make_shared<ScrivelParagraph>(shown, isType ? typeStyle : parameterStyle);
            const double w = label->maxIntrinsicWidth();
            slots.append({hint.character, w + 4, [this, label, shown, w, top, pillFill, pillBorder, isType](
                                                      QPainter& p, double x, double) {
                // The pill reaches 2 pixels beyond the label on both sides. The slot is 4 wider
                // than the label, so with a label of 30 the pill ends at x + 32 and the text goes
                // on at x + 34.
                const QRectF pill(x - 2, top + 1, w + 4, label->height() - 2);
                QPainterPath rounded;
                rounded.addRoundedRect(pill, 3, 3);
                p.save();
                p.setRenderHint(QPainter::Antialiasing);
                p.fillPath(rounded, pillFill);
                p.strokePath(rounded, QPen(pillBorder, 0.5));
                p.restore();
                CodeFieldPainter::paintParagraph(p, *label, QPointF(x, top));
                m_lastInlayHints.append({pill, shown, isType});
            }});
        }
        paintLineWithSlots(painter, *paragraph, text, textLeft, top, slots, background);
    }
}

// --- The box's side ---

bool CodeFieldDecorations::setDiagnostics(const QList<LspErrors>& diagnostics)
{
    // The same list again changes nothing; the box cache does not depend on
    // which diagnostics there are.
    if (diagnostics.isSharedWith(m_diagnostics))
        return false;
    // Copying a Qt list shares its data, which is what the test above detects. A list with equal
    // content but its own storage counts as new. The returned true tells the caller that the
    // diagnostics were replaced.
    m_diagnostics = diagnostics;
    return true;
}

void CodeFieldDecorations::refreshDocumentHighlightsAtCaret()
{
    ScrivelController& c = *m_box.m_controller;
    const TextSelection selection = c.selectionInText();
    // A selection with an extent, or a missing server configuration, leaves the current highlights
    // as they are; nothing is cleared and nothing asked.
    if (!selection.isCollapsed() || !c.language().lspConfig())
        return;
    // Right after an edit the server is still busy with it: the caret's
    // highlights wait for the next move.
    const bool deferred = c.language().shouldDeferExpensiveLspWork();
    // Off a word the old highlights are cleared, as they belong to a symbol the caret has left.
    // While work is deferred they stay, so they do not flicker with each key typed.
    if (deferred || !m_box.m_pointer->isOffsetOverWord(selection.extentOffset)) {
        if (!deferred)
            c.language().clearDocumentHighlights();
        return;
    }
    // The offset asked about comes from the link rules and may differ from the caret's own. It is
    // then turned into the server's line and character, which the request below is scheduled with.
    const QVariantMap position = c.language().lspPositionForOffset(
        ScalarOffset(m_box.m_pointer->linkRules().documentHighlightQueryOffset(selection.extentOffset.value())));
    c.language().scheduleDocumentHighlightsRefresh(position.value(QStringLiteral("line")).toInt(),
        position.value(QStringLiteral("character")).toInt());
}

QCoro::Task<void> CodeFieldRenderer::Testing::applyColorChange(DocumentColor color, QColor chosen)
{
    return m_renderer.m_decor->applyColorChange(std::move(color), std::move(chosen));
}

double CodeFieldRenderer::Testing::colorChipWidth() const
{
    return m_renderer.m_decor->colorChipWidth();
}

std::optional<DocumentColor> CodeFieldRenderer::Testing::documentColorAt(QPointF point) const
{
    return m_renderer.m_decor->documentColorAt(point);
}

void CodeFieldRenderer::setColorPicker(std::shared_ptr<ScrivelColorPicker> picker)
{
    m_decor->setColorPicker(std::move(picker));
}

void CodeFieldRenderer::setColorPresentationSource(std::shared_ptr<ScrivelColorPresentationSource> source)
{
    m_decor->setColorPresentationSource(std::move(source));
}

void CodeFieldRenderer::setDecorationSource(std::shared_ptr<ScrivelDecorationSource> source)
{
    m_decor->setDecorationSource(std::move(source));
}

QStringList CodeFieldRenderer::Testing::diagnosticBoxCacheKeys() const
{
    return m_renderer.m_decor->m_diagnosticBoxCache.keys();
}

const QList<CodeFieldRenderer::PaintedWave>& CodeFieldRenderer::Testing::lastDiagnosticWaves() const
{
    return m_renderer.m_decor->m_lastDiagnosticWaves;
}

const QList<QRectF>& CodeFieldRenderer::Testing::lastDocumentHighlightRects() const
{
    return m_renderer.m_decor->m_lastDocumentHighlightRects;
}

const QList<CodeFieldRenderer::PaintedInlayHint>& CodeFieldRenderer::Testing::lastInlayHints() const
{
    return m_renderer.m_decor->m_lastInlayHints;
}
