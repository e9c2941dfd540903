/*
 * Joins the controller, the render box and its viewport into one widget and keeps them in step.
 * Controller changes arrive at controllerListener(), which restarts the caret blink and drops
 * stale cards; new parameters go through updateParameters() to the box. Focus decides whether an
 * input method connection exists: it is opened on focus in a writable editor and closed on focus
 * loss. Platform text events become deltas for the controller, and the platform reads the state
 * back through inputMethodQuery(). Scrollbar thumbs follow the pointer and recent scrolling,
 * updated once per frame.
 */
#include "widgets/scrivel/scrivel_control.h"

#include "infra/error/error_text.h"
#include "services/scrivel/controller.h"
#include "services/scrivel/find_controller.h"
#include "services/scrivel/frame_scheduler.h"
#include "services/scrivel/input_method_event.h"
#include "services/scrivel/scrivel_animation.h"
#include "services/scrivel/scroll.h"
#include "services/scrivel/syntax_highlighter.h"
#include "services/scrivel/undo_redo.h"
#include "infra/clock/app_clock.h"
#include "widgets/scrivel/color_picker_dialog.h"
#include "widgets/scrivel/scroll_view.h"
#include "infra/logging/log_categories.h"

#include <QDebug>
#include <QGuiApplication>
#include <QInputMethod>
#include <QInputMethodEvent>
#include <QMouseEvent>
#include <QVBoxLayout>

#include <algorithm>
#include <chrono>
#include <cstdlib>

using namespace ScrivelScrollControllerX;

namespace {

// Colours are copied only when set, so an absent one keeps the renderer style's own default.
ScrivelTextStyle toRendererStyle(const EditorTextStyle& style)
{
    ScrivelTextStyle out;
    if (style.color)
        out.color = QColor::fromRgba(*style.color);
    if (style.backgroundColor)
        out.backgroundColor = QColor::fromRgba(*style.backgroundColor);
    out.fontFamily = style.fontFamily;
    out.fontSize = style.fontSize;
    return out;
}

ScrivelEditorTheme toRendererTheme(const EditorTheme& theme)
{
    ScrivelEditorTheme out;
    // The lookup needs no null check, as the keys come from the same theme.
    for (const QString& key : theme.keys())
        out[key] = toRendererStyle(*theme.find(key));
    return out;
}


// The editor's keyboard focus as the controller asks for it.
class ScrivelWidgetFocus final : public ScrivelInputFocus {
public:
    explicit ScrivelWidgetFocus(QWidget* widget) : m_widget(widget) {}
    bool hasFocus() const override { return m_widget->hasFocus(); }
    void requestFocus() override { m_widget->setFocus(Qt::OtherFocusReason); }
    void unfocus() override
    {
        if (m_widget->hasFocus())
            m_widget->clearFocus();
    }

private:
    QWidget* m_widget;
};

// The platform text input as the render box reports the caret to it: the
// input method reads the rectangles back from the control when it updates.
class ScrivelWidgetTextInput final : public CodeFieldTextInput {
public:
    explicit ScrivelWidgetTextInput(Scrivel* control) : m_control(control) {}
    bool connectionActive() const override { return m_control->imeConnection() != nullptr; }
    void geometryChanged(QSizeF, QRectF, QRectF) override
    {
        // The update goes to whichever object has the focus, so an unfocused editor must not ask
        // another widget's input method to refresh.
        if (m_control->hasFocus())
            QGuiApplication::inputMethod()->update(Qt::ImCursorRectangle | Qt::ImAnchorRectangle);
    }

private:
    Scrivel* m_control;
};

} // namespace

Scrivel::Scrivel(const ScrivelParameters& parameters, QWidget* parent)
    : QWidget(parent)
    , m_parameters(parameters)
    , m_scrollbarPulseTimer(AppClock::instance().createTimer())
{
    setFocusPolicy(Qt::StrongFocus);
    // Off until attachImeConnection() turns it on, which needs a writable editor.
    setAttribute(Qt::WA_InputMethodEnabled, false);
    initState(parameters);
}

