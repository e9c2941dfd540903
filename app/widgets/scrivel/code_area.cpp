/*
 * Connects a controller's document to the layout, painting, caret, folding and pointer input of a
 * code editor. CodeFieldRenderer holds the shared settings, sizes and flags and gives the work to
 * helper objects constructed with a reference to it. Controller changes arrive in
 * onControllerChange(), which drops outdated caches and then runs the text path or asks for a
 * repaint of one line or of everything. Requests go out as signals, to be answered by calls to
 * performLayout() and paint(). detach() stops running work, and the destructor also removes the
 * hooks placed in the controller.
 */
#include "widgets/scrivel/code_area.h"
#include "widgets/scrivel/code_area_caret.h"
#include "widgets/scrivel/code_area_layout.h"
#include "widgets/scrivel/code_area_folding.h"
#include "widgets/scrivel/code_area_decorations.h"
#include "widgets/scrivel/code_area_painter.h"

#include "widgets/scrivel/code_area_pointer.h"
#include "widgets/scrivel/code_area_semantic_tokens.h"
#include "widgets/scrivel/code_area_text_path.h"

#include "infra/theme_helper/theme_roles.h"

#include "services/scrivel/controller.h"
#include "services/scrivel/controller_color_presentation_source.h"
#include "services/scrivel/controller_decoration_source.h"
#include "services/scrivel/definition_link_rules.h"
#include "services/scrivel/fold_ranges.h"
#include "services/scrivel/frame_scheduler.h"
#include "services/scrivel/scalar_offsets.h"
#include "services/scrivel/scrivel_animation.h"
#include "services/scrivel/scroll.h"
#include "infra/clock/app_clock.h"
#include "infra/logging/log_categories.h"

#include <QDebug>
#include <QMetaMethod>
#include <QPainter>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>

using namespace ScrivelScrollControllerX;


CodeFieldRenderer::CodeFieldRenderer(ScrivelController* controller, ScrivelScrollController* vscrollController,
    ScrivelScrollController* hscrollController, QObject* parent)
    : QObject(parent)
    , m_pointer(std::make_unique<CodeFieldPointerInput>(*this))
    , m_painter(std::make_unique<CodeFieldPainter>(*this))
    , m_decor(std::make_unique<CodeFieldDecorations>(*this, controller))
    , m_folding(std::make_unique<CodeFieldFolding>(*this))
    , m_layout(std::make_unique<CodeFieldLayout>(*this))
    , m_caret(std::make_unique<CodeFieldCaret>(*this))
    , m_semanticTokens(std::make_unique<CodeFieldSemanticTokens>(*this))
    , m_textPath(std::make_unique<CodeFieldTextPath>(*this))
    , m_highlighter(std::make_unique<RenderLineHighlighter>())
    , m_controller(controller)
    , m_vscroll(vscrollController)
    , m_hscroll(hscrollController)
{
    m_caretBlink = new ScrivelAnimation(500, this);
    // Until the control starts the blink, the caret shows.
    m_caretBlink->setValue(1);
    m_lineHeight = ScrivelParagraph::defaultLineHeight;
    m_folding->attachTable();
    m_layout->rebuildLayoutMap();
    m_highlighter->setDocumentLines([controller = QPointer<ScrivelController>(controller)](qint64 line) {
        return controller && line < controller->document().lineCount() ? controller->document().getLineText(line)
                                                                       : QString();
    });
    m_textPath->start();

    // The flag tells the caret part which axis moved: true for vertical, false for horizontal.
    connect(vscrollController, &ScrivelScrollController::scrolled, this, [this] { m_caret->syncPopupAnchorsOnScroll(true); });
    connect(hscrollController, &ScrivelScrollController::scrolled, this, [this] { m_caret->syncPopupAnchorsOnScroll(false); });
    connect(m_caretBlink, &ScrivelAnimation::ticked, this, [this] { m_caret->onCaretBlinkTick(); });
    connect(controller, &ScrivelController::changed, this, &CodeFieldRenderer::onControllerChange);
    m_folding->scheduleLargeDocumentPass();
    // This handler and the two below capture `this` and are stored in the controller's view, so
    // the destructor has to reset them while the controller lives.
    controller->view().setScrollToLineHandler([this](qint64 line, bool flash) { m_caret->scrollToLine(line, flash); });
    controller->view().setViewportScrollHandlers(
        [this] {
            return ViewportOffsets{m_hscroll ? scrivPixels(*m_hscroll) : 0, m_vscroll ? scrivPixels(*m_vscroll) : 0};
        },
        [this](ViewportOffsets offsets) {
            auto jump = [](ScrivelScrollController* scroll, double to) {
                if (!scroll)
                    return;
                // Without a position there is nothing to move and the offset is dropped. The clamp
                // takes care of offsets outside the present content: 5000 with a maximum extent of
                // 3200 ends at 3200, a negative one at 0.
                if (auto* position = scroll->firstPosition())
                    position->jumpTo(std::clamp(to, 0.0, position->maxScrollExtent()));
            };
            jump(m_vscroll, offsets.vertical);
            jump(m_hscroll, offsets.horizontal);
        });
}

