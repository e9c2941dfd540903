#include "widgets/project_editor_view/orvane_scriv_editor_widget.h"

#include "scrivel/native/editor_core_bridge.h"
#include "scrivel/scrivel/controller.h"
#include "scrivel/scrivel/find_controller.h"
#include "scrivel/scrivel/scroll.h"
#include "scrivel/scrivel/undo_redo.h"
#include "utils/helper/async/event_loop_yield.h"
#include "utils/helper/crash/guarded_scope.h"
#include "utils/helper/ide/code_editor_theme_palette.h"
#include "utils/helper/ide/ide_editor_undo_stack_helper.h"
#include "utils/helper/ide/ide_keymap.h"
#include "utils/helper/ide/scriv_editor_language_mapper.h"
#include "utils/helper/ide/scriv_editor_theme_mapper.h"
#include "utils/helper/theme_helper/theme_helper.h"
#include "widgets/project_editor_view/scriv_ide_selection_overlay.h"
#include "widgets/scrivel/scrivel_control.h"

#include <QDebug>
#include <QEvent>
#include <QFileInfo>
#include <QLabel>
#include <QStackedLayout>

namespace {

QPointer<OrvaneScrivEditorWidget> s_activeEditorHost;

// Files whose lines wrap and which get no folding or guide lines.
bool isMarkupPath(const QString& path)
{
    const QString suffix = QFileInfo(path).suffix().toLower();
    static const QStringList markup{"html", "htm", "xml", "svg", "md", "markdown"};
    return markup.contains(suffix);
}

} // namespace

void OrvaneScrivEditorWidget::ensureEditorCore()
{
    if (EditorCoreBridge::state() != EditorCoreBridge::State::notInitialized)
        return;
    try {
        EditorCoreBridge::init().waitForFinished();
    } catch (const EditorCoreAlreadyInitializedError&) {
    }
}

OrvaneScrivEditorWidget::OrvaneScrivEditorWidget(QWidget* parent)
    : QWidget(parent)
{
    ensureEditorCore();
    m_stack = new QStackedLayout(this);
    m_stack->setContentsMargins(0, 0, 0, 0);

    _controller = new ScrivelController;
    _controller->setParent(this);
    _findController = std::make_unique<FindController>(_controller);
    _verticalScroll = new ScrivelScrollController;
    _verticalScroll->setParent(this);
    _horizontalScroll = new ScrivelScrollController;
    _horizontalScroll->setParent(this);
    connect(_controller, &ScrivelController::changed, this, [this] { _onTextChanged(); });

    m_notFound = new QLabel(QString::fromUtf8(fileNotFoundText), this);
    m_notFound->setAlignment(Qt::AlignCenter);
    m_notFound->setStyleSheet(
        QStringLiteral("color: %1;").arg(ThemeHelper::textSecondary.toQColor().name(QColor::HexArgb)));
    m_stack->addWidget(m_notFound);
}

OrvaneScrivEditorWidget::~OrvaneScrivEditorWidget()
{
    *m_alive = false;
    if (_controller) {
        disconnect(_controller, nullptr, this, nullptr);
        // The history belongs to the per-path store and outlives this host.
        _controller->setUndoController(nullptr);
    }
    if (s_activeEditorHost == this)
        s_activeEditorHost = nullptr;
}

OrvaneScrivEditorWidget* OrvaneScrivEditorWidget::activeEditorHost()
{
    return s_activeEditorHost.data();
}

QString OrvaneScrivEditorWidget::text() const
{
    if (m_fileMissing)
        return {};
    return _controller ? _controller->text() : QString();
}

bool OrvaneScrivEditorWidget::fileExists(const QString& path) const
{
    if (!m_resolveAbsolute)
        return true;
    const std::optional<QString> absolute = m_resolveAbsolute(path);
    return absolute && QFileInfo(*absolute).isFile();
}

void OrvaneScrivEditorWidget::update(const QString& relativePath, const QString& content, CodeEditorThemeId themeId,
                                     OnChanged onChanged, bool readOnly)
{
    const bool newPath = !_boundPath || relativePath != m_path;
    const QString oldContent = m_content;
    m_onChanged = std::move(onChanged);
    m_readOnly = readOnly;
    m_themeId = themeId;
    m_path = relativePath;
    m_content = content;
    if (newPath) {
        bindEditor();
        return;
    }
    if (!m_fileMissing && _controller && content != oldContent && content != _controller->text())
        _setControllerTextFromSession(content, true);
    applyParameters();
}