Scrivel::~Scrivel()
{
    // Popups and the controller's signal are cut off first, so nothing during the teardown calls
    // back into a half-destroyed control.
    disposePopups();
    disconnect(m_controllerConnection);
    m_scrollbarPulseTimer->stop();
    closeImeConnection();
    if (m_controller) {
        // The controller is not owned here and can outlive the control. It must lose the handler
        // that captures this and the pointer to m_inputFocus before both go away.
        m_controller->setImeResetHandler(nullptr);
        m_controller->setInputFocus(nullptr);
        // The box goes before the controller it listens to.
        delete m_viewport;
        m_viewport = nullptr;
        delete m_renderer;
        m_renderer = nullptr;
    }
}

void Scrivel::initState(const ScrivelParameters& p)
{
    m_controller = p.controller;
    // The plain pointer is what the rest of the code uses; it refers either to the caller's object
    // or to one made and owned here. The undo controller below follows the same scheme.
    if (p.findController) {
        m_findController = p.findController;
    } else {
        m_ownFindController = std::make_unique<FindController>(m_controller);
        m_findController = m_ownFindController.get();
    }
    m_editorTheme = p.editorTheme;
    m_language = p.language;
    m_filePath = p.filePath;
    if (p.undoController) {
        m_undoRedoController = p.undoController;
    } else {
        m_ownUndoController = std::make_unique<UndoRedoController>();
        m_undoRedoController = m_ownUndoController.get();
    }
    m_controller->document().setUndoController(m_undoRedoController);
    // Read-only either way: a read-only parameter makes the controller
    // read-only; a read-only controller makes the control read-only.
    m_readOnly = p.readOnly;
    if (p.readOnly && !m_controller->document().readOnly())
        m_controller->document().setReadOnly(true);
    else if (m_controller->document().readOnly() && !p.readOnly)
        m_readOnly = true;
    // A document already bound to this path is not read again, so its present text stays. A failed
    // read is logged and the control is still built.
    if (!m_filePath.isEmpty() && !m_controller->document().isBoundToFile(m_filePath)) {
        try {
            m_controller->setOpenedFile(m_filePath);
        } catch (const std::exception& error) {
            qCDebug(lcEditor).noquote() << QStringLiteral("Editor could not read ") + m_filePath + QStringLiteral(": ")
                    + ErrorText::of(error);
        }
    }

    // The control listens before the render box: it must see the
    // render-only marks before the box clears them.
    m_controllerConnection = connect(m_controller, &ScrivelController::changed, this, &Scrivel::controllerListener);
    m_popupConnections.append(
        connect(m_controller, &ScrivelController::changed, this, [this] { popupControllerListener(); }));
    m_notifiers = std::make_shared<ScrivelEditorNotifiers>();
    m_renderer = new CodeFieldRenderer(m_controller, p.verticalScrollController, p.horizontalScrollController);
    m_renderer->setNotifiers(m_notifiers);
    connect(m_renderer, &CodeFieldRenderer::focusRequested, this, [this] { setFocus(Qt::MouseFocusReason); });
    m_textInput = std::make_unique<ScrivelWidgetTextInput>(this);
    m_renderer->setTextInput(m_textInput.get());
    m_controller->setImeResetHandler([this] { resetImeConnection(); });
    m_inputFocus = std::make_unique<ScrivelWidgetFocus>(this);
    m_controller->setInputFocus(m_inputFocus.get());
    m_renderer->setColorPicker(std::make_shared<ScrivelColorPickerDialog>(this));
    applyToRenderer(true);

    m_viewport = new CustomViewport(m_renderer, p.verticalScrollController, p.horizontalScrollController, this);
    m_viewport->setLineWrap(p.lineWrap);
    // Focus given to the viewport lands on the control, where the focus and input method handlers
    // are.
    m_viewport->setFocusProxy(this);
    m_viewport->installEventFilter(this);
    m_viewport->onPointerInside = [this](bool inside) { onPointerInside(inside); };
    // The horizontal bar starts after the gutter, which does not scroll sideways.
    m_viewport->horizontalScrollbar()->setLeadingPadding(CodeFieldRenderer::gutterColumnWidth);
    m_viewport->verticalScrollbar()->setThumbColor(QColor::fromRgba(p.scrollbarDecoration.thumbColor));
    m_viewport->horizontalScrollbar()->setThumbColor(QColor::fromRgba(p.scrollbarDecoration.thumbColor));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_viewport);
    if (p.overlay) {
        p.overlay->setParent(this);
        // Mouse events pass through the overlay to the editor beneath it, although it is raised
        // above the viewport.
        p.overlay->setAttribute(Qt::WA_TransparentForMouseEvents);
        p.overlay->raise();
    }

    m_editorHoverNotifier.addListener([this] {
        m_viewport->verticalScrollbar()->setPointerOverEditor(m_editorHoverNotifier.value());
        m_viewport->horizontalScrollbar()->setPointerOverEditor(m_editorHoverNotifier.value());
    });
    m_scrollbarLineNumberNotifier.addListener(
        [this] { m_viewport->verticalScrollbar()->setLineNumber(m_scrollbarLineNumberNotifier.value()); });
    for (ScrivelScrollController* scroll : {p.verticalScrollController, p.horizontalScrollController}) {
        connect(scroll, &ScrivelScrollController::scrolled, this, [this] {
            updateScrollbarLineNumberIndicator();
            pulseScrollbarThumbFromScroll();
        });
    }

    m_renderer->caretBlinkController()->repeatReverse();
    m_pageScroll = new ScrivelAnimation(pageScrollMs, this);
    connect(m_pageScroll, &ScrivelAnimation::ticked, this, [this] {
        // Without an attached position a tick does nothing. Otherwise the eased value blends start
        // and target: from 100 to 500, a value of 0.5 jumps to 300.
        if (ScrivelScrollPosition* position = m_parameters.verticalScrollController->firstPosition()) {
            const double t = ScrivelAnimation::ease().valueForProgress(m_pageScroll->value());
            position->jumpTo(m_pageScrollFrom + (m_pageScrollTo - m_pageScrollFrom) * t);
        }
    });

    initPopups();

    QPointer<Scrivel> self(this);
    // The line number depends on the scroll position and the layout, so the first update waits for
    // a frame; the control may be gone by then, hence the guarded pointer.
    FrameScheduler::instance().addPostFrameCallback([self] {
        if (self)
            self->updateScrollbarLineNumberIndicator();
    });
}