// Stops the work first, while the fold table is still attached, then undoes what the constructor
// hooked into the controller: the signal, the table and the view's handlers. When the controller
// went first there is nothing left to undo.
CodeFieldRenderer::~CodeFieldRenderer()
{
    detach();
    if (m_controller) {
        disconnect(m_controller, nullptr, this, nullptr);
        m_folding->detachTable();
        m_controller->view().setViewportScrollHandlers({}, {});
        m_controller->view().setScrollToLineHandler({});
    }
}

// Ends what could still run by itself, such as fold motion, the table's pass and the scroll
// animation. Clearing m_attached makes a pending appearance update return without asking for
// anything. The destructor calls this too, so it has to work when called a second time and when
// the controller is already gone.
void CodeFieldRenderer::detach()
{
    m_folding->stopFoldMotion();
    m_suppressCaretReveal = false;
    m_painter->detach();
    if (m_controller)
        m_folding->table().stopPass();
    m_layout->stopWrapWidthWait();
    m_textPath->detach();
    m_semanticTokens->detach();
    m_pointer->stopHover();
    m_caret->stopScrollAnimation();
    m_attached = false;
}

// --- Requests ---

void CodeFieldRenderer::markNeedsLayout()
{
    // Records and announces the request; the work is done in performLayout(), which clears the
    // flag. Each call signals, also while a layout is already pending.
    m_needsLayout = true;
    ++m_layoutRequests;
    Q_EMIT layoutRequested();
}

// With nobody connected to paintRectRequested the signal would be lost and the line stay stale, so
// markNeedsPaintLine() then asks for a whole paint.
bool CodeFieldRenderer::partialRepaints() const
{
    return isSignalConnected(QMetaMethod::fromSignal(&CodeFieldRenderer::paintRectRequested));
}

// A wrapped line may take several rows, which one rectangle of m_lineHeight would not cover, so
// wrap mode repaints everything.
void CodeFieldRenderer::markNeedsPaintLine(qint64 line)
{
    if (!partialRepaints() || m_lineWrap) {
        markNeedsPaint();
        return;
    }
    ++m_paintRequests;
    // Turns the line's offset in the content into one in the viewport: a line at 1000 with the
    // view scrolled by 900 is repainted at 100.
    const double top = m_layout->getLineYOffset(line, hasActiveFolds()) - scrollY();
    Q_EMIT paintRectRequested(QRectF(0, top, std::max(m_size.width(), m_windowSize.width()), m_lineHeight));
}

void CodeFieldRenderer::markNeedsPaint()
{
    ++m_paintRequests;
    Q_EMIT paintRequested();
}

// --- Settings ---

void CodeFieldRenderer::setTextStyle(const ScrivelTextStyle& style)
{
    if (style == m_textStyle)
        return;
    m_textStyle = style;
    // Widths measured in the old style no longer hold. The maximum restarts from 0, since a larger
    // value would otherwise outlast a change to a smaller font.
    m_layout->m_maxLineWidth = 0;
    m_layout->clearLineCaches();
    m_layout->rebuildLayoutMap();
    scheduleAppearanceUpdate();
    markNeedsLayout();
}

