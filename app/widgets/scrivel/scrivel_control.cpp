#include "widgets/scrivel/scrivel_control.h"

#include "scrivel/scrivel/controller.h"
#include "scrivel/scrivel/find_controller.h"
#include "scrivel/scrivel/frame_scheduler.h"
#include "scrivel/scrivel/scrivel_animation.h"
#include "scrivel/scrivel/scroll.h"
#include "scrivel/scrivel/syntax_highlighter.h"
#include "scrivel/scrivel/undo_redo.h"
#include "utils/helper/clock/app_clock.h"
#include "widgets/scrivel/scroll_view.h"

#include <QDebug>
#include <QGuiApplication>
#include <QInputMethod>
#include <QInputMethodEvent>
#include <QMouseEvent>
#include <QVBoxLayout>

#include <chrono>

using namespace ScrivelScrollControllerX;

namespace {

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
    for (const QString& key : theme.keys())
        out[key] = toRendererStyle(*theme.find(key));
    return out;
}

} // namespace

Scrivel::Scrivel(const ScrivelParameters& parameters, QWidget* parent)
    : QWidget(parent)
    , m_parameters(parameters)
    , _scrollbarPulseTimer(AppClock::instance().createTimer())
{
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_InputMethodEnabled, false);
    initState(parameters);
}

Scrivel::~Scrivel()
{
    disconnect(m_controllerConnection);
    _scrollbarPulseTimer->stop();
    closeImeConnection();
    if (_controller) {
        _controller->resetImeConnection = nullptr;
        // The box goes before the controller it listens to.
        delete m_viewport;
        m_viewport = nullptr;
        delete m_renderer;
        m_renderer = nullptr;
    }
}