// Builds a new highlighter instead of changing the old one, because style, theme and language are
// constructor arguments. updateParameters() calls it only when one of them changed.
void Scrivel::bindGrammarHighlighter()
{
    std::optional<EditorTextStyle> textStyle = m_parameters.textStyle;
    m_syntaxHighlighter = std::make_shared<SyntaxHighlighter>(
        textStyle, m_editorTheme, QList<HighlightGrammar>{}, m_language, m_parameters.languageId);
    m_renderer->highlighter().setGrammarHighlighter(m_syntaxHighlighter);
}

void Scrivel::applyToRenderer(bool creation)
{
    const ScrivelParameters& p = m_parameters;
    CodeFieldRenderer& box = *m_renderer;
    if (creation)
        bindGrammarHighlighter();
    box.setEditorTheme(toRendererTheme(m_editorTheme));
    box.setTextStyle(toRendererStyle(p.textStyle));
    // Takes the control's own flag and not the parameter: a read-only document makes the editor
    // read-only even when the parameter does not ask for it.
    box.setReadOnly(m_readOnly);
    box.setLineWrap(p.lineWrap);
    box.setEnableFolding(p.enableFolding);
    box.setEnableGuideLines(p.enableGuideLines);
    box.setColumnRulerColumns(p.columnRulerColumns);
    box.setEnableGutterDivider(false);
    box.setGutterStyle(p.gutterStyle);
    box.setSelectionStyle(p.selectionStyle);
    box.setFilePath(m_filePath);
    box.setLanguageId(p.languageId.value_or(QString()));
    box.setDefinitionLinkStyle(p.definitionLinkStyle);
    box.setHasLanguageServer(p.hasLanguageServer);
}

