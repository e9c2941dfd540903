#include "widgets/project_editor_view/orvane_scriv_editor_widget.h"

#include "controller/analyzer_controller/controller_analyzer.h"
#include "controller/app_controllers/app_controllers.h"
#include "controller/editor_language_controller/controller_editor_language.h"
#include "controller/find_in_file_controller/controller_find_in_file.h"
#include "controller/ide_session_controller/controller_ide_session.h"
#include "scrivel/LSP/lsp_config.h"
#include "scrivel/LSP/lsp_file_path.h"
#include "scrivel/native/editor_core_bridge.h"
#include "scrivel/scrivel/code_area.h"
#include "scrivel/scrivel/controller.h"
#include "scrivel/scrivel/find_controller.h"
#include "scrivel/scrivel/scalar_offsets.h"
#include "scrivel/scrivel/scroll.h"
#include "scrivel/scrivel/undo_redo.h"
#include "utils/helper/async/event_loop_yield.h"
#include "utils/helper/clock/app_clock.h"
#include "utils/helper/crash/guarded_scope.h"
#include "utils/helper/ide/code_editor_theme_palette.h"
#include "utils/helper/ide/ide_editor_undo_stack_helper.h"
#include "utils/helper/ide/ide_editor_viewport_helper.h"
#include "utils/helper/ide/ide_external_editor_path_helper.h"
#include "utils/helper/ide/ide_keymap.h"
#include "utils/helper/ide/scriv_editor_language_mapper.h"
#include "utils/helper/ide/ide_symbol_navigation_helper.h"
#include "utils/helper/ide/scriv_editor_theme_mapper.h"
#include "utils/helper/theme_helper/theme_helper.h"
#include "widgets/project_editor_view/ide_symbol_navigation_popup.h"
#include "widgets/project_editor_view/scriv_diagnostic_overview_ruler.h"
#include "widgets/project_editor_view/scriv_ide_selection_overlay.h"
#include "widgets/scrivel/scrivel_control.h"
#include "widgets/scrivel/scroll_view.h"

#include <QDebug>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QLabel>
#include <QStackedLayout>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace {

QPointer<OrvaneScrivEditorWidget> s_activeEditorHost;
// The host whose viewport the store captures (the newest one).
const OrvaneScrivEditorWidget* s_captureOwner = nullptr;
// Frames a reveal or a viewport restore is retried for before giving up.
constexpr int kRevealAttempts = 90;
constexpr int kRestoreAttempts = 24;

ControllerIdeSession* sessionIfCreated()
{
    // The workbench creates the session; the host never does.
    return appContainer().isCreated(ideSessionController) ? &appContainer().read(ideSessionController) : nullptr;
}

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
    connect(_controller, &ScrivelController::diagnosticsChanged, this, [this] {
        if (m_control)
            m_control->renderer()->updateDiagnostics(_controller->diagnostics());
    });
    connect(_verticalScroll, &ScrivelScrollController::scrolled, this, [this] { _onEditorScroll(); });
    connect(_horizontalScroll, &ScrivelScrollController::scrolled, this, [this] { _onEditorScroll(); });

    ControllerEditorLanguage& lang = language();
    m_seenStatusReady = lang.status() == EditorLanguageStatus::ready;
    m_seenAnalyzed = lang.workspaceAnalyzed();
    m_seenReadyAndAnalyzed = lang.isWorkspaceAnalysisReady();
    m_seenInteractive = lang.isLspInteractiveReady();
    m_seenDiagnosticsRevision = lang.diagnosticsRevision();
    m_seenAnalyzing = analyzer().isAnalyzing();
    connect(&lang, &ControllerEditorLanguage::changed, this, [this] { onLanguageChanged(); });
    connect(&analyzer(), &ControllerAnalyzer::changed, this, [this] { onAnalyzerChanged(); });
    if (ControllerIdeSession* session = sessionIfCreated()) {
        connect(session, &ControllerIdeSession::changed, this, [this] {
            if (_hasPendingRevealForThisFile())
                _schedulePendingEditorReveal(0);
        });
    }

    s_captureOwner = this;
    IdeEditorViewportHelper::setMountedCapture([this]() -> std::optional<std::pair<QString, IdeEditorViewport>> {
        if (!_boundPath || m_fileMissing || _viewportRestorePending || !_verticalScroll->firstPosition())
            return std::nullopt;
        return std::pair{*_boundPath, currentViewport()};
    });

    m_notFound = new QLabel(QString::fromUtf8(fileNotFoundText), this);
    m_notFound->setAlignment(Qt::AlignCenter);
    m_notFound->setStyleSheet(
        QStringLiteral("color: %1;").arg(ThemeHelper::textSecondary.toQColor().name(QColor::HexArgb)));
    m_stack->addWidget(m_notFound);
}

