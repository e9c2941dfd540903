// Definition links: while the definition-navigation modifier is held, the
// target under the pointer is underlined with a bar; a click on a target
// syncs the document to the language server and then hands the offset to
// the host's handler. Only the newest click counts.

#include "widgets/scrivel/code_area_pointer.h"
#include "widgets/scrivel/code_area_layout.h"
#include "widgets/scrivel/code_area_decorations.h"

#include "widgets/scrivel/code_area_painter.h"

#include "services/scrivel/controller.h"
#include "services/scrivel/definition_link_rules.h"
#include "services/scrivel/scalar_offsets.h"
#include "infra/clock/app_clock.h"
#include "infra/crash/guarded_scope.h"

#include <QCoro/QCoroTask>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <limits>

// The rules are keyed by document version alone in linkRules(), so a change of language at an
// unchanged version has to drop them here. The next lookup then builds them for the new language.
void CodeFieldPointerInput::setLanguageId(const QString& languageId)
{
    if (languageId == m_languageId)
        return;
    m_languageId = languageId;
    m_linkRules.reset();
    m_box.markNeedsPaint();
}

void CodeFieldPointerInput::setDefinitionLinkStyle(const DefinitionLinkStyle& style)
{
    // The bar is not drawn until a style has been set once; drawDefinitionLinkHighlight tests the
    // flag below and does not fall back on the default style.
    m_definitionLinkStyle = style;
    m_hasDefinitionLinkStyle = true;
    m_box.markNeedsPaint();
}

// Builds the rules lazily from the whole text. The returned reference lasts until the rules are
// next rebuilt or reset, so callers use it at once and do not keep it across an edit or a wait.
const ScrivelDefinitionLinkRules& CodeFieldPointerInput::linkRules()
{
    // One snapshot per document version and language.
    if (!m_linkRules || m_linkRulesVersion != m_box.m_controller->document().version()) {
        m_linkRules = std::make_unique<ScrivelDefinitionLinkRules>(m_box.m_controller->document().text(), m_languageId, m_box.m_filePath);
        m_linkRulesVersion = m_box.m_controller->document().version();
    }
    return *m_linkRules;
}

std::optional<TextRange> CodeFieldPointerInput::definitionLinkRange() const
{
    if (!m_definitionLinkStart || !m_definitionLinkEnd)
        return std::nullopt;
    return TextRange{*m_definitionLinkStart, *m_definitionLinkEnd};
}

bool CodeFieldPointerInput::isGoToDefinitionNavigationActive() const
{
    return m_box.m_controller->language().definitionLinksEnabled();
}

// --- The link under the pointer ---

void CodeFieldPointerInput::handleDefinitionLinkHover(qint64 offset)
{
    // The lookup runs on the current text, so an offset that is on no target also takes down a bar
    // left from an earlier position.
    const std::optional<TextRange> target = linkRules().linkRangeAtOffset(offset);
    if (!target) {
        clearDefinitionLinkHover();
        return;
    }
    // Moving the pointer within one target finds the same range again; returning here avoids a
    // repaint for such a move.
    if (m_definitionLinkStart == target->start && m_definitionLinkEnd == target->end)
        return;
    m_definitionLinkStart = target->start;
    m_definitionLinkEnd = target->end;
    m_definitionLinkActive = true;
    if (m_box.m_attached)
        m_box.markNeedsPaint();
}

void CodeFieldPointerInput::clearDefinitionLinkHover()
{
    // Callers clear without asking whether a link is shown, so the call has to cost nothing, and
    // repaint nothing, when there is none.
    if (!m_definitionLinkStart && !m_definitionLinkEnd && !m_definitionLinkActive)
        return;
    m_definitionLinkStart.reset();
    m_definitionLinkEnd.reset();
    m_definitionLinkActive = false;
    if (m_box.m_attached)
        m_box.markNeedsPaint();
}

void CodeFieldPointerInput::onDefinitionNavigationModifierChanged(bool held)
{
    m_definitionModifierHeld = held;
    // Pressing and releasing the modifier both cancel a pending hover and empty the one on show,
    // so hover content and the link bar do not compete for the same pointer position.
    m_hoverTimer->stop();
    m_box.notifiers()->hoverNotifier.setValue(std::nullopt);
    m_box.notifiers()->hoverContentNotifier.setValue(std::nullopt);
    // The link is looked up at the pointer's present position, so the bar appears on the key press
    // without waiting for the mouse to move.
    if (held && isGoToDefinitionNavigationActive())
        handleDefinitionLinkHover(textOffsetAtCurrentPointer().value());
    else
        clearDefinitionLinkHover();
    m_box.markNeedsPaint();
}

// --- Go to definition ---