void Scrivel::updateParameters(const ScrivelParameters& p)
{
    // Kept for the comparisons below, since the member is overwritten on the next line.
    const ScrivelParameters old = m_parameters;
    m_parameters = p;
    // Appearance: a theme whose colours changed, other style objects.
    if (!(p.editorTheme == m_editorTheme))
        m_editorTheme = p.editorTheme;
    // A null or disposed undo controller leaves the present one in use, so undo history is not
    // lost by an update that omits it.
    if (p.undoController && p.undoController != old.undoController && !p.undoController->isDisposed()) {
        m_undoRedoController = p.undoController;
        m_controller->document().setUndoController(m_undoRedoController);
    }
    // The bound file's path, grammar and language server reach the render
    // box on every update, not only when it was created.
    const bool languageChanged = !(p.language == m_language) || p.languageId != old.languageId;
    m_filePath = p.filePath;
    m_language = p.language;
    if (languageChanged || !(p.editorTheme == old.editorTheme) || !(p.textStyle == old.textStyle))
        bindGrammarHighlighter();
    if (m_viewport)
        m_viewport->setLineWrap(p.lineWrap);
    applyToRenderer(false);
    applyPopupStyles();
    layoutPopups();
}

// --- Controller listener ---

void Scrivel::controllerListener(const ScrivelChange& change)
{
    // What only the render box draws leaves the control alone.
    if (change.isRenderOnly())
        return;
    resetCursorBlink();
    updateScrollbarLineNumberIndicator();
    syncReadOnlyFromController();
    // The signature survives a change only while signature help is active; the hover card below
    // goes with any change that reaches this point.
    if (!m_signatureHelpActive && m_notifiers->lspSignatureNotifier.value())
        m_notifiers->lspSignatureNotifier.setValue(std::nullopt);
    if (m_notifiers->hoverNotifier.value())
        m_notifiers->hoverNotifier.setValue(std::nullopt);
}

void Scrivel::setReadOnlyState(bool readOnly)
{
    m_readOnly = readOnly;
    if (m_renderer)
        m_renderer->setReadOnly(readOnly);
    // A switch to writable opens the connection only if the editor already has focus; otherwise
    // focusInEvent() does it later.
    if (readOnly)
        closeImeConnection();
    else if (m_focused)
        attachImeConnection();
}

void Scrivel::syncReadOnlyFromController()
{
    if (m_readOnly != m_controller->document().readOnly())
        setReadOnlyState(m_controller->document().readOnly());
}

void Scrivel::resetCursorBlink()
{
    ++m_blinkResets;
    ScrivelAnimation* blink = m_renderer->caretBlinkController();
    blink->stop();
    // Set to full before the blink restarts, so the caret is visible right after typing or moving
    // instead of possibly in its dark phase.
    blink->setValue(1);
    blink->repeatReverse();
}

// --- Scrollbars ---

void Scrivel::updateScrollbarLineNumberIndicator()
{
    // With more than one attached position there is no single offset to derive a line from, so the
    // number stays as it was.
    ScrivelScrollController* vertical = m_parameters.verticalScrollController;
    if (!m_renderer || !vertical || vertical->positions().size() > 1)
        return;
    ++m_lineNumberUpdates;
    m_scrollbarLineNumberNotifier.setValue(m_renderer->getScrollbarLineNumberAtScrollOffset(scrivPixels(*vertical)));
}

void Scrivel::pulseScrollbarThumbFromScroll()
{
    // A scroll shows the thumbs even when the pointer is elsewhere; the timer ends that after
    // scrollPulseMs.
    m_scrollPulseActive = true;
    syncScrollbarThumbVisibility();
    QPointer<Scrivel> self(this);
    m_scrollbarPulseTimer->start(std::chrono::milliseconds(scrollPulseMs), false, [self] {
        if (!self)
            return;
        self->m_scrollPulseActive = false;
        self->syncScrollbarThumbVisibility();
    });
}