OrvaneScrivEditorWidget::~OrvaneScrivEditorWidget()
{
    *m_alive = false;
    if (s_captureOwner == this) {
        s_captureOwner = nullptr;
        IdeEditorViewportHelper::setMountedCapture(nullptr);
    }
    if (_boundPath && !m_fileMissing)
        _captureViewport(*_boundPath, false);
    appContainer().read(findInFileController).unbindScriv(_findController.get());
    if (_controller) {
        disconnect(_controller, nullptr, this, nullptr);
        // The history belongs to the per-path store and outlives this host.
        _controller->setUndoController(nullptr);
    }
    if (s_activeEditorHost == this)
        s_activeEditorHost = nullptr;
    ControllerEditorLanguage& lang = language();
    disconnect(&lang, nullptr, this, nullptr);
    if (_scrivEditorLspAttached) {
        _scrivEditorLspAttached = false;
        lang.releaseScrivEditorLspAttachment(true);
    }
    lang.setActiveScrivEditorCanonicalPath(std::nullopt, true);
    // The control listens to the controller and clears its hooks on its way
    // out; as children they would go in creation order, controller first.
    delete m_control;
    m_control = nullptr;
}

ControllerEditorLanguage& OrvaneScrivEditorWidget::language() const
{
    return appContainer().read(editorLanguageController);
}

ControllerAnalyzer& OrvaneScrivEditorWidget::analyzer() const
{
    return appContainer().read(analyzerController);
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

std::optional<QString> OrvaneScrivEditorWidget::absolutePathFor(const QString& path) const
{
    // The workbench's resolver keeps tab paths inside the project.
    return m_resolveAbsolute ? m_resolveAbsolute(path) : language().absolutePathForRelative(path);
}

void OrvaneScrivEditorWidget::update(const QString& relativePath, const QString& content, CodeEditorThemeId themeId,
                                     OnChanged onChanged, bool readOnly)
{
    const bool newPath = !_boundPath || relativePath != m_path;
    if (newPath && _boundPath && !m_fileMissing) {
        // The old file's place is saved under the old name before anything
        // of the new file goes in.
        _captureViewport(*_boundPath, true);
        _viewportRestorePending = true;
        _autoScrollHeld = false;
        ++_viewportGeneration; // stops the old file's re-apply loop
        _controller->viewportHold = true; // until the new file's place is set
    }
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
        if (*alive && m_path == path) {
            auto lookup = language().lspConfigForRelativePath(path);
            const std::shared_ptr<LspConfig> connection = co_await lookup;
            // A bind whose host went or whose file changed meanwhile leaves
            // the controller alone.
            if (*alive && m_path == path && _canonicalPath) {
                const QString canonical = *_canonicalPath;
                if (!m_fileMissing && QFileInfo(canonical).isFile()) {
                    auto attach = _controller->attachLanguageServer(connection);
                    co_await attach;
                    if (*alive && m_path == path) {
                        _controller->goToDefinitionHandler = [this](qint64 offset, QPointF globalPosition) {
                            _onGoToDefinitionAtOffset(offset, globalPosition);
                        };
                        _syncScrivEditorLspAttached(connection != nullptr);
                        _applyEditorLspGates();
                        if (editorWorkspaceHighlightingReady())
                            _requestSemanticHighlightingRefresh();
                        startPriming();
                    }
                } else {
                    _syncScrivEditorLspAttached(false);
                }
            }
        }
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
        co_return;
    }
    runAfterCurrentWork(this, [this] { _scheduleRevealOrViewportRestore(0); });
}

void OrvaneScrivEditorWidget::bindNow(const QString& path)
{
    m_fileMissing = !fileExists(path);
    const std::optional<QString> absolute = absolutePathFor(path);
    _canonicalPath = absolute ? std::optional<QString>(lspCanonicalFilePath(*absolute)) : std::nullopt;
    if (m_fileMissing) {
        // The previous file's text must not stay on screen under this name;
        // a missing file gets no language server.
        _boundPath = path;
        _syncScrivEditorLspAttached(false);
        m_stack->setCurrentWidget(m_notFound);
        if (m_ruler)
            m_ruler->hide();
        return;
    }
    if (_canonicalPath)
        _controller->bindOpenedFile(*_canonicalPath);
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
        appContainer().read(findInFileController).bindScriv(_findController.get());
        m_ruler = new ScrivDiagnosticOverviewRuler(_controller, _verticalScroll, this);
        placeRuler();
    }
    m_ruler->setRelativePath(path);
    m_ruler->show();
    m_ruler->raise();
    applyParameters();
    m_stack->setCurrentWidget(m_control);
    language().setActiveScrivEditorCanonicalPath(_canonicalPath);
    _syncDiagnosticsFromLanguageHost();
    if (_hasPendingRevealForThisFile())
        runAfterCurrentWork(this, [this] { _schedulePendingEditorReveal(0); });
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
    p.filePath = _canonicalPath.value_or(QString());
    p.hasLanguageServer = _controller->lspConfig != nullptr;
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
    const bool keep = preserveCurrentViewport && !_viewportRestorePending;
    const TextSelection selection = _controller->selection();
    std::optional<double> vertical;
    std::optional<double> horizontal;
    if (keep) {
        if (_verticalScroll->firstPosition())
            vertical = ScrivelScrollControllerX::scrivPixels(*_verticalScroll);
        if (_horizontalScroll->firstPosition())
            horizontal = ScrivelScrollControllerX::scrivPixels(*_horizontalScroll);
    }
    // The render box holds the viewport until the text is laid out.
    const bool wasHolding = _controller->viewportHold;
    _controller->viewportHold = true;
    _applyingExternalContent = true;
    try {
        // An outside replacement (an agent edit, a reload from disk) is one
        // step of this file's history, so undo never replays offsets of the
        // old text into the new one.
        _controller->replaceRange(0, _controller->length(), text);
        _lastSyncedText = text;
        const qint64 length = _controller->length();
        if (keep && selection.start() <= length && selection.end() <= length)
            _controller->setSelectionSilently(selection);
    } catch (...) {
        _applyingExternalContent = false;
        _controller->viewportHold = wasHolding;
        throw;
    }
    _applyingExternalContent = false;
    // Once the new text is laid out: the pending restore, else the offsets
    // the reader had, clamped to the new extents.
    runAfterCurrentWork(this, [this, keep, vertical, horizontal] {
        if (_viewportRestorePending) {
            if (_tryRestoreSavedViewport())
                _viewportRestorePending = false;
            return;
        }
        // A restored viewport stays held until the user acts.
        if (_autoScrollHeld)
            return;
        if (keep) {
            if (ScrivelScrollPosition* position = _verticalScroll->firstPosition(); position && vertical)
                position->jumpTo(*vertical);
            if (ScrivelScrollPosition* position = _horizontalScroll->firstPosition(); position && horizontal)
                position->jumpTo(*horizontal);
        }
        _controller->viewportHold = false;
    });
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
    if (watched == m_control
        && (event->type() == QEvent::KeyPress || event->type() == QEvent::MouseButtonPress))
        _releaseAutoScrollHold();
    if (watched == m_control && event->type() == QEvent::Wheel) {
        _onUserMovedViewport();
        // A mouse wheel step is a whole gesture; a trackpad's ends with its
        // end phase. Written once the control has scrolled.
        const Qt::ScrollPhase phase = static_cast<QWheelEvent*>(event)->phase();
        if (phase == Qt::NoScrollPhase || phase == Qt::ScrollEnd)
            runAfterCurrentWork(this, [this] { _persistLiveViewportNow(); });
    }
    return QWidget::eventFilter(watched, event);
}