void Scrivel::initState(const ScrivelParameters& p)
{
    _controller = p.controller;
    if (p.findController) {
        _findController = p.findController;
    } else {
        m_ownFindController = std::make_unique<FindController>(_controller);
        _findController = m_ownFindController.get();
    }
    _editorTheme = p.editorTheme;
    _language = p.language;
    _filePath = p.filePath;
    if (p.undoController) {
        _undoRedoController = p.undoController;
    } else {
        m_ownUndoController = std::make_unique<UndoRedoController>();
        _undoRedoController = m_ownUndoController.get();
    }
    _controller->setUndoController(_undoRedoController);
    // Read-only either way: a read-only parameter makes the controller
    // read-only; a read-only controller makes the control read-only.
    _readOnly = p.readOnly;
    if (p.readOnly && !_controller->readOnly)
        _controller->readOnly = true;
    else if (_controller->readOnly && !p.readOnly)
        _readOnly = true;
    if (!_filePath.isEmpty() && !_controller->isBoundToFile(_filePath)) {
        try {
            _controller->setOpenedFile(_filePath);
        } catch (const std::exception& error) {
            qDebug().noquote() << QStringLiteral("Editor could not read ") + _filePath + QStringLiteral(": ")
                    + QString::fromUtf8(error.what());
        }
    }

    // The control listens before the render box: it must see the
    // render-only marks before the box clears them.
    m_controllerConnection = connect(_controller, &ScrivelController::changed, this, [this] { _controllerListener(); });
    m_notifiers = std::make_shared<ScrivelEditorNotifiers>();
    m_renderer = new CodeFieldRenderer(_controller, p.verticalScrollController, p.horizontalScrollController);
    m_renderer->notifiers = m_notifiers;
    m_renderer->requestFocus = [this] {
        setFocus(Qt::MouseFocusReason);
    };
    m_renderer->imeConnectionActive = [this] { return _imeConnection != nullptr; };
    m_renderer->sendImeGeometry = [this](QSizeF, QRectF, QRectF) {
        if (hasFocus())
            QGuiApplication::inputMethod()->update(Qt::ImCursorRectangle | Qt::ImAnchorRectangle);
    };
    _controller->resetImeConnection = [this] { _resetImeConnection(); };
    applyToRenderer(true);

    m_viewport = new CustomViewport(m_renderer, p.verticalScrollController, p.horizontalScrollController, this);
    m_viewport->setLineWrap(p.lineWrap);
    m_viewport->setFocusProxy(this);
    m_viewport->installEventFilter(this);
    m_viewport->onPointerInside = [this](bool inside) { onPointerInside(inside); };
    m_viewport->horizontalScrollbar()->setLeadingPadding(CodeFieldRenderer::kGutterWidth);
    m_viewport->verticalScrollbar()->setThumbColor(QColor::fromRgba(p.scrollbarDecoration.thumbColor));
    m_viewport->horizontalScrollbar()->setThumbColor(QColor::fromRgba(p.scrollbarDecoration.thumbColor));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_viewport);
    if (p.overlay) {
        p.overlay->setParent(this);
        p.overlay->setAttribute(Qt::WA_TransparentForMouseEvents);
        p.overlay->raise();
    }

    _editorHoverNotifier.addListener([this] {
        m_viewport->verticalScrollbar()->setPointerOverEditor(_editorHoverNotifier.value());
        m_viewport->horizontalScrollbar()->setPointerOverEditor(_editorHoverNotifier.value());
    });
    _scrollbarLineNumberNotifier.addListener(
        [this] { m_viewport->verticalScrollbar()->setLineNumber(_scrollbarLineNumberNotifier.value()); });
    for (ScrivelScrollController* scroll : {p.verticalScrollController, p.horizontalScrollController}) {
        connect(scroll, &ScrivelScrollController::scrolled, this, [this] {
            _updateScrollbarLineNumberIndicator();
            _pulseScrollbarThumbFromScroll();
        });
    }

    m_renderer->caretBlinkController()->repeatReverse();
    m_pageScroll = new ScrivelAnimation(pageScrollMs, this);
    connect(m_pageScroll, &ScrivelAnimation::ticked, this, [this] {
        if (ScrivelScrollPosition* position = m_parameters.verticalScrollController->firstPosition()) {
            const double t = ScrivelAnimation::ease().valueForProgress(m_pageScroll->value());
            position->jumpTo(m_pageScrollFrom + (m_pageScrollTo - m_pageScrollFrom) * t);
        }
    });

    QPointer<Scrivel> self(this);
    FrameScheduler::instance().addPostFrameCallback([self] {
        if (self)
            self->_updateScrollbarLineNumberIndicator();
    });
}

void Scrivel::bindGrammarHighlighter()
{
    std::optional<EditorTextStyle> textStyle = m_parameters.textStyle;
    m_syntaxHighlighter = std::make_shared<SyntaxHighlighter>(
        textStyle, _editorTheme, QList<HighlightGrammar>{}, _language, m_parameters.languageId);
    m_renderer->_highlighter->setGrammarHighlighter(m_syntaxHighlighter);
}

void Scrivel::applyToRenderer(bool creation)
{
    const ScrivelParameters& p = m_parameters;
    CodeFieldRenderer& box = *m_renderer;
    if (creation)
        bindGrammarHighlighter();
    box.setEditorTheme(toRendererTheme(_editorTheme));
    box.setTextStyle(toRendererStyle(p.textStyle));
    box.setReadOnly(_readOnly);
    box.setLineWrap(p.lineWrap);
    box.setEnableFolding(p.enableFolding);
    box.setEnableGuideLines(p.enableGuideLines);
    box.setColumnRulerColumns(p.columnRulerColumns);
    box.setEnableGutterDivider(false);
    box.setGutterStyle(p.gutterStyle);
    box.setSelectionStyle(p.selectionStyle);
    box.setFilePath(_filePath);
    box.setHasLanguageServer(p.hasLanguageServer);
}