void CodeFieldRenderer::setEditorTheme(const ScrivelEditorTheme& theme)
{
    if (theme == m_theme)
        return;
    m_theme = theme;
    // The text colour can come from the theme, so laid-out paragraphs are outdated; unlike in
    // setTextStyle(), the maximum width and the layout map are kept.
    m_layout->m_paragraphCache.clear();
    scheduleAppearanceUpdate();
    markNeedsPaint();
}

void CodeFieldRenderer::setLineWrap(bool wrap)
{
    if (wrap == m_lineWrap)
        return;
    // Wrapping changes how many rows a line takes, and with that the line heights, the offsets,
    // the caret's place and the content height, so all of these are forgotten. The layout map is
    // rebuilt here only when wrap goes off.
    m_lineWrap = wrap;
    m_layout->m_paragraphCache.clear();
    m_layout->m_lineHeightCache.clear();
    m_layout->m_lineYOffsetCache.clear();
    m_caret->forgetCaretInfo();
    m_layout->forgetContentHeight();
    m_layout->stopWrapWidthWait();
    if (!wrap)
        m_layout->rebuildLayoutMap();
    markNeedsLayout();
}

void CodeFieldRenderer::setEnableFolding(bool enable)
{
    if (enable == m_enableFolding)
        return;
    // Folding hides lines, so the geometry changes as well as the look, and both a layout and a
    // paint are requested.
    m_enableFolding = enable;
    if (m_controller)
        m_folding->table().setEnabled(enable);
    markNeedsLayout();
    markNeedsPaint();
}

void CodeFieldRenderer::setEnableGuideLines(bool enable)
{
    if (enable == m_enableGuideLines)
        return;
    m_enableGuideLines = enable;
    markNeedsPaint();
}

void CodeFieldRenderer::setColumnRulerColumns(const QList<int>& columns)
{
    if (columns == m_columnRulerColumns)
        return;
    m_columnRulerColumns = columns;
    markNeedsPaint();
}

void CodeFieldRenderer::setHasFocus(bool focused)
{
    if (focused == m_hasFocus)
        return;
    m_hasFocus = focused;
    markNeedsPaint();
}

void CodeFieldRenderer::setGutterStyle(const GutterStyle& style)
{
    m_gutterStyle = style;
    markNeedsPaint();
}

void CodeFieldRenderer::setSelectionStyle(const CodeSelectionStyle& style)
{
    if (style.cursorColor == m_selectionStyle.cursorColor && style.selectionColor == m_selectionStyle.selectionColor
        && style.handleColor == m_selectionStyle.handleColor)
        return;
    m_selectionStyle = style;
    markNeedsPaint();
}

void CodeFieldRenderer::setReadOnly(bool readOnly)
{
    if (readOnly == m_readOnly)
        return;
    m_readOnly = readOnly;
    markNeedsPaint();
}

void CodeFieldRenderer::setEnableGutterDivider(bool enable)
{
    if (enable == m_enableGutterDivider)
        return;
    m_enableGutterDivider = enable;
    markNeedsPaint();
}

void CodeFieldRenderer::setFilePath(const QString& path)
{
    if (path == m_filePath)
        return;
    m_filePath = path;
    m_pointer->forgetLinkRules();
    markNeedsPaint();
}

void CodeFieldRenderer::setHasLanguageServer(bool has)
{
    if (has == m_hasLanguageServer)
        return;
    m_hasLanguageServer = has;
    markNeedsPaint();
}

void CodeFieldRenderer::updateDiagnostics(const QList<LspErrors>& diagnostics)
{
    if (m_decor->setDiagnostics(diagnostics))
        markNeedsPaint();
}

void CodeFieldRenderer::setReducedMotion(bool reduced)
{
    m_folding->setReducedMotion(reduced);
}

void CodeFieldRenderer::setWindowSize(QSizeF size)
{
    if (size == m_windowSize)
        return;
    m_windowSize = size;
    markNeedsLayout();
}