void OrvaneScrivEditorWidget::placeRuler()
{
    m_ruler->setGeometry(width() - ScrivDiagnosticOverviewRuler::kWidth, 0, ScrivDiagnosticOverviewRuler::kWidth,
                         height());
}

void OrvaneScrivEditorWidget::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (m_ruler)
        placeRuler();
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

QCoro::Task<void> OrvaneScrivEditorWidget::formatDocumentNow()
{
    if (!_controller || m_fileMissing || !_controller->lspConfig || !_canonicalPath)
        co_return;
    const std::shared_ptr<bool> alive = m_alive;
    const std::shared_ptr<LspConfig> connection = _controller->lspConfig;
    auto request = connection->formatDocument(*_canonicalPath);
    const QList<QVariantMap> edits = co_await request;
    if (!*alive || edits.isEmpty())
        co_return;
    auto apply = _controller->applyWorkspaceEdit(edits);
    co_await apply;
}

void OrvaneScrivEditorWidget::formatDocument()
{
    auto run = formatDocumentNow();
    GuardedScope::start(std::move(run));
}

void OrvaneScrivEditorWidget::triggerSuggest()
{
    if (_controller && !m_fileMissing)
        _controller->triggerSuggest();
}

void OrvaneScrivEditorWidget::showQuickFixes()
{
    if (_controller && !m_fileMissing)
        _controller->getCodeAction();
}

void OrvaneScrivEditorWidget::findReferences()
{
    if (_controller && !m_fileMissing)
        startNavigation(_controller->selection().baseOffset, std::nullopt, true);
}

void OrvaneScrivEditorWidget::goToDefinition()
{
    if (_controller && !m_fileMissing)
        startNavigation(_controller->selection().baseOffset, std::nullopt, false);
}

// --- Symbol navigation ---

void OrvaneScrivEditorWidget::_onGoToDefinitionAtOffset(qint64 offset, QPointF globalPosition)
{
    startNavigation(offset, globalPosition.toPoint(), false);
}

void OrvaneScrivEditorWidget::startNavigation(qint64 offset, std::optional<QPoint> anchor, bool forceUsagesPopup)
{
    auto navigation = _navigateSymbolAtOffset(offset, anchor, forceUsagesPopup);
    GuardedScope::start(std::move(navigation));
}

QCoro::Task<void> OrvaneScrivEditorWidget::_navigateSymbolAtOffset(qint64 offset, std::optional<QPoint> anchor,
                                                                   bool forceUsagesPopup)
{
    const std::shared_ptr<bool> alive = m_alive;
    // Each request supersedes the ones before it: an older one stops at its
    // next check, so a late answer never opens anything.
    const int seq = ++_navigationSeq;
    try {
        auto steps = navigateSteps(offset, anchor, forceUsagesPopup, seq);
        co_await steps;
    } catch (...) {
        if (*alive) {
            _releaseNavigationViewportSuppress();
            ++m_navigationsFinished;
        }
        throw;
    }
    if (!*alive)
        co_return;
    _releaseNavigationViewportSuppress();
    ++m_navigationsFinished;
}