void Scrivel::updateParameters(const ScrivelParameters& p)
{
    const ScrivelParameters old = m_parameters;
    m_parameters = p;
    // Appearance: a theme whose colours changed, other style objects.
    if (!(p.editorTheme == _editorTheme))
        _editorTheme = p.editorTheme;
    if (p.undoController && p.undoController != old.undoController && !p.undoController->isDisposed()) {
        _undoRedoController = p.undoController;
        _controller->setUndoController(_undoRedoController);
    }
    // The bound file's path, grammar and language server reach the render
    // box on every update, not only when it was created.
    const bool languageChanged = !(p.language == _language) || p.languageId != old.languageId;
    _filePath = p.filePath;
    _language = p.language;
    if (languageChanged || !(p.editorTheme == old.editorTheme) || !(p.textStyle == old.textStyle))
        bindGrammarHighlighter();
    if (m_viewport)
        m_viewport->setLineWrap(p.lineWrap);
    applyToRenderer(false);
}

// --- Controller listener ---

void Scrivel::_controllerListener()
{
    ScrivelController& c = *_controller;
    if (c.documentHighlightsChanged || c.searchHighlightsChanged || c.multiCursorsChanged || c.inlayHintsChanged
        || c.documentColorsChanged || c.selectionChanged || c.bufferedEditPending)
        return;
    _resetCursorBlink();
    _updateScrollbarLineNumberIndicator();
    if (_readOnly != c.readOnly)
        setReadOnlyState(c.readOnly);
    if (!_signatureHelpActive && m_notifiers->lspSignatureNotifier.value())
        m_notifiers->lspSignatureNotifier.setValue(std::nullopt);
    if (m_notifiers->hoverNotifier.value())
        m_notifiers->hoverNotifier.setValue(std::nullopt);
}

void Scrivel::setReadOnlyState(bool readOnly)
{
    _readOnly = readOnly;
    if (m_renderer)
        m_renderer->setReadOnly(readOnly);
    if (readOnly)
        closeImeConnection();
    else if (m_focused)
        attachImeConnection();
}

void Scrivel::_resetCursorBlink()
{
    ++m_blinkResets;
    ScrivelAnimation* blink = m_renderer->caretBlinkController();
    blink->stop();
    blink->setValue(1);
    blink->repeatReverse();
}

// --- Scrollbars ---

void Scrivel::_updateScrollbarLineNumberIndicator()
{
    ScrivelScrollController* vertical = m_parameters.verticalScrollController;
    if (!m_renderer || !vertical || vertical->positions().size() > 1)
        return;
    ++m_lineNumberUpdates;
    _scrollbarLineNumberNotifier.setValue(
        int(m_renderer->getScrollbarLineNumberAtScrollOffset(scrivPixels(*vertical))));
}

void Scrivel::_pulseScrollbarThumbFromScroll()
{
    _scrollPulseActive = true;
    _syncScrollbarThumbVisibility();
    QPointer<Scrivel> self(this);
    _scrollbarPulseTimer->start(std::chrono::milliseconds(scrollPulseMs), false, [self] {
        if (!self)
            return;
        self->_scrollPulseActive = false;
        self->_syncScrollbarThumbVisibility();
    });
}

void Scrivel::_syncScrollbarThumbVisibility()
{
    if (_thumbSyncScheduled)
        return;
    _thumbSyncScheduled = true;
    QPointer<Scrivel> self(this);
    FrameScheduler::instance().addPostFrameCallback([self] {
        if (!self)
            return;
        self->_thumbSyncScheduled = false;
        self->_editorHoverNotifier.setValue(self->_pointerInsideEditor || self->_scrollPulseActive);
    });
}

void Scrivel::onPointerInside(bool inside)
{
    if (inside)
        _scrollbarPulseTimer->stop();
    _pointerInsideEditor = inside;
    _syncScrollbarThumbVisibility();
}

// --- Focus and the platform text input ---