void OrvaneScrivEditorWidget::bindEditor()
{
    if (_binding) {
        // The text and the history of the newest file go in at once, so no
        // keystroke lands in the old file's text under the new file's name;
        // the rest of the bind runs once more when the current one ends.
        _rebindRequested = true;
        bindNow(m_path);
        return;
    }
    auto bind = runBind();
    GuardedScope::start(std::move(bind));
}

QCoro::Task<void> OrvaneScrivEditorWidget::runBind()
{
    const std::shared_ptr<bool> alive = m_alive;
    _binding = true;
    ++m_bindsStarted;
    const QString path = m_path;
    try {
        bindNow(path);
        co_await yieldToEventLoop();
        // The language server of the file is attached here once the project
        // has one; until then the control edits and highlights by grammar.
    } catch (const std::exception& error) {
        // A bind nobody waits for: a failure is a log line, never a crash.
        qWarning().noquote() << "OrvaneScrivEditorWidget: binding" << path << "failed:" << error.what();
    }
    if (!*alive)
        co_return;
    _binding = false;
    if (_rebindRequested) {
        _rebindRequested = false;
        bindEditor();
    }
}

void OrvaneScrivEditorWidget::bindNow(const QString& path)
{
    m_fileMissing = !fileExists(path);
    if (m_fileMissing) {
        // The previous file's text must not stay on screen under this name.
        _boundPath = path;
        m_stack->setCurrentWidget(m_notFound);
        return;
    }
    _bindUndoControllerForPath(path);
    _boundPath = path;
    _applyingExternalContent = true;
    try {
        _controller->setText(m_content);
        _lastSyncedText = m_content;
        _controller->setSelectionSilently(TextSelection::collapsed(0));
    } catch (...) {
        _applyingExternalContent = false;
        throw;
    }
    _applyingExternalContent = false;
    if (!m_control) {
        ScrivelParameters p;
        p.controller = _controller;
        p.findController = _findController.get();
        p.undoController = undoController();
        p.verticalScrollController = _verticalScroll;
        p.horizontalScrollController = _horizontalScroll;
        p.readOnly = m_readOnly;
        m_overlay = new ScrivIdeSelectionOverlay(overlaySettings());
        p.overlay = m_overlay;
        m_control = new Scrivel(p, this);
        m_overlay->show();
        m_control->installEventFilter(this);
        m_stack->addWidget(m_control);
    }
    applyParameters();
    m_stack->setCurrentWidget(m_control);
}

UndoRedoController* OrvaneScrivEditorWidget::undoController() const
{
    return _undoController ? _undoControllerRaw : nullptr;
}

void OrvaneScrivEditorWidget::_bindUndoControllerForPath(const QString& path)
{
    UndoRedoController* next = &IdeEditorUndoStackHelper::controllerForPath(path);
    if (next == undoController() && !next->isDisposed())
        return;
    if (UndoRedoController* previous = undoController())
        previous->setApplyEditCallback(nullptr);
    _undoControllerRaw = next;
    _undoController = next;
    _controller->setUndoController(next);
}

void OrvaneScrivEditorWidget::applyParameters()
{
    if (!m_control || m_fileMissing)
        return;
    const CodeEditorThemePalette& palette = CodeEditorThemes::byId(m_themeId);
    const ScrivEditorLanguageDescriptor language = ScrivEditorLanguageMapper::forRelativePath(m_path);
    const bool markup = isMarkupPath(m_path);
    ScrivelParameters p;
    p.controller = _controller;
    p.findController = _findController.get();
    p.undoController = undoController();
    p.editorTheme = ScrivEditorThemeMapper::editorTheme(palette);
    p.language = language.language;
    p.languageId = language.languageId;
    p.textStyle = ScrivEditorThemeMapper::textStyle(palette);
    p.scrollbarDecoration = ScrivEditorThemeMapper::scrollbarDecoration(palette);
    p.verticalScrollController = _verticalScroll;
    p.horizontalScrollController = _horizontalScroll;
    p.keyboardShortcuts = IdeKeymap::editorKeyboardShortcuts();
    // The overlay paints the selection; the control's own fill stays clear.
    p.selectionStyle = CodeSelectionStyle{palette.caretColor, 0x00000000u, palette.caretColor};
    p.gutterStyle.gutterWidth = 72;
    p.gutterStyle.backgroundColor = palette.gutterBackground;
    p.gutterStyle.lineNumberStyle.color = palette.lineNumberColor;
    p.gutterStyle.activeLineNumberColor = palette.activeLineNumberColor;
    p.gutterStyle.errorLineNumberColor = palette.diagnosticLineNumberColor;
    p.gutterStyle.warningLineNumberColor = palette.diagnosticLineNumberColor;
    p.definitionLinkStyle.color = palette.functionColor;
    p.filePath = m_resolveAbsolute ? m_resolveAbsolute(m_path).value_or(QString()) : QString();
    p.readOnly = m_readOnly;
    p.lineWrap = markup;
    p.enableFolding = !markup;
    p.enableGuideLines = !markup;
    if (language.languageId == QLatin1String("dart"))
        p.columnRulerColumns = {80};
    p.overlay = m_overlay;
    m_control->updateParameters(p);
    m_overlay->setSettings(overlaySettings());
    if (_controller->readOnly != m_readOnly) {
        _controller->readOnly = m_readOnly;
        _controller->notifyListeners();
    }
}