void Scrivel::syncScrollbarThumbVisibility()
{
    // Several requests within a frame share one callback. It reads both flags when it runs, so the
    // latest state counts, not the one at the time of the request.
    if (m_thumbSyncScheduled)
        return;
    m_thumbSyncScheduled = true;
    QPointer<Scrivel> self(this);
    FrameScheduler::instance().addPostFrameCallback([self] {
        if (!self)
            return;
        self->m_thumbSyncScheduled = false;
        self->m_editorHoverNotifier.setValue(self->m_pointerInsideEditor || self->m_scrollPulseActive);
    });
}

void Scrivel::onPointerInside(bool inside)
{
    if (inside)
        m_scrollbarPulseTimer->stop();
    m_pointerInsideEditor = inside;
    syncScrollbarThumbVisibility();
    // A pointer that leaves the text for another panel, or for a dialog
    // opening over it, takes the hover card with it unless it went into the
    // card itself.
    if (inside)
        m_hoverHideTimer->stop();
    else
        hoveringPopupListener();
}

// --- Focus and the platform text input ---

void Scrivel::focusInEvent(QFocusEvent* event)
{
    QWidget::focusInEvent(event);
    m_focused = true;
    m_renderer->setHasFocus(true);
    if (!m_readOnly)
        attachImeConnection();
}

void Scrivel::focusOutEvent(QFocusEvent* event)
{
    QWidget::focusOutEvent(event);
    // Cleared before the connection closes, so a reset asked for by the controller meanwhile
    // returns early in resetImeConnection() and does not open a new one.
    m_focused = false;
    m_renderer->setHasFocus(false);
    // The connection lives only while the editor has focus.
    closeImeConnection(true);
}

void Scrivel::attachImeConnection()
{
    if (m_readOnly)
        return;
    // An existing connection is reused, so calling this twice is harmless.
    if (!m_imeConnection)
        m_imeConnection = std::make_unique<ScrivelInputMethodConnection>(this);
    m_imeConnection->shown = true;
    m_controller->setTextInputConnection(m_imeConnection.get());
    setAttribute(Qt::WA_InputMethodEnabled, true);
    // Comes last, since it needs the connection; the platform starts from the current text and
    // selection.
    sendEditingValue();
}

void Scrivel::closeImeConnection(bool platformClosed)
{
    if (!m_imeConnection)
        return;
    // When the platform side ends the connection, connectionClosed() runs while the controller
    // still holds it. When the control closes it, the controller's pointer is taken first and
    // connectionClosed() follows only if a composition is open.
    if (m_controller) {
        if (!platformClosed)
            m_controller->setTextInputConnection(nullptr);
        // A focus change drops an uncommitted composition; so does closing
        // the connection while composing.
        if (platformClosed || m_controller->hasActiveComposition())
            m_controller->connectionClosed();
        m_controller->setTextInputConnection(nullptr);
    }
    // Destroyed only after the controller's pointer to it has been cleared, because this member
    // owns the connection.
    m_imeConnection.reset();
    setAttribute(Qt::WA_InputMethodEnabled, false);
    if (m_renderer)
        m_renderer->forgetImeGeometry();
}

void Scrivel::resetImeConnection()
{
    // Without focus or in a read-only editor no connection should be open, so there is nothing to
    // renew.
    if (m_readOnly || !m_focused)
        return;
    if (m_controller)
        m_controller->setTextInputConnection(nullptr);
    m_imeConnection.reset();
    attachImeConnection();
    // Drops the platform's own composing state once the new connection is in place.
    if (hasFocus())
        QGuiApplication::inputMethod()->reset();
}

void Scrivel::sendEditingValue()
{
    if (!m_imeConnection)
        return;
    const TextInputValue value = m_controller->currentTextEditingValue();
    // Recorded before sending, so the controller already knows this selection when the platform
    // reacts to the update.
    m_controller->setLastSentSelection(value.selection);
    m_imeConnection->setEditingState(value);
}

void ScrivelInputMethodConnection::setEditingState(const TextInputValue& value)
{
    ++editingValuesSent;
    lastSent = value;
    // The value is not pushed to the platform. This asks it to read the state through
    // inputMethodQuery(), and Qt directs that to the focused object, hence the check.
    if (m_widget->hasFocus())
        QGuiApplication::inputMethod()->update(Qt::ImQueryAll);
}