QCoro::Task<void> OrvaneScrivEditorWidget::navigateSteps(qint64 offset, std::optional<QPoint> anchor,
                                                         bool forceUsagesPopup, int seq)
{
    const std::shared_ptr<bool> alive = m_alive;
    const auto newest = [this, alive, seq] { return *alive && seq == _navigationSeq; };
    if (!_controller || !_controller->lspConfig || !_canonicalPath || m_fileMissing)
        co_return;
    // The render box must not chase the caret while the target opens.
    _controller->viewportHold = true;
    auto readiness = _ensureLspInteractiveForNavigation();
    co_await readiness;
    if (!newest() || !navigationLspReady() || offset < 0 || offset > _controller->length())
        co_return;
    const IdeLspPosition position = _lspPositionForOffset(*_controller, offset);
    auto sync = _controller->syncDocumentToLanguageServer();
    co_await sync;
    if (!newest() || !_controller->lspConfig || !_canonicalPath)
        co_return;
    const std::shared_ptr<LspConfig> connection = _controller->lspConfig;
    const QString path = lspCanonicalFilePath(*_canonicalPath);
    const std::optional<QString> root = _projectRootCanonical();

    auto definitions = connection->getDefinitionLocations(path, position.line, position.character);
    QList<QVariantMap> locations = co_await definitions;
    if (!newest())
        co_return;
    if (locations.isEmpty()) {
        auto declaration = connection->getDeclaration(path, position.line, position.character);
        const QVariantMap found = co_await declaration;
        if (!newest())
            co_return;
        if (!found.isEmpty())
            locations = {found};
    }
    // Asked on the declaration itself: the usages are what is wanted.
    const bool onSymbol = std::any_of(locations.cbegin(), locations.cend(), [&](const QVariantMap& location) {
        return IdeSymbolNavigationHelper::positionOnLocation(position.character, path, position.line, location);
    });
    if (forceUsagesPopup || onSymbol) {
        auto request = connection->getReferences(path, position.line, position.character);
        const QList<QVariantMap> references = co_await request;
        if (!newest())
            co_return;
        const QList<IdeSymbolUsageEntry> entries = IdeSymbolNavigationHelper::usageEntriesFromReferences(root, references);
        if (entries.isEmpty())
            co_return;
        QPointer<OrvaneScrivEditorWidget> self = this;
        // A usage chosen is opened even when a newer request started meanwhile.
        auto open = [self](const IdeSymbolUsageEntry& entry) {
            if (self)
                self->_openUsageLocation(entry);
        };
        auto popup = showIdeSymbolUsagesPopup(this, anchor.value_or(_fallbackPopupAnchor()), open, entries);
        co_await popup;
        co_return;
    }
    if (locations.size() < 2) {
        if (locations.size() == 1 && newest())
            _openDefinitionLocation(locations.first());
        co_return;
    }
    const QList<IdeSymbolDefinitionEntry> entries =
        IdeSymbolNavigationHelper::definitionEntriesFromLocations(locations, root);
    if (entries.isEmpty())
        co_return;
    auto popup = showIdeSymbolDefinitionsPopup(this, entries, anchor.value_or(_fallbackPopupAnchor()));
    const std::optional<IdeSymbolDefinitionEntry> chosen = co_await popup;
    if (chosen && newest())
        _openDefinitionLocation(chosen->location);
}

QCoro::Task<void> OrvaneScrivEditorWidget::_ensureLspInteractiveForNavigation()
{
    const std::shared_ptr<bool> alive = m_alive;
    AppClock& clock = AppClock::instance();
    const qint64 deadline = clock.monotonicMs() + kNavigationReadyWaitMs;
    while (*alive && clock.monotonicMs() < deadline) {
        if (navigationLspReady()) {
            auto sync = _ensureNavigationLspSynced();
            co_await sync;
            co_return;
        }
        auto prime = _primeEditorLspForNavigationFast();
        co_await prime;
        if (!*alive)
            co_return;
        if (navigationLspReady()) {
            auto sync = _ensureNavigationLspSynced();
            co_await sync;
            co_return;
        }
        auto pause = clock.delay(std::chrono::milliseconds(kNavigationReadyPollMs));
        co_await pause;
    }
    // Past the deadline the navigation stops at its readiness test.
}

QCoro::Task<void> OrvaneScrivEditorWidget::_ensureNavigationLspSynced()
{
    if (!_controller)
        co_return;
    auto sync = _controller->syncDocumentToLanguageServer();
    co_await sync;
}

QCoro::Task<void> OrvaneScrivEditorWidget::_primeEditorLspForNavigationFast()
{
    const std::shared_ptr<bool> alive = m_alive;
    ControllerEditorLanguage& lang = language();
    // Unlike the full priming it needs no finished analysis and never waits
    // for the analyzer to go idle.
    if (lang.status() != EditorLanguageStatus::ready || !_controller || !_canonicalPath || m_fileMissing)
        co_return;
    const QString canonical = *_canonicalPath;
    lang.setActiveScrivEditorCanonicalPath(canonical);
    auto sync = _controller->syncDocumentToLanguageServer();
    co_await sync;
    if (!*alive || !_controller->lspConfig || !_controller->lspConfig->isDocumentOpen(canonical))
        co_return;
    lang.markScrivEditorLspPrimed(canonical);
    _applyEditorLspGates();
}