ScrivIdeSelectionOverlaySettings OrvaneScrivEditorWidget::overlaySettings() const
{
    const CodeEditorThemePalette& palette = CodeEditorThemes::byId(m_themeId);
    ScrivIdeSelectionOverlaySettings settings;
    settings.controller = _controller;
    settings.verticalScrollController = _verticalScroll;
    settings.horizontalScrollController = _horizontalScroll;
    settings.textStyle = ScrivEditorThemeMapper::textStyle(palette);
    QColor color = QColor::fromRgba(palette.selectionColor);
    color.setAlphaF(selectionOpacity);
    settings.selectionColor = color;
    settings.lineHeight = ScrivelParagraph::kLineHeight;
    settings.renderer = m_control ? m_control->renderer() : nullptr;
    return settings;
}

void OrvaneScrivEditorWidget::_setControllerTextFromSession(const QString& text, bool preserveCurrentViewport)
{
    if (!_controller || _controller->text() == text)
        return;
    const TextSelection selection = _controller->selection();
    _applyingExternalContent = true;
    try {
        // An outside replacement (an agent edit, a reload from disk) is one
        // step of this file's history, so undo never replays offsets of the
        // old text into the new one.
        _controller->replaceRange(0, _controller->length(), text);
        _lastSyncedText = text;
        const qint64 length = _controller->length();
        if (preserveCurrentViewport && selection.start() <= length && selection.end() <= length)
            _controller->setSelectionSilently(selection);
    } catch (...) {
        _applyingExternalContent = false;
        throw;
    }
    _applyingExternalContent = false;
}

void OrvaneScrivEditorWidget::_onTextChanged()
{
    if (_applyingExternalContent || m_fileMissing || !_controller || !_boundPath)
        return;
    const QString current = _controller->text();
    if (_lastSyncedText && *_lastSyncedText == current)
        return;
    _lastSyncedText = current;
    if (m_onChanged)
        m_onChanged(current, *_boundPath);
}

bool OrvaneScrivEditorWidget::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_control && event->type() == QEvent::FocusIn)
        s_activeEditorHost = this;
    return QWidget::eventFilter(watched, event);
}

bool OrvaneScrivEditorWidget::runOnActiveEditor(Command command)
{
    OrvaneScrivEditorWidget* host = activeEditorHost();
    if (!host)
        return false;
    switch (command) {
    case Command::toggleLineComment:
        host->toggleLineComment();
        break;
    case Command::formatDocument:
        host->formatDocument();
        break;
    case Command::triggerSuggest:
        host->triggerSuggest();
        break;
    case Command::showQuickFixes:
        host->showQuickFixes();
        break;
    case Command::findReferences:
        host->findReferences();
        break;
    case Command::goToDefinition:
        host->goToDefinition();
        break;
    }
    return true;
}

void OrvaneScrivEditorWidget::toggleLineComment()
{
    if (!_controller || !m_control || isReadOnly())
        return;
    _controller->toggleLineComment();
}

// The language-server commands need a connection to the file's server, which
// this build does not start yet: with no connection each one does nothing.
void OrvaneScrivEditorWidget::formatDocument() {}
void OrvaneScrivEditorWidget::triggerSuggest() {}
void OrvaneScrivEditorWidget::showQuickFixes() {}
void OrvaneScrivEditorWidget::findReferences() {}
void OrvaneScrivEditorWidget::goToDefinition() {}