void Scrivel::focusInEvent(QFocusEvent* event)
{
    QWidget::focusInEvent(event);
    m_focused = true;
    m_renderer->setHasFocus(true);
    if (!_readOnly)
        attachImeConnection();
}

void Scrivel::focusOutEvent(QFocusEvent* event)
{
    QWidget::focusOutEvent(event);
    m_focused = false;
    m_renderer->setHasFocus(false);
    // The connection lives only while the editor has focus.
    closeImeConnection();
}

void Scrivel::attachImeConnection()
{
    if (_readOnly)
        return;
    if (!_imeConnection)
        _imeConnection = std::make_unique<ScrivelTextInputConnection>();
    _imeConnection->shown = true;
    setAttribute(Qt::WA_InputMethodEnabled, true);
    sendEditingValue();
}

void Scrivel::closeImeConnection()
{
    if (!_imeConnection)
        return;
    _imeConnection.reset();
    setAttribute(Qt::WA_InputMethodEnabled, false);
    if (_controller && _controller->hasActiveComposition())
        _controller->updateComposition(QString(), 0);
    if (m_renderer) {
        m_renderer->_lastImeCaretRect.reset();
        m_renderer->_lastImeComposingRect.reset();
    }
}

void Scrivel::_resetImeConnection()
{
    if (_readOnly || !m_focused)
        return;
    _imeConnection.reset();
    attachImeConnection();
    if (hasFocus())
        QGuiApplication::inputMethod()->reset();
}

void Scrivel::sendEditingValue()
{
    if (!_imeConnection)
        return;
    ++_imeConnection->editingValuesSent;
    if (hasFocus())
        QGuiApplication::inputMethod()->update(Qt::ImQueryAll);
}

void Scrivel::inputMethodEvent(QInputMethodEvent* event)
{
    if (!_imeConnection || _readOnly) {
        event->ignore();
        return;
    }
    const QString preedit = event->preeditString();
    int cursor = int(preedit.size());
    for (const QInputMethodEvent::Attribute& attribute : event->attributes()) {
        if (attribute.type == QInputMethodEvent::Cursor)
            cursor = attribute.start;
    }
    if (!event->commitString().isEmpty() || (preedit.isEmpty() && _controller->hasActiveComposition()))
        _controller->commitComposition(event->commitString());
    if (!preedit.isEmpty())
        _controller->updateComposition(preedit, cursor);
    event->accept();
}

QVariant Scrivel::inputMethodQuery(Qt::InputMethodQuery query) const
{
    switch (query) {
    case Qt::ImEnabled:
        return _imeConnection != nullptr;
    case Qt::ImCursorRectangle:
    case Qt::ImAnchorRectangle:
        if (m_renderer && m_renderer->_lastImeCaretRect)
            return m_renderer->_lastImeCaretRect->translated(m_viewport->pos());
        return QRectF();
    case Qt::ImHints:
        return int(Qt::ImhMultiLine | Qt::ImhNoPredictiveText);
    default:
        return QWidget::inputMethodQuery(query);
    }
}

void Scrivel::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (m_parameters.overlay)
        m_parameters.overlay->setGeometry(rect());
}

bool Scrivel::eventFilter(QObject* watched, QEvent* event)
{
    // In an empty document a double click opens the context menu there;
    // with text it is the render box's word selection.
    if (watched == m_viewport && event->type() == QEvent::MouseButtonDblClick && _controller->length() == 0) {
        m_notifiers->contextMenuOffsetNotifier.setValue(static_cast<QMouseEvent*>(event)->position());
        return true;
    }
    if (watched == m_viewport && event->type() == QEvent::MouseButtonPress && !hasFocus())
        setFocus(Qt::MouseFocusReason);
    if (watched == m_viewport && event->type() == QEvent::Wheel && m_notifiers->selectionActiveNotifier.value())
        return true;
    return QWidget::eventFilter(watched, event);
}