IdeLspPosition OrvaneScrivEditorWidget::_lspPositionForOffset(const ScrivelController& controller, qint64 offset)
{
    const qint64 clamped = std::clamp<qint64>(offset, 0, controller.length());
    const qint64 line = controller.getLineAtOffset(clamped);
    const QString text = controller.getLineText(line);
    const qint64 column =
        std::clamp<qint64>(clamped - controller.getLineStartOffset(line), 0, ScalarOffsets::scalarLength(text));
    // The controller counts scalar values, the server UTF-16 units.
    return IdeLspPosition{int(line), int(ScalarOffsets::scalarToUtf16Offset(text, column))};
}

std::optional<QString> OrvaneScrivEditorWidget::_projectRootCanonical() const
{
    std::optional<QString> root = language().projectRoot();
    if (!root || root->isEmpty()) {
        const ControllerIdeSession* session = sessionIfCreated();
        root = session ? session->lastExportPath() : std::nullopt;
    }
    if (!root || root->isEmpty())
        return std::nullopt;
    return lspCanonicalFilePath(*root);
}

QPoint OrvaneScrivEditorWidget::_fallbackPopupAnchor() const
{
    if (!isVisible() || width() <= 0 || height() <= 0) {
        const QWidget* top = window();
        return top->mapToGlobal(QPoint(int(top->width() * 0.4), int(top->height() * 0.35)));
    }
    return mapToGlobal(QPoint(int(width() * 0.35), int(height() * 0.2)));
}

void OrvaneScrivEditorWidget::_openDefinitionLocation(const QVariantMap& location)
{
    const std::optional<QString> absolute =
        IdeSymbolNavigationHelper::absolutePathFromLspUri(IdeSymbolNavigationHelper::uriOfLocation(location));
    const std::optional<IdeLspPosition> start = IdeSymbolNavigationHelper::startFromLocation(location);
    if (absolute && start)
        _openLocationAt(*absolute, start->line, start->character);
}

void OrvaneScrivEditorWidget::_openUsageLocation(const IdeSymbolUsageEntry& entry)
{
    _openLocationAt(entry.absolutePath, entry.line, entry.character);
}

void OrvaneScrivEditorWidget::_openLocationAt(const QString& absolutePath, int line, int character)
{
    ControllerIdeSession* session = sessionIfCreated();
    if (!session)
        return;
    const QString path = lspCanonicalFilePath(absolutePath);
    if (!QFileInfo(path).isFile())
        return;
    const std::optional<QString> root = _projectRootCanonical();
    if (!root)
        return;
    QString editorPath;
    if (IdeExternalEditorPathHelper::isUnderProjectRoot(path, *root)) {
        editorPath = session->resolveEditorRelativePath(QDir(*root).relativeFilePath(path));
    } else {
        // A file outside the project (a package in a cache folder) opens
        // read-only from the text read now.
        editorPath = IdeExternalEditorPathHelper::encodeAbsolute(path);
        const std::optional<QString> text = IdeExternalEditorPathHelper::readTextFile(path);
        if (!text)
            return;
        session->seedOpenFileContent(*text, editorPath);
    }
    if (_controller)
        _controller->viewportHold = false;
    const std::optional<QString>& selected = session->selectedFilePath();
    const bool sameFile = editorPath == session->resolveEditorRelativePath(_boundPath.value_or(m_path)) && selected
        && editorPath == session->resolveEditorRelativePath(*selected);
    if (sameFile && _revealLineInEditor(line)) {
        // An older reveal of this file is spent as well.
        session->consumePendingReveal(editorPath);
        return;
    }
    // Otherwise the session's reveal moves this editor once it shows the
    // file (the session tells this host of it).
    session->openFileAtLine(editorPath, line + 1, character + 1);
    if (sameFile && !_tryConsumePendingEditorReveal())
        _schedulePendingEditorReveal(0);
}

void OrvaneScrivEditorWidget::_releaseNavigationViewportSuppress()
{
    runAfterCurrentWork(this, [this] {
        // A held restore or a pending one keeps its own hold.
        if (_controller && !_autoScrollHeld && !_viewportRestorePending)
            _controller->viewportHold = false;
    });
}

// --- The file's language server ---

bool OrvaneScrivEditorWidget::editorWorkspaceHighlightingReady() const
{
    const ControllerEditorLanguage& lang = language();
    return lang.status() == EditorLanguageStatus::ready && lang.workspaceAnalyzed() && _scrivEditorLspAttached;
}

bool OrvaneScrivEditorWidget::navigationLspReady() const
{
    return language().isWorkspaceAnalysisReady() && _scrivEditorLspAttached && _canonicalPath && _controller
        && _controller->lspConfig && _controller->lspConfig->isDocumentOpen(lspCanonicalFilePath(*_canonicalPath));
}

void OrvaneScrivEditorWidget::_syncDiagnosticsFromLanguageHost()
{
    if (_controller && _boundPath)
        _controller->setDiagnostics(language().lspDiagnosticsForRelative(*_boundPath));
}

void OrvaneScrivEditorWidget::_syncScrivEditorLspAttached(bool attached)
{
    if (attached == _scrivEditorLspAttached)
        return;
    _scrivEditorLspAttached = attached;
    if (attached)
        language().acquireScrivEditorLspAttachment();
    else
        language().releaseScrivEditorLspAttachment();
}