// Folds several style or theme changes into one more layout and paint request after the frame; the
// setters still make their own request at once. Nothing is scheduled while detached.
void CodeFieldRenderer::scheduleAppearanceUpdate()
{
    if (m_appearanceUpdateScheduled || !m_attached)
        return;
    m_appearanceUpdateScheduled = true;
    QPointer<CodeFieldRenderer> self(this);
    FrameScheduler::instance().addPostFrameCallback([self] {
        if (!self)
            return;
        // Cleared before the m_attached test: left set after a detach, it would keep later changes
        // from being scheduled.
        self->m_appearanceUpdateScheduled = false;
        if (!self->m_attached)
            return;
        self->markNeedsLayout();
        self->markNeedsPaint();
    });
}

// --- Styles ---

ScrivelParagraph::Style CodeFieldRenderer::paragraphStyle() const
{
    ScrivelParagraph::Style style;
    style.font = ScrivelParagraph::editorFont();
    if (!m_textStyle.fontFamily.isEmpty())
        style.font.setFamily(m_textStyle.fontFamily);
    // The cast cuts off fractions: 13.6 becomes 13 pixels. A style without a size gets the
    // paragraph's default.
    style.font.setPixelSize(int(m_textStyle.fontSize.value_or(ScrivelParagraph::fontPixelSize)));
    style.color = textColor();
    style.lineHeight = m_lineHeight;
    return style;
}

QColor CodeFieldRenderer::textColor() const
{
    // Neither the style nor the theme names one: black on the white default.
    return textColorOr(ThemeRole::editorTextFallback);
}

// The first that names a colour wins: the text style, then the theme's "root" entry, then
// `fallback`. A root entry without a colour counts as none.
QColor CodeFieldRenderer::textColorOr(QColor fallback) const
{
    if (m_textStyle.color)
        return *m_textStyle.color;
    const auto root = m_theme.find(QStringLiteral("root"));
    if (root != m_theme.end() && root->second.color)
        return *root->second.color;
    return fallback;
}

QColor CodeFieldRenderer::backgroundColor() const
{
    const auto root = m_theme.find(QStringLiteral("root"));
    if (root != m_theme.end() && root->second.backgroundColor)
        return *root->second.backgroundColor;
    return ThemeRole::editorBackgroundFallback;
}

// --- Layout map ---

// --- Controller changes ---

void CodeFieldRenderer::onControllerChange(const ScrivelChange& change)
{
    // After the caches and the caret are seen to, the first branch that fits ends the call: the
    // text path, a semantic refresh alone, a typed line that affects those after it, a typed line
    // alone. Whatever remains gets a whole repaint.
    ScrivelController& c = *m_controller;
    // Where the text changed waits in the text path until it runs.
    m_textPath->noteChange(change);
    if (change.revealCaretImmediately)
        m_caret->revealNextImmediately();
    m_pointer->noteDocumentVersion(c.document().version());
    m_folding->adoptServerRanges();

    // Every kind of the change is taken: the caches it outdates, a reveal of
    // the caret, then the text path when the text changed (or nothing else
    // is said), else a repaint.
    if (change.has(ScrivelChange::documentColors) || change.has(ScrivelChange::composition))
        m_caret->forgetCaretInfo();
    const bool reveal = change.has(ScrivelChange::composition) || change.has(ScrivelChange::selection)
        || change.has(ScrivelChange::typing);
    // Typing, composing and selecting bring the caret into view unless a reveal is suppressed;
    // detach() resets that flag.
    if (reveal && !m_suppressCaretReveal)
        m_caret->ensureCaretVisible();
    if (change.has(ScrivelChange::selection))
        m_decor->refreshDocumentHighlightsAtCaret();
    if (change.has(ScrivelChange::semanticRefresh))
        applySemanticHighlightingGate(true);
    // A change with no kind set is treated like a text change. A composition counts as one only
    // when the text path reports that text moved; otherwise it goes on to the repaint below.
    if (change.kinds == 0 || change.has(ScrivelChange::text)
        || (change.has(ScrivelChange::composition) && m_textPath->textMoved())) {
        m_textPath->run();
        return;
    }
    // The gate repaints by itself.
    if (change.kinds == ScrivelChange::semanticRefresh)
        return;
    // A keystroke that opens or closes a comment or string running past its
    // line changes how the lines after it look. The typed line is painted
    // from the buffer meanwhile; what its caches held is gone once the
    // buffer is written to the text (which tells nobody), and its length in
    // the layout map follows every key.
    if (change.has(ScrivelChange::typing) && c.document().bufferedLine()) {
        const qint64 typed = *c.document().bufferedLine();
        m_layout->m_paragraphCache.remove(typed);
        m_layout->m_lineTextCache.remove(typed);
        m_layout->m_lineWidthCache.remove(typed);
        m_layout->m_lineHeightCache.remove(typed);
        m_layout->updateLayoutMapLine(typed);
        if (m_highlighter->noteTypedLine(typed, c.document().getLineText(typed))) {
            m_layout->clearFromLine(typed + 1);
            markNeedsPaint();
            return;
        }
    }
    // A keystroke in the typing buffer changes its line alone (a scroll of
    // the reveal asks for a whole paint by itself).
    if (change.kinds == ScrivelChange::typing && c.document().bufferedLine() && !m_textPath->layoutDeferred()) {
        // Becomes a whole paint when lines wrap or nobody takes partial repaints.
        markNeedsPaintLine(*c.document().bufferedLine());
        return;
    }
    markNeedsPaint();
}