qint64 CodeFieldPointerInput::goToDefinitionTextOffset(qint64 offset)
{
    // An offset inside the marked link is moved to the link's start before the query offset is
    // worked out. With a link over 10 to 14, offset 12 becomes 10, while 14 stays as it is because
    // the end is exclusive. invokeGoToDefinitionAtOffset clears the link before its wait, so on
    // that path this applies only if a hover has marked a link again.
    if (m_definitionLinkActive && m_definitionLinkStart && m_definitionLinkEnd && *m_definitionLinkStart <= ScalarOffset(offset)
        && ScalarOffset(offset) < *m_definitionLinkEnd)
        offset = m_definitionLinkStart->value();
    return linkRules().documentHighlightQueryOffset(offset);
}

bool CodeFieldPointerInput::shouldInvokeGoToDefinitionAtOffset(qint64 offset)
{
    // The handler is tested first, so without one the rules are not built from the text.
    return m_box.m_controller->language().hasGoToDefinitionHandler() && linkRules().linkRangeAtOffset(offset).has_value();
}

void CodeFieldPointerInput::releaseGoToDefinitionViewportSuppress()
{
    if (m_box.m_controller)
        m_box.m_controller->view().holdViewport(false);
}

// Starts a jump if the offset is on a target and a handler exists. The test comes before any state
// changes, so a click elsewhere leaves the highlights and the viewport as they were.
void CodeFieldPointerInput::invokeGoToDefinitionAtOffset(qint64 offset, QPointF globalPosition)
{
    if (!shouldInvokeGoToDefinitionAtOffset(offset))
        return;
    ScrivelController& c = *m_box.m_controller;
    clearDefinitionLinkHover();
    c.language().clearDocumentHighlights();
    // Nothing scrolls the viewport while the navigation runs; the host lets
    // go when its navigation ends.
    c.view().holdViewport(true);
    // A box without width or height has no meaningful place on screen, so the handler is given the
    // origin.
    if (m_box.m_size.isEmpty())
        globalPosition = QPointF(0, 0);
    // Taking a new request number makes any jump still waiting for its sync out of date; it finds
    // this out after the wait and stops.
    GuardedScope::start(goToDefinitionAfterSync(offset, globalPosition, m_goToDefinitionRequests.next()));
}

// The arguments are taken by value because they must outlive the suspension. The box can be
// destroyed while the sync runs, so after the wait the code reaches members through the guarded
// pointers and not through this.
QCoro::Task<void> CodeFieldPointerInput::goToDefinitionAfterSync(qint64 offset, QPointF globalPosition, quint64 requestId)
{
    const QPointer<CodeFieldRenderer> box(&m_box);
    const QPointer<ScrivelController> controller = m_box.m_controller;
    // The server must see the current text before it is asked.
    auto sync = m_documentSync ? m_documentSync() : controller->language().syncDocumentToLanguageServer();
    co_await sync;
    // The box is tested before anything is read through it. A request overtaken by a newer click
    // ends here without releasing the viewport, since the newer click has taken its own hold.
    if (!box || !controller || !box->m_attached || !box->m_pointer->m_goToDefinitionRequests.isCurrent(requestId))
        co_return;
    CodeFieldPointerInput& self = *box->m_pointer;
    // The text, the language or the handler may have changed during the wait, so the offset is
    // tested again. No navigation follows on this branch, hence nobody else would end the hold
    // taken at the click.
    if (!self.shouldInvokeGoToDefinitionAtOffset(offset)) {
        self.releaseGoToDefinitionViewportSuppress();
        co_return;
    }
    const qint64 target = self.goToDefinitionTextOffset(offset);
    controller->clearMultiCursors();
    controller->language().goToDefinition(ScalarOffset(target), globalPosition);
}

// --- The bar ---