void OrvaneScrivEditorWidget::_applyEditorLspGates()
{
    if (!_controller)
        return;
    _controller->semanticHighlightingGate = [this] { return editorWorkspaceHighlightingReady(); };
    _controller->semanticTokensGate = [this] { return editorWorkspaceHighlightingReady(); };
    _controller->goToDefinitionGate = [this] { return navigationLspReady(); };
    if (m_control) {
        CodeFieldRenderer* box = m_control->renderer();
        ScrivelController* controller = _controller;
        box->highlightingGate = [controller] { return controller->isSemanticHighlightingEnabled(); };
        box->applySemanticHighlightingGate();
    }
}

void OrvaneScrivEditorWidget::_requestSemanticHighlightingRefresh()
{
    if (!_controller)
        return;
    runAfterCurrentWork(this, [this] {
        if (_controller)
            _controller->requestSemanticHighlightingRefresh();
    });
}

void OrvaneScrivEditorWidget::onLanguageChanged()
{
    const ControllerEditorLanguage& lang = language();
    const bool statusReady = lang.status() == EditorLanguageStatus::ready;
    const bool analyzed = lang.workspaceAnalyzed();
    const bool readyAndAnalyzed = lang.isWorkspaceAnalysisReady();
    const bool interactive = lang.isLspInteractiveReady();
    const int revision = lang.diagnosticsRevision();
    const bool becameReady = statusReady && !m_seenStatusReady;
    const bool becameAnalyzed = analyzed && !m_seenAnalyzed;
    const bool gatesOpened = (readyAndAnalyzed && !m_seenReadyAndAnalyzed) || (interactive && !m_seenInteractive);
    const bool diagnosticsMoved = revision != m_seenDiagnosticsRevision;
    m_seenStatusReady = statusReady;
    m_seenAnalyzed = analyzed;
    m_seenReadyAndAnalyzed = readyAndAnalyzed;
    m_seenInteractive = interactive;
    m_seenDiagnosticsRevision = revision;
    if (diagnosticsMoved)
        _syncDiagnosticsFromLanguageHost();
    if (becameReady)
        bindEditor(); // the server can be attached now
    if (becameAnalyzed)
        startPriming();
    if ((becameAnalyzed || gatesOpened) && _controller) {
        _applyEditorLspGates();
        _requestSemanticHighlightingRefresh();
    }
}

void OrvaneScrivEditorWidget::onAnalyzerChanged()
{
    const bool analyzing = analyzer().isAnalyzing();
    const bool finished = m_seenAnalyzing && !analyzing;
    m_seenAnalyzing = analyzing;
    if (!finished)
        return;
    startPriming();
    if (language().isLspInteractiveReady())
        _requestSemanticHighlightingRefresh();
}

void OrvaneScrivEditorWidget::startPriming()
{
    auto prime = _primeEditorLspForNavigation();
    GuardedScope::start(std::move(prime));
}

void OrvaneScrivEditorWidget::primed(const QString& canonical)
{
    language().markScrivEditorLspPrimed(canonical);
    ++m_primingsCompleted;
    _applyEditorLspGates();
    _requestSemanticHighlightingRefresh();
}

QCoro::Task<void> OrvaneScrivEditorWidget::_primeEditorLspForNavigation()
{
    const std::shared_ptr<bool> alive = m_alive;
    ControllerEditorLanguage& lang = language();
    if (!lang.isWorkspaceAnalysisReady() || !_controller || !_canonicalPath || m_fileMissing)
        co_return;
    const QString canonical = *_canonicalPath;
    lang.setActiveScrivEditorCanonicalPath(canonical);
    auto documentOpen = [this, &canonical] {
        return _controller->lspConfig && _controller->lspConfig->isDocumentOpen(canonical);
    };
    if (lang.isWorkspaceAnalysisReady()) {
        auto sync = _controller->syncDocumentToLanguageServer();
        co_await sync;
        if (!*alive)
            co_return;
        if (documentOpen()) {
            primed(canonical);
            co_return;
        }
    }
    auto firstWait = waitForAnalyzerIdleStable(kPrimeStableMs);
    if (!co_await firstWait || !*alive)
        co_return;
    auto sync = _controller->syncDocumentToLanguageServer();
    co_await sync;
    if (!*alive || (_controller->lspConfig && !documentOpen()))
        co_return;
    auto secondWait = waitForAnalyzerIdleStable(kPrimeSecondStableMs);
    if (co_await secondWait && *alive)
        primed(canonical);
}

QCoro::Task<bool> OrvaneScrivEditorWidget::waitForAnalyzerIdleStable(int stableMs)
{
    const std::shared_ptr<bool> alive = m_alive;
    AppClock& clock = AppClock::instance();
    const qint64 deadline = clock.monotonicMs() + kIdleWaitCapMs;
    std::optional<qint64> idleSince;
    while (true) {
        const qint64 now = clock.monotonicMs();
        if (now > deadline || !*alive)
            co_return false;
        const bool busy = analyzer().isAnalyzing()
            || (_controller->lspConfig && _controller->lspConfig->activeProgressCount() > 0);
        if (busy) {
            idleSince.reset();
        } else {
            if (!idleSince)
                idleSince = now;
            if (now - *idleSince >= stableMs)
                co_return true;
        }
        auto pause = clock.delay(std::chrono::milliseconds(kIdlePollMs));
        co_await pause;
    }
}

// --- Viewport and reveal ---