void Scrivel::inputMethodEvent(QInputMethodEvent* event)
{
    // Without a connection there is no editing state to apply the text to, so the event is left
    // unhandled.
    if (!m_imeConnection || m_readOnly) {
        event->ignore();
        return;
    }
    // The event is expressed as a change against the value the platform was shown, then takes the
    // controller's delta path.
    const TextInputDelta delta = inputMethodEventDelta(m_controller->platformEditingValue(), *event);
    m_controller->updateEditingValueWithDeltas({delta});
    event->accept();
}

QVariant Scrivel::inputMethodQuery(Qt::InputMethodQuery query) const
{
    switch (query) {
    case Qt::ImEnabled:
        return m_imeConnection != nullptr;
    case Qt::ImCursorRectangle:
    case Qt::ImAnchorRectangle:
        // The caret rectangle is relative to the viewport; it is shifted into the control's
        // coordinates, which Qt expects here. With no known caret the answer is an empty
        // rectangle.
        if (m_renderer && m_renderer->imeCaretRect())
            return m_renderer->imeCaretRect()->translated(m_viewport->pos());
        return QRectF();
    case Qt::ImHints:
        return int(Qt::ImhMultiLine | Qt::ImhNoPredictiveText);
    case Qt::ImSurroundingText:
    case Qt::ImCursorPosition:
    case Qt::ImAnchorPosition:
    case Qt::ImCurrentSelection: {
        if (!m_controller)
            return QWidget::inputMethodQuery(query);
        // The input method sees the projection, without the composing text.
        TextInputValue value = m_controller->platformEditingValue();
        if (isActiveComposing(value.composing)) {
            const Utf16Range composing = orderedRange(value.composing, value.text.size());
            // In "abXYcd" with units 2 to 4 composing, the text becomes "abcd" and the cursor
            // collapses to 2, where the composition began.
            value.text.remove(composing.start.value(), composing.end - composing.start);
            value.selection = Utf16Selection::collapsed(composing.start);
        }
        // Qt's input method counts in UTF-16 units, as the value does.
        const qint64 anchor = std::clamp<qint64>(value.selection.baseOffset.value(), 0, value.text.size());
        const qint64 cursor = std::clamp<qint64>(value.selection.extentOffset.value(), 0, value.text.size());
        if (query == Qt::ImSurroundingText)
            return value.text;
        if (query == Qt::ImCursorPosition)
            return int(cursor);
        if (query == Qt::ImAnchorPosition)
            return int(anchor);
        // A selection may run backwards: anchor 5 and cursor 2 give the three units from 2.
        return value.text.mid(std::min(anchor, cursor), std::abs(cursor - anchor));
    }
    default:
        return QWidget::inputMethodQuery(query);
    }
}

void Scrivel::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The overlay is not in the layout, so its size has to follow by hand; the popups depend on
    // the size as well.
    if (m_parameters.overlay)
        m_parameters.overlay->setGeometry(rect());
    layoutPopups();
}

bool Scrivel::eventFilter(QObject* watched, QEvent* event)
{
    // In an empty document a double click opens the context menu there;
    // with text it is the render box's word selection.
    if (watched == m_viewport && event->type() == QEvent::MouseButtonDblClick && m_controller->document().length() == 0) {
        m_notifiers->contextMenuOffsetNotifier.setValue(static_cast<QMouseEvent*>(event)->position());
        // Consumed, so the render box does not also treat it as a double click.
        return true;
    }
    // Only the focus is taken here; the press goes on to the viewport, which still places the
    // caret or starts a selection.
    if (watched == m_viewport && event->type() == QEvent::MouseButtonPress && !hasFocus())
        setFocus(Qt::MouseFocusReason);
    // While a selection is marked active, wheel events are swallowed and the text does not scroll
    // under it.
    if (watched == m_viewport && event->type() == QEvent::Wheel && m_notifiers->selectionActiveNotifier.value())
        return true;
    return QWidget::eventFilter(watched, event);
}