void CodeFieldPointerInput::drawDefinitionLinkHighlight(
    QPainter& painter, QPointF offset, qint64 firstLine, qint64 lastLine, bool foldsActive)
{
    // Cleared ahead of the early returns, so a paint that draws no bar leaves no bars from the one
    // before.
    m_lastDefinitionLinkBars.clear();
    if (!m_definitionLinkStart || !m_definitionLinkEnd || !m_hasDefinitionLinkStyle
        || *m_definitionLinkStart >= *m_definitionLinkEnd)
        return;
    ScrivelController& c = *m_box.m_controller;
    // The stored range may reach past the end of a text that has since become shorter. The end is
    // clamped from the start upwards, which keeps the pair in order.
    const ScalarOffset start = std::clamp(*m_definitionLinkStart, ScalarOffset(0), c.document().end());
    const ScalarOffset end = std::clamp(*m_definitionLinkEnd, start, c.document().end());
    const qint64 startLine = c.document().getLineAtOffset(start);
    const qint64 endLine = c.document().getLineAtOffset(end);
    if (endLine < firstLine || startLine > lastLine)
        return;
    const DefinitionLinkStyle& style = m_definitionLinkStyle;
    const double thickness = std::clamp(style.thickness, 1.0, 6.0);
    const double gap = std::clamp(style.gap, 0.0, 8.0);
    // A corner radius cannot exceed half the bar: a thickness of 2 with a radius of 5 gives 1, and
    // a thickness of 20 is first cut to 6, which allows at most 3.
    const double radius = std::min(std::clamp(style.radius, 0.0, 12.0), thickness / 2);
    const QColor color = QColor::fromRgba(style.color);
    const double textLeft = m_box.m_painter->textLeftOnScreen(offset);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    for (qint64 j = std::max(startLine, firstLine); j <= std::min(endLine, lastLine); ++j) {
        if (foldsActive && m_box.m_layout->isLineFolded(j))
            continue;
        const QString text = m_box.m_decor->decorationLineText(j, true);
        const ScrivelParagraphPtr paragraph = m_box.m_decor->decorationParagraph(j, text, true);
        const qint64 length = ScalarOffsets::scalarLength(text);
        const ScalarOffset lineStart = c.document().getLineStartOffset(j);
        // Turns document offsets into positions within the line, counted in scalars. For a link
        // from 105 to 112 on a line starting at 100, this gives 5 to 12. A link over several lines
        // runs to the end of its first line, covers the middle ones whole and starts at 0 on the
        // last; if it ends right at a line's start, that line is skipped as empty.
        const qint64 from = std::clamp<qint64>(j == startLine ? start - lineStart : 0, 0, length);
        const qint64 to = std::clamp<qint64>(j == endLine ? end - lineStart : length, 0, length);
        if (from >= to)
            continue;
        // The paragraph counts in UTF-16 units, where a character outside the basic plane takes
        // two, so scalar positions must be converted or the bar would drift after such a
        // character.
        const QList<QRectF> boxes = paragraph->getBoxesForRange(
            int(ScalarOffsets::scalarToUtf16Offset(text, from)), int(ScalarOffsets::scalarToUtf16Offset(text, to)));
        if (boxes.isEmpty())
            continue;
        // The boxes are merged into one span, so a range broken over several visual rows gets a
        // single bar from its leftmost to its rightmost edge, under the lowest row.
        double x0 = std::numeric_limits<double>::infinity();
        double x1 = -std::numeric_limits<double>::infinity();
        double y1 = -std::numeric_limits<double>::infinity();
        const double top = m_box.m_painter->lineTopOnScreen(offset, j, foldsActive);
        for (const QRectF& box : boxes) {
            x0 = std::min(x0, textLeft + box.left());
            x1 = std::max(x1, textLeft + box.right());
            y1 = std::max(y1, top + box.bottom());
        }
        // Colour chips in front of the range move its glyphs; those inside
        // it widen it.
        x0 += m_box.m_decor->colorBoxOffsetForLine(j, from);
        // The range's end is exclusive, so its right edge is shifted by the offset of the last
        // character inside it, which exists because empty ranges were skipped above.
        x1 += m_box.m_decor->colorBoxOffsetForLine(j, to - 1);
        if (!std::isfinite(x0) || x1 <= x0)
            continue;
        // The bar sticks out one unit on both sides. With text from 40 to 96, its bottom at 200, a
        // gap of 1 and a thickness of 2, it spans 39 to 97 across and 201 to 203 down.
        const QRectF bar(QPointF(x0 - 1, y1 + gap), QPointF(x1 + 1, y1 + gap + thickness));
        QPainterPath path;
        path.addRoundedRect(bar, radius, radius);
        painter.fillPath(path, color);
        m_lastDefinitionLinkBars.append(bar);
    }
    painter.restore();
}

void CodeFieldPointerInput::forgetLinkRules()
{
    // Makes the next lookup build new rules even though the document version is the same.
    m_linkRules.reset();
}

// The first version seen is only recorded: a negative stored value means there was none before it,
// so there is no edit to react to.
void CodeFieldPointerInput::noteDocumentVersion(qint64 version)
{
    if (version == m_lastDocumentVersionForLinks)
        return;
    // Any edit after the first version seen moves what a link covers.
    if (m_lastDocumentVersionForLinks >= 0)
        clearDefinitionLinkHover();
    m_lastDocumentVersionForLinks = version;
}

// --- The render checks' seam ---

std::optional<TextRange> CodeFieldRenderer::Testing::definitionLinkRange() const
{
    return m_renderer.m_pointer->definitionLinkRange();
}

quint64 CodeFieldRenderer::Testing::goToDefinitionRequestId() const
{
    return m_renderer.m_pointer->m_goToDefinitionRequests.current();
}

void CodeFieldRenderer::Testing::setDocumentSync(std::function<QCoro::Task<void>()> sync)
{
    // An empty function brings back the controller's own sync, since the jump tests for one before
    // calling it.
    m_renderer.m_pointer->m_documentSync = std::move(sync);
}

const QList<QRectF>& CodeFieldRenderer::Testing::lastDefinitionLinkBars() const
{
    // This is the live list, which the next paint clears and refills; copy it to compare two
    // paints.
    return m_renderer.m_pointer->m_lastDefinitionLinkBars;
}

qint64 CodeFieldRenderer::Testing::getTextOffsetFromPosition(QPointF contentPoint, bool snapToGlyphUnderX)
{
    return m_renderer.m_pointer->getTextOffsetFromPosition(contentPoint, snapToGlyphUnderX).value();
}