IdeEditorViewport OrvaneScrivEditorWidget::currentViewport() const
{
    const TextSelection selection = _controller->selection();
    return IdeEditorViewport{ScrivelScrollControllerX::scrivPixels(*_verticalScroll),
                             ScrivelScrollControllerX::scrivPixels(*_horizontalScroll), selection.baseOffset,
                             selection.extentOffset};
}

void OrvaneScrivEditorWidget::_captureViewport(const QString& path, bool persist)
{
    if (!_verticalScroll->firstPosition() || !_horizontalScroll->firstPosition())
        return;
    IdeEditorViewportHelper::store(path, currentViewport());
    if (persist) {
        if (ControllerIdeSession* session = sessionIfCreated())
            session->schedulePersistOpenEditorFiles();
    }
}

bool OrvaneScrivEditorWidget::_tryRestoreSavedViewport()
{
    if (!_boundPath || m_fileMissing || !_viewportRestorePending)
        return true;
    const std::optional<IdeEditorViewport> saved = IdeEditorViewportHelper::viewportForPath(*_boundPath);
    if (!saved) {
        // A file seen for the first time opens at its top.
        for (ScrivelScrollController* scroll : {_verticalScroll, _horizontalScroll})
            _jumpScrollController(scroll, 0);
        return true;
    }
    if (!_controller || (!_verticalScroll->firstPosition() && !_horizontalScroll->firstPosition()))
        return false;
    const qint64 length = _controller->length();
    // Held until the user acts, so no caret reveal moves the restored place.
    _controller->viewportHold = true;
    _autoScrollHeld = true;
    _controller->setSelectionSilently(TextSelection{std::clamp<qint64>(saved->selectionBase, 0, length),
                                                    std::clamp<qint64>(saved->selectionExtent, 0, length)});
    _applySavedScroll(*saved);
    if (_scrollExtentReadyFor(*saved) && _scrollPixelsMatch(*saved))
        return true;
    _ensureReapplySavedScroll(*saved);
    return false;
}

void OrvaneScrivEditorWidget::_onEditorScroll()
{
    if (_applyingSavedScroll || _viewportRestorePending || !_boundPath || m_fileMissing)
        return;
    if (_autoScrollHeld) {
        const std::optional<IdeEditorViewport> saved = IdeEditorViewportHelper::viewportForPath(*_boundPath);
        if (saved && _scrollPixelsMatch(*saved))
            return; // the restore itself
        _onUserMovedViewport();
    }
    _captureViewport(*_boundPath, true);
}

void OrvaneScrivEditorWidget::_persistLiveViewportNow()
{
    if (_applyingSavedScroll || _viewportRestorePending || !_boundPath || m_fileMissing)
        return;
    _captureViewport(*_boundPath, false);
    if (ControllerIdeSession* session = sessionIfCreated())
        session->persistOpenEditorFilesNow();
}

void OrvaneScrivEditorWidget::_applySavedScroll(const IdeEditorViewport& viewport)
{
    if (_applyingSavedScroll)
        return;
    _applyingSavedScroll = true;
    try {
        _jumpScrollController(_verticalScroll, viewport.verticalOffset);
        _jumpScrollController(_horizontalScroll, viewport.horizontalOffset);
    } catch (...) {
        _applyingSavedScroll = false;
        throw;
    }
    _applyingSavedScroll = false;
}

void OrvaneScrivEditorWidget::_jumpScrollController(ScrivelScrollController* scroll, double target)
{
    if (!scroll || scroll->positions().size() != 1)
        return;
    ScrivelScrollPosition* position = scroll->firstPosition();
    if (!position)
        return;
    const double value = std::clamp(target, 0.0, std::max(0.0, position->maxScrollExtent()));
    if (std::abs(position->pixels() - value) < 0.5)
        return;
    position->jumpTo(value);
}

bool OrvaneScrivEditorWidget::_scrollExtentReadyFor(const IdeEditorViewport& viewport) const
{
    const auto ready = [](const ScrivelScrollController* scroll, double saved) {
        if (saved <= 1)
            return true;
        if (scroll->positions().size() != 1 || !scroll->firstPosition())
            return false;
        return saved <= scroll->firstPosition()->maxScrollExtent() + 1;
    };
    return ready(_verticalScroll, viewport.verticalOffset) && ready(_horizontalScroll, viewport.horizontalOffset);
}

bool OrvaneScrivEditorWidget::_scrollPixelsMatch(const IdeEditorViewport& viewport) const
{
    const auto live = [](const ScrivelScrollController* scroll) -> std::optional<double> {
        if (const ScrivelScrollPosition* position = scroll->firstPosition())
            return position->pixels();
        return std::nullopt;
    };
    return viewport.matchesLiveOffsets(live(_verticalScroll), live(_horizontalScroll));
}

void OrvaneScrivEditorWidget::_ensureReapplySavedScroll(const IdeEditorViewport& viewport)
{
    const int generation = _viewportGeneration;
    if (_reapplyGeneration == generation)
        return; // one loop per generation
    _reapplyGeneration = generation;
    AppClock::instance().singleShot(std::chrono::milliseconds(16), this,
                                    [this, viewport, generation] { _reapplyStep(viewport, generation, 0, 0); });
}