// --- Semantic tokens ---

void CodeFieldRenderer::applySemanticHighlightingGate(bool force)
{
    m_semanticTokens->applyGate(force);
}

void CodeFieldRenderer::setHighlightingGate(std::function<bool()> gate)
{
    m_semanticTokens->setGate(std::move(gate));
}

void CodeFieldRenderer::setSemanticTokensRequester(SemanticTokensRequester requester)
{
    m_semanticTokens->setRequester(std::move(requester));
}

// --- Folded lines ---

// --- Geometry ---

double CodeFieldRenderer::textAreaWidth() const
{
    return m_size.width() - gutterColumnWidth - paddingLeft;
}

double CodeFieldRenderer::scrollY() const
{
    return m_vscroll ? scrivPixels(*m_vscroll) : 0;
}

double CodeFieldRenderer::viewportHeight() const
{
    return m_vscroll ? scrivViewportDimension(*m_vscroll) : 0;
}

// Wrapped text is laid out without sideways scrolling, so a position the horizontal controller
// still holds is ignored while wrap is on.
double CodeFieldRenderer::hScroll() const
{
    return m_lineWrap || !m_hscroll ? 0 : scrivPixels(*m_hscroll);
}

QSizeF CodeFieldRenderer::performLayout(const LayoutConstraints& constraints)
{
    // Cleared before layOut() runs, so a request made during the layout stays recorded and is not
    // wiped out afterwards.
    m_needsLayout = false;
    m_size = m_layout->layOut(constraints);
    return m_size;
}

// --- Visible range ---

// --- Paint ---

void CodeFieldRenderer::paint(QPainter& painter, QPointF offset)
{
    m_painter->paint(painter, offset);
}

// --- Pointer input (code_area_pointer.cpp, code_area_links.cpp) ---

void CodeFieldRenderer::handleEvent(const QMouseEvent& event)
{
    m_pointer->handleEvent(event);
}

void CodeFieldRenderer::onExit()
{
    m_pointer->onExit();
}

void CodeFieldRenderer::onDefinitionNavigationModifierChanged(bool held)
{
    m_pointer->onDefinitionNavigationModifierChanged(held);
}

// The link style and, below, the language id go straight to the pointer part; no copy is kept and
// no repaint is requested here.
void CodeFieldRenderer::setDefinitionLinkStyle(const DefinitionLinkStyle& style)
{
    m_pointer->setDefinitionLinkStyle(style);
}

void CodeFieldRenderer::setLanguageId(const QString& languageId)
{
    m_pointer->setLanguageId(languageId);
}