void OrvaneScrivEditorWidget::_reapplyStep(IdeEditorViewport viewport, int generation, int step, int stable)
{
    if (_viewportGeneration != generation)
        return;
    const bool done = _scrollExtentReadyFor(viewport) && _scrollPixelsMatch(viewport) && stable > 1;
    if (!_autoScrollHeld || done || step >= kRestoreAttempts)
        return;
    _applySavedScroll(viewport);
    stable = _scrollExtentReadyFor(viewport) && _scrollPixelsMatch(viewport) ? stable + 1 : 0;
    AppClock::instance().singleShot(std::chrono::milliseconds(16), this, [this, viewport, generation, step, stable] {
        _reapplyStep(viewport, generation, step + 1, stable);
    });
}

bool OrvaneScrivEditorWidget::_hasPendingRevealForThisFile() const
{
    const ControllerIdeSession* session = sessionIfCreated();
    if (!session || !session->pendingRevealPath() || !session->pendingRevealLine())
        return false;
    const QString bound = _boundPath.value_or(m_path);
    return session->resolveEditorRelativePath(bound) == *session->pendingRevealPath();
}

bool OrvaneScrivEditorWidget::_tryConsumePendingEditorReveal()
{
    ControllerIdeSession* session = sessionIfCreated();
    if (!session || !_controller || m_fileMissing || !_boundPath || !m_control || !_hasPendingRevealForThisFile())
        return false;
    // Taken from the session only once the editor shows the line, so a
    // reveal before layout is tried again on the next frame.
    if (!_revealLineInEditor(qint64(*session->pendingRevealLine()) - 1))
        return false;
    session->consumePendingReveal(*_boundPath);
    return true;
}

bool OrvaneScrivEditorWidget::_revealLineInEditor(qint64 line)
{
    if (!_controller || !m_control || m_fileMissing)
        return false;
    _controller->viewportHold = false;
    // The scroll extents are taken from the box when the view paints; a
    // file bound a moment ago would be measured, and scrolled, with the
    // previous file's extent.
    if (CustomViewport* viewport = m_control->viewport())
        viewport->layoutChildSequence();
    try {
        // A scroll without the flash is performed even while scrolling is
        // held, and unfolds a fold that hides the line first.
        _controller->scrollToLine(line, false);
    } catch (const std::logic_error&) {
        return false; // not attached to its render box yet, or no such line
    }
    if (line < 0 || line >= _controller->lineCount() || !_viewportShowsRevealedLine(line))
        return false;
    _controller->viewportHold = true;
    const qint64 start = _controller->getLineStartOffset(line);
    _controller->setSelectionSilently(TextSelection{start, start + ScalarOffsets::scalarLength(_controller->getLineText(line))});
    _controller->notifyListeners();
    _releaseNavigationViewportSuppress();
    return true;
}

bool OrvaneScrivEditorWidget::_viewportShowsRevealedLine(qint64 line) const
{
    // A plausibility test: every line is taken as 12 to 28 px high.
    const ScrivelScrollPosition* best = nullptr;
    for (const QPointer<ScrivelScrollPosition>& position : _verticalScroll->positions()) {
        if (position && (!best || position->maxScrollExtent() > best->maxScrollExtent()))
            best = position;
    }
    if (!best)
        return false;
    const double viewport = best->viewportDimension();
    const double maxExtent = best->maxScrollExtent();
    const double pixels = best->pixels();
    const double l = double(line);
    if (line > 0 && maxExtent + viewport < 12 * l)
        return false; // not laid out that far yet
    if (viewport <= 0)
        return false;
    if (line == 0)
        return pixels <= 28;
    return pixels - viewport <= 28 * l && 12 * l <= pixels + 2 * viewport;
}

void OrvaneScrivEditorWidget::_schedulePendingEditorReveal(int attempt)
{
    if (_tryConsumePendingEditorReveal()) {
        _viewportRestorePending = false;
        _releaseAutoScrollHold();
        return;
    }
    if (_hasPendingRevealForThisFile() && attempt < kRevealAttempts)
        runAfterCurrentWork(this, [this, attempt] { _schedulePendingEditorReveal(attempt + 1); });
}

void OrvaneScrivEditorWidget::_scheduleRevealOrViewportRestore(int attempt)
{
    if (_tryConsumePendingEditorReveal()) {
        _viewportRestorePending = false;
        _releaseAutoScrollHold();
        return;
    }
    if (_hasPendingRevealForThisFile())
        return;
    if (!_viewportRestorePending)
        return;
    if (_tryRestoreSavedViewport() || attempt >= kRestoreAttempts) {
        _viewportRestorePending = false;
        if (!_autoScrollHeld)
            _controller->viewportHold = false;
        return;
    }
    AppClock::instance().singleShot(std::chrono::milliseconds(16), this,
                                    [this, attempt] { _scheduleRevealOrViewportRestore(attempt + 1); });
}

void OrvaneScrivEditorWidget::_releaseAutoScrollHold()
{
    if (!_autoScrollHeld)
        return;
    _autoScrollHeld = false;
    if (_controller)
        _controller->viewportHold = false;
}

void OrvaneScrivEditorWidget::_onUserMovedViewport()
{
    _viewportRestorePending = false;
    if (_autoScrollHeld)
        ++_viewportGeneration; // stops a running re-apply loop
}
