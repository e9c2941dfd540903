/*
 * Hosts one code editor and keeps it in step with the session's text, the file's language server
 * and the stored viewports. Paths and texts come in through update(): a new path is bound, which
 * puts the text in at once and, after a turn of the event loop, attaches the server and sets the
 * scroll place. Edits go back through the change callback, at the start of a typing burst and
 * again when an input event ends it. The coroutines take a lifetime token at their start and test
 * it after a wait before they touch the host. The view's viewport hold is shared by binding,
 * restoring, revealing and navigation, so a release has to respect the others.
 */
#include "widgets/project_editor_view/orvane_scriv_editor_widget.h"

#include "controller/analyzer_controller/controller_analyzer.h"
#include "controller/editor_language_controller/controller_editor_language.h"
#include "controller/find_in_file_controller/controller_find_in_file.h"
#include "controller/ide_session_controller/controller_ide_session.h"
#include "services/lsp/lsp_config.h"
#include "services/lsp/lsp_file_path.h"
#include "kernels/text_store/editor_core_bridge.h"
#include "widgets/scrivel/code_area.h"
#include "services/scrivel/controller.h"
#include "widgets/project_editor_view/editor_controllers/editor_controllers.h"
#include "services/scrivel/find_controller.h"
#include "services/scrivel/scalar_offsets.h"
#include "services/scrivel/scroll.h"
#include "services/scrivel/undo_redo.h"
#include "infra/async/event_loop_yield.h"
#include "infra/clock/app_clock.h"
#include "infra/crash/guarded_scope.h"
#include "infra/logging/start_trace.h"
#include "services/ide/flutter_live_template_helper.h"
#include "services/ide/code_editor_theme_palette.h"
#include "services/ide/ide_editor_undo_stack_helper.h"
#include "services/ide/ide_editor_viewport_helper.h"
#include "services/project/ide_external_editor_path_helper.h"
#include "services/ide/ide_keymap.h"
#include "services/ide/scriv_editor_language_mapper.h"
#include "services/ide/ide_symbol_navigation_helper.h"
#include "services/ide/scriv_editor_theme_mapper.h"
#include "infra/theme_helper/theme_helper.h"
#include "infra/theme_helper/theme_roles.h"
#include "widgets/project_editor_view/ide_symbol_navigation_popup.h"
#include "widgets/project_editor_view/scriv_diagnostic_overview_ruler.h"
#include "widgets/project_editor_view/scriv_ide_selection_overlay.h"
#include "widgets/scrivel/scrivel_control.h"
#include "widgets/scrivel/scroll_view.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLabel>
#include <QStackedLayout>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <utility>

namespace {

// The host focused last, the target of menu and shortcut commands. The pointer turns null by
// itself when the widget goes.
QPointer<OrvaneScrivEditorWidget> s_activeEditorHost;
// The host whose viewport the store captures (the newest one).
const OrvaneScrivEditorWidget* s_captureOwner = nullptr;
// Frames a reveal or a viewport restore is retried for before giving up.
constexpr int revealAttempts = 90;
// Bounds the list of texts handed to the session and not yet seen coming back; past it the oldest
// one is forgotten.
constexpr qsizetype maxUnconfirmedHandOvers = 16;
// At 16 ms between the steps this is roughly 0.4 seconds.
constexpr int restoreAttempts = 24;

// Files whose lines wrap and which get no folding or guide lines.
bool isMarkupPath(const QString& path)
{
    // Lower case makes README.MD count as markup; suffix() is the part after the last dot.
    const QString suffix = QFileInfo(path).suffix().toLower();
    static const QStringList markup{"html", "htm", "xml", "svg", "md", "markdown"};
    return markup.contains(suffix);
}

// Sees the application's events while an edit waits to be reported.
class PendingEditInputWatch : public QObject {
public:
    PendingEditInputWatch(std::function<void(QObject*, QEvent*)> onEvent, QObject* parent)
        : QObject(parent)
        , m_onEvent(std::move(onEvent))
    {
    }
    // Only looks on: false lets each event go on to its receiver. As an application filter it sees
    // all events of the program, so it is installed only while an edit is pending.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        m_onEvent(watched, event);
        return false;
    }

private:
    std::function<void(QObject*, QEvent*)> m_onEvent;
};

// The host's gates on the document's language session: highlighting and
// analysis wait for the workspace's first pass, links for the file's server.
class EditorHostLanguageGates final : public ScrivelLanguageGates {
public:
    // The host owns this object and is held by a bare pointer; the destructor takes the gates off
    // the language session before either goes.
    explicit EditorHostLanguageGates(const OrvaneScrivEditorWidget* host) : m_host(host) {}
    bool semanticHighlightingReady() const override { return m_host->editorWorkspaceHighlightingReady(); }
    bool analysisReady() const override { return m_host->editorWorkspaceHighlightingReady(); }
    bool definitionLinksReady() const override { return m_host->navigationLspReady(); }

private:
    const OrvaneScrivEditorWidget* m_host;
};

} // namespace

// May be called for each new host; any state other than notInitialized returns at once. The first
// call blocks until the core is up. If something else starts the core in between, init throws, and
// that is ignored because the goal is met.
void OrvaneScrivEditorWidget::ensureEditorCore()
{
    if (EditorCoreBridge::state() != EditorCoreBridge::State::notInitialized)
        return;
    try {
        EditorCoreBridge::init().waitForFinished();
    } catch (const EditorCoreAlreadyInitializedError&) {
    }
}

OrvaneScrivEditorWidget::OrvaneScrivEditorWidget(std::shared_ptr<EditorControllers> controllers, QWidget* parent)
    : QWidget(parent)
    , m_controllers(std::move(controllers))
{
    ensureEditorCore();
    m_stack = new QStackedLayout(this);
    m_stack->setContentsMargins(0, 0, 0, 0);

    // One controller serves all files this host shows. Binding swaps its text and its undo
    // history, so state that belongs to one file has to be reset there.
    m_controller = new ScrivelController;
    m_controller->setParent(this);
    m_findController = std::make_unique<FindController>(m_controller);
    m_verticalScroll = new ScrivelScrollController;
    m_verticalScroll->setParent(this);
    m_horizontalScroll = new ScrivelScrollController;
    m_horizontalScroll->setParent(this);
    connect(m_controller, &ScrivelController::changed, this, [this] { onTextChanged(); });
    // Made once but not installed here: onTextChanged installs it when an edit becomes pending and
    // handOverPendingEdit takes it out.
    m_inputWatch = new PendingEditInputWatch(
        [this](QObject* watched, QEvent* event) {
            if (m_pendingEditPath && inputNeedsReportedEdit(watched, event))
                reportPendingEdit();
        },
        this);
    connect(&m_controller->language(), &ScrivelLanguageSession::diagnosticsChanged, this, [this] {
        // Diagnostics can arrive before the first file is bound, when there is no control to draw
        // them.
        if (m_control)
            m_control->renderer()->updateDiagnostics(m_controller->language().diagnostics());
    });
    connect(m_verticalScroll, &ScrivelScrollController::scrolled, this, [this] { onEditorScroll(); });
    connect(m_horizontalScroll, &ScrivelScrollController::scrolled, this, [this] { onEditorScroll(); });

    ControllerEditorLanguage& lang = language();
    // Baseline for onLanguageChanged, which acts on transitions. Without it the first signal would
    // look as if everything had just become ready.
    m_seenStatusReady = lang.status() == EditorLanguageStatus::ready;
    m_seenAnalyzed = lang.initialAnalysisPassComplete();
    m_seenReadyAndAnalyzed = lang.isWorkspaceAnalysisReady();
    m_seenInteractive = lang.isLspInteractiveReady();
    m_seenDiagnosticsRevision = lang.diagnosticsRevision();
    m_seenAnalyzing = analyzer().isAnalyzing();
    connect(&lang, &ControllerEditorLanguage::changed, this, [this] { onLanguageChanged(); });
    connect(&analyzer(), &ControllerAnalyzer::changed, this, [this] { onAnalyzerChanged(); });
    // A reveal in the file already shown brings no new bind, so the session's signal is what
    // starts it.
    if (ControllerIdeSession* session = sessionIfCreated()) {
        connect(session, &ControllerIdeSession::changed, this, [this] {
            if (hasPendingRevealForThisFile())
                schedulePendingEditorReveal(0);
        });
    }

    // The newest host takes the capture over from an older one; the destructor gives it up only if
    // it is still the owner.
    s_captureOwner = this;
    IdeEditorViewportHelper::setMountedCapture([this]() -> std::optional<std::pair<QString, IdeEditorViewport>> {
        // No viewport is given while a restore is pending: the offsets may still be the previous
        // file's and would overwrite the stored place.
        if (!m_boundPath || m_fileMissing || m_viewportRestorePending || !m_verticalScroll->firstPosition())
            return std::nullopt;
        return std::pair{*m_boundPath, currentViewport()};
    });

    m_notFound = new QLabel(QString::fromUtf8(fileNotFoundText), this);
    m_notFound->setAlignment(Qt::AlignCenter);
    m_notFound->setStyleSheet(
        QStringLiteral("color: %1;").arg(ThemeHelper::textSecondary.toQColor().name(QColor::HexArgb)));
    m_stack->addWidget(m_notFound);
}

OrvaneScrivEditorWidget::~OrvaneScrivEditorWidget()
{
    // Comes first, so a coroutine that resumes after this sees that the host has gone and returns
    // without touching it.
    m_lifetime.end();
    // An edit still pending cannot be reported here: the owner of the
    // callback may already be half gone. Every way to this point that a user
    // takes starts with an input event, which reported it.
    QCoreApplication::instance()->removeEventFilter(m_inputWatch);
    // An older host that goes after a newer one was made must leave the newer one's capture in
    // place.
    if (s_captureOwner == this) {
        s_captureOwner = nullptr;
        IdeEditorViewportHelper::setMountedCapture(nullptr);
    }
    // Without persisting: the place goes into the store, but no save of the session is started
    // from a widget being torn down.
    if (m_boundPath && !m_fileMissing)
        captureViewport(*m_boundPath, false);
    // The find controller is destroyed with this host's members, so the shared find bar has to let
    // go of it before that.
    m_controllers->findInFile().unbindScriv(m_findController.get());
    if (m_controller) {
        // Cut before the steps below, so a notification they cause does not run onTextChanged on a
        // half destroyed host.
        disconnect(m_controller, nullptr, this, nullptr);
        m_controller->language().setGates(nullptr);
        // The history belongs to the per-path store and outlives this host.
        m_controller->document().setUndoController(nullptr);
    }
    if (s_activeEditorHost == this)
        s_activeEditorHost = nullptr;
    ControllerEditorLanguage& lang = language();
    disconnect(&lang, nullptr, this, nullptr);
    // Released only if it was acquired, which keeps the language controller's attachments paired.
    if (m_scrivEditorLspAttached) {
        m_scrivEditorLspAttached = false;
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
    return m_controllers->editorLanguage();
}

ControllerAnalyzer& OrvaneScrivEditorWidget::analyzer() const
{
    return m_controllers->analyzer();
}

ControllerIdeSession* OrvaneScrivEditorWidget::sessionIfCreated() const
{
    // The workbench creates the session; the host never does.
    return m_controllers->existingIdeSession();
}

OrvaneScrivEditorWidget* OrvaneScrivEditorWidget::activeEditorHost()
{
    return s_activeEditorHost.data();
}

QString OrvaneScrivEditorWidget::text() const
{
    if (m_fileMissing)
        return {};
    return m_controller ? m_controller->document().text() : QString();
}

// Without a resolver each path counts as existing. With one, the path must resolve to a regular
// file, so a folder is treated as missing.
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

// Called with the state the pane wants shown, which may be unchanged. A new path goes to
// bindEditor; for the same path the text is applied only if it is news, and the parameters are
// always refreshed.
void OrvaneScrivEditorWidget::update(const QString& relativePath, const TextSnapshot& content, CodeEditorThemeId themeId,
                                     OnChanged onChanged, bool readOnly)
{
    // The pane acts on the session's state: it must hold every edit first.
    reportPendingEdit();
    // The first call counts as a new path too, as nothing is bound yet. m_path is the file asked
    // for and m_boundPath the one in the editor; they differ until bindNow has run.
    const bool newPath = !m_boundPath || relativePath != m_path;
    if (newPath && m_boundPath && !m_fileMissing) {
        // The old file's place is saved under the old name before anything
        // of the new file goes in.
        captureViewport(*m_boundPath, true);
        // From here until the new place is set, onEditorScroll stores nothing; otherwise the old
        // file's offsets would be stored under the new name.
        m_viewportRestorePending = true;
        m_autoScrollHeld = false;
        m_viewportGeneration.invalidate(); // stops the old file's re-apply loop
        m_controller->view().holdViewport(true); // until the new file's place is set
    }
    // Taken before the member is replaced; the test further down needs it to see whether the
    // session sent anything new.
    const TextSnapshot oldContent = m_content;
    m_onChanged = std::move(onChanged);
    m_readOnly = readOnly;
    m_themeId = themeId;
    m_path = relativePath;
    m_content = content;
    if (newPath) {
        // The texts waiting for their echo belong to the file being left.
        m_unconfirmedHandOvers.clear();
        bindEditor();
        return;
    }
    // A text handed over earlier comes back when the session renders before
    // it has taken the newer ones: applying it would take back the typing
    // done since (and put the caret at the start).
    const qsizetype echoed = m_unconfirmedHandOvers.indexOf(content);
    // Say A, B and C were handed over and the session now renders B: A and B are dropped, C is
    // still awaited, and the editor keeps its text. A text that is not in the list came from
    // elsewhere and clears it.
    if (echoed >= 0)
        m_unconfirmedHandOvers.remove(0, echoed + 1);
    else
        m_unconfirmedHandOvers.clear();
    // The comparison with the old content lets a refresh for another reason, such as a theme
    // change, pass without overwriting typing the session has not received yet.
    if (!m_fileMissing && m_controller && echoed < 0 && content != oldContent && content != m_controller->document().snapshot())
        setControllerTextFromSession(content, true);
    applyParameters();
}

void OrvaneScrivEditorWidget::bindEditor()
{
    if (m_binding) {
        // The text and the history of the newest file go in at once, so no
        // keystroke lands in the old file's text under the new file's name;
        // the rest of the bind runs once more when the current one ends.
        m_rebindRequested = true;
        bindNow(m_path);
        return;
    }
    auto bind = runBind();
    GuardedScope::start(std::move(bind));
}

// Puts the file in at once, then lets the event loop turn before it attaches the server and
// restores the viewport. Binds do not overlap: a request during the wait is remembered and run at
// the end.
QCoro::Task<void> OrvaneScrivEditorWidget::runBind()
{
    const LifetimeGuard::Token alive = m_lifetime.token();
    m_binding = true;
    ++m_bindsStarted;
    const QString path = m_path;
    try {
        bindNow(path);
        // The turn of the loop lets the control lay out and lets a quick change to another file
        // come in before the server is attached.
        co_await yieldToEventLoop();
    } catch (const std::exception& error) {
        // A bind nobody waits for: a failure is a log line, never a crash.
        qWarning().noquote() << "OrvaneScrivEditorWidget: binding" << path << "failed:" << error.what();
    }
    // Tested before any member is read, since the host may have been destroyed during the wait.
    if (!alive)
        co_return;
    m_binding = false;
    // Starts over for the newest file and skips the rest, so a file that was only passed through
    // gets no server from this run.
    if (m_rebindRequested) {
        m_rebindRequested = false;
        bindEditor();
        co_return;
    }
    StartTrace::mark("editor-file-bound");
    attachBoundFileLanguageServer();
    // Put off until the current work is done, so the scroll extents of the new text have a chance
    // to be known.
    runAfterCurrentWork(this, [this] { scheduleRevealOrViewportRestore(0); });
}

// One attach runs at a time. Requests made meanwhile collapse into one flag, and the follow-up run
// reads the path that is current then.
void OrvaneScrivEditorWidget::attachBoundFileLanguageServer()
{
    if (m_attachingLanguage) {
        m_reattachRequested = true;
        return;
    }
    auto attach = runLanguageAttach();
    GuardedScope::start(std::move(attach));
}

// Waits twice, for the connection and for the attach, and compares the path after each wait, so an
// answer for a file that was left changes nothing here.
QCoro::Task<void> OrvaneScrivEditorWidget::runLanguageAttach()
{
    const LifetimeGuard::Token alive = m_lifetime.token();
    m_attachingLanguage = true;
    const QString path = m_path;
    try {
        auto lookup = language().lspConfigForRelativePath(path);
        const std::shared_ptr<LspConfig> connection = co_await lookup;
        // An attach whose host went or whose file changed meanwhile leaves
        // the controller alone.
        if (alive && m_path == path && m_canonicalPath) {
            // Copied, because a bind during the next wait may replace the member.
            const QString canonical = *m_canonicalPath;
            if (!m_fileMissing && QFileInfo(canonical).isFile()) {
                auto attach = m_controller->language().attachLanguageServer(connection);
                co_await attach;
                if (alive && m_path == path) {
                    // Set after the attach, so a click on a symbol leads to navigation with the
                    // offset and the pointer's place as the popup's anchor.
                    m_controller->language().setGoToDefinitionHandler([this](ScalarOffset offset, QPointF globalPosition) {
                        onGoToDefinitionAtOffset(offset.value(), globalPosition);
                    });
                    // A null connection means the file has no server and counts as not attached,
                    // which keeps the highlighting gates shut.
                    syncScrivEditorLspAttached(connection != nullptr);
                    // Comes after the attached flag, which the gates read through
                    // editorWorkspaceHighlightingReady.
                    applyEditorLspGates();
                    if (editorWorkspaceHighlightingReady())
                        requestSemanticHighlightingRefresh();
                    startPriming();
                }
            } else {
                // The file went from disk while the connection was looked up; an earlier
                // attachment is given back.
                syncScrivEditorLspAttached(false);
            }
        }
    } catch (const std::exception& error) {
        qWarning().noquote() << "OrvaneScrivEditorWidget: attaching the language server of" << path
                             << "failed:" << error.what();
    }
    if (!alive)
        co_return;
    m_attachingLanguage = false;
    if (m_reattachRequested) {
        m_reattachRequested = false;
        attachBoundFileLanguageServer();
    }
}

// The part of a bind that runs without waiting: text, history, control and ruler. It may run again
// for the file already shown, and then leaves its text and caret alone.
void OrvaneScrivEditorWidget::bindNow(const QString& path)
{
    // Comes first, because the pending edit belongs to the file bound so far and the members below
    // are about to change.
    reportPendingEdit();
    // The file already in the control, bound again (the language server has
    // become ready, a bind was asked for while one ran): the user may be
    // typing into it, so its text and caret stay. Session text that is newer
    // has gone in through update(); the last text the session gave can be an
    // older hand-over of this editor's own typing.
    const bool showsPath = m_control && !m_fileMissing && m_boundPath == path;
    // Set only after showsPath was worked out from the old value: a file that was missing and is
    // back has to get its text again.
    m_fileMissing = !fileExists(path);
    const std::optional<QString> absolute = absolutePathFor(path);
    m_canonicalPath = absolute ? std::optional<QString>(lspCanonicalFilePath(*absolute)) : std::nullopt;
    if (m_fileMissing) {
        // The previous file's text must not stay on screen under this name;
        // a missing file gets no language server.
        m_boundPath = path;
        // Gives back the attachment of the previous file; the control stays alive behind the label
        // for the next file that exists.
        syncScrivEditorLspAttached(false);
        m_stack->setCurrentWidget(m_notFound);
        if (m_ruler)
            m_ruler->hide();
        return;
    }
    if (m_canonicalPath)
        m_controller->document().bindOpenedFile(*m_canonicalPath);
    bindUndoControllerForPath(path);
    m_boundPath = path;
    if (!showsPath) {
        // While this is set, onTextChanged ignores the notifications of setText. The catch clears
        // it again, as a flag left on would silence all later typing.
        m_applyingExternalContent = true;
        try {
            m_controller->setText(m_content);
            m_lastSyncedText = m_content;
            // Records the version that goes with this text, so onTextChanged can tell a later edit
            // from a mere caret move.
            m_syncedVersion = m_controller->document().version();
            // Caret at the start for now; the viewport restore puts the stored one back.
            m_controller->setSelectionSilently(TextSelection::collapsed(ScalarOffset(0)));
            m_editedSinceBind = false;
        } catch (...) {
            m_applyingExternalContent = false;
            throw;
        }
        m_applyingExternalContent = false;
    }
    // The control, the overlay and the ruler are made with the first file that exists and are
    // reused for all later ones.
    if (!m_control) {
        ScrivelParameters p;
        p.controller = m_controller;
        p.findController = m_findController.get();
        p.undoController = undoController();
        p.verticalScrollController = m_verticalScroll;
        p.horizontalScrollController = m_horizontalScroll;
        p.readOnly = m_readOnly;
        // The overlay has to exist before the control, whose parameters take it. Its settings have
        // no renderer yet; applyParameters sets them again once the control is there.
        m_overlay = new ScrivIdeSelectionOverlay(overlaySettings());
        p.overlay = m_overlay;
        m_control = new Scrivel(p, this);
        m_overlay->show();
        // Focus, keys, mouse presses and wheel steps of the control reach the host through
        // eventFilter.
        m_control->installEventFilter(this);
        m_stack->addWidget(m_control);
        m_controllers->findInFile().bindScriv(m_findController.get());
        m_ruler = new ScrivDiagnosticOverviewRuler(m_controller, m_verticalScroll, m_controllers, this);
        placeRuler();
    }
    // Outside the block above, as the ruler made for the first file has to follow each later path.
    m_ruler->setRelativePath(path);
    applyParameters();
    m_stack->setCurrentWidget(m_control);
    // After the stack, which raises the widget it shows.
    m_ruler->show();
    m_ruler->raise();
    language().setActiveScrivEditorCanonicalPath(m_canonicalPath);
    syncDiagnosticsFromLanguageHost();
    if (hasPendingRevealForThisFile())
        runAfterCurrentWork(this, [this] { schedulePendingEditorReveal(0); });
}

// The stored raw pointer is given out only while the guarding member is still set, so a history
// that is gone reads as null.
UndoRedoController* OrvaneScrivEditorWidget::undoController() const
{
    return m_undoController ? m_undoControllerRaw : nullptr;
}

// Histories are kept per path and outlive the switch between files. Binding the same live history
// again is skipped, which matters when the file is bound a second time for its server.
void OrvaneScrivEditorWidget::bindUndoControllerForPath(const QString& path)
{
    UndoRedoController* next = &IdeEditorUndoStackHelper::controllerForPath(path);
    if (next == undoController() && !next->isDisposed())
        return;
    // The old history edits the one shared document through this callback; cut off, it cannot
    // replay its steps into the next file's text.
    if (UndoRedoController* previous = undoController())
        previous->setApplyEditCallback(nullptr);
    m_undoControllerRaw = next;
    m_undoController = next;
    m_controller->document().setUndoController(next);
}

// Builds the whole parameter set anew on each call, so a setting left out here falls back to its
// default instead of keeping the last file's value. It must also set what the first creation of
// the control set.
void OrvaneScrivEditorWidget::applyParameters()
{
    if (!m_control || m_fileMissing)
        return;
    const CodeEditorThemePalette& palette = CodeEditorThemes::byId(m_themeId);
    const ScrivEditorLanguageDescriptor language = ScrivEditorLanguageMapper::forRelativePath(m_path);
    // Markup files wrap their lines and lose folding and guide lines; other files get the
    // opposite.
    const bool markup = isMarkupPath(m_path);
    ScrivelParameters p;
    p.controller = m_controller;
    p.findController = m_findController.get();
    p.undoController = undoController();
    p.editorTheme = ScrivEditorThemeMapper::editorTheme(palette);
    p.language = language.language;
    p.languageId = language.languageId;
    p.textStyle = ScrivEditorThemeMapper::textStyle(palette);
    p.scrollbarDecoration = ScrivEditorThemeMapper::scrollbarDecoration(palette);
    p.verticalScrollController = m_verticalScroll;
    p.horizontalScrollController = m_horizontalScroll;
    p.keyboardShortcuts = IdeKeymap::editorKeyboardShortcuts();
    // The overlay paints the selection; the control's own fill stays clear.
    p.selectionStyle
        = CodeSelectionStyle{palette.caretColor, ThemeRole::editorControlSelection.argb(), palette.caretColor};
    p.gutterStyle.gutterWidth = 72;
    p.gutterStyle.backgroundColor = palette.gutterBackground;
    p.gutterStyle.lineNumberStyle.color = palette.lineNumberColor;
    p.gutterStyle.activeLineNumberColor = palette.activeLineNumberColor;
    p.gutterStyle.errorLineNumberColor = palette.diagnosticLineNumberColor;
    p.gutterStyle.warningLineNumberColor = palette.diagnosticLineNumberColor;
    p.definitionLinkStyle.color = palette.functionColor;
    p.filePath = m_canonicalPath.value_or(QString());
    p.hasLanguageServer = m_controller->language().lspConfig() != nullptr;
    p.readOnly = m_readOnly;
    p.lineWrap = markup;
    p.enableFolding = !markup;
    p.enableGuideLines = !markup;
    // Only Dart files show a ruler, at column 80.
    if (language.languageId == QLatin1String("dart"))
        p.columnRulerColumns = {80};
    p.overlay = m_overlay;
    p.customCodeSnippets = FlutterLiveTemplateHelper::snippetsForPath(m_path);
    m_control->updateParameters(p);
    m_overlay->setSettings(overlaySettings());
    // Notifies only when the mode really flips, so a routine update causes no extra change signal.
    if (m_controller->document().readOnly() != m_readOnly) {
        m_controller->document().setReadOnly(m_readOnly);
        m_controller->notifyListeners();
    }
}

ScrivIdeSelectionOverlaySettings OrvaneScrivEditorWidget::overlaySettings() const
{
    const CodeEditorThemePalette& palette = CodeEditorThemes::byId(m_themeId);
    ScrivIdeSelectionOverlaySettings settings;
    settings.controller = m_controller;
    settings.verticalScrollController = m_verticalScroll;
    settings.horizontalScrollController = m_horizontalScroll;
    settings.textStyle = ScrivEditorThemeMapper::textStyle(palette);
    QColor color = QColor::fromRgba(palette.selectionColor);
    // The theme colour's own alpha is replaced by the overlay's fixed opacity.
    color.setAlphaF(selectionOpacity);
    settings.selectionColor = color;
    settings.lineHeight = ScrivelParagraph::defaultLineHeight;
    // Null while the control is being made; the overlay gets the real renderer with the next
    // settings.
    settings.renderer = m_control ? m_control->renderer() : nullptr;
    return settings;
}

// Replaces the text of the file already shown, as one undoable edit. The viewport is held during
// the swap, and the offsets are put back later, once the new text has been laid out.
void OrvaneScrivEditorWidget::setControllerTextFromSession(const TextSnapshot& text, bool preserveCurrentViewport)
{
    if (!m_controller || m_controller->document().snapshot() == text)
        return;
    // While a restore is pending the live offsets mean nothing for this file, so only the restore
    // may set the place.
    const bool keep = preserveCurrentViewport && !m_viewportRestorePending;
    // Read before the replacement, which moves the caret.
    const TextSelection selection = m_controller->selection();
    std::optional<double> vertical;
    std::optional<double> horizontal;
    if (keep) {
        if (m_verticalScroll->firstPosition())
            vertical = ScrivelScrollControllerX::scrivPixels(*m_verticalScroll);
        if (m_horizontalScroll->firstPosition())
            horizontal = ScrivelScrollControllerX::scrivPixels(*m_horizontalScroll);
    }
    // The render box holds the viewport until the text is laid out.
    const bool wasHolding = m_controller->view().viewportHeld();
    m_controller->view().holdViewport(true);
    m_applyingExternalContent = true;
    try {
        // An outside replacement (an agent edit, a reload from disk) is one
        // step of this file's history, so undo never replays offsets of the
        // old text into the new one.
        m_controller->replaceRange(ScalarOffset(0), m_controller->document().end(), text.toString());
        // Text and version are recorded as in step with the session, so the next caret move does
        // not hand this text back as a user edit.
        m_lastSyncedText = text;
        m_syncedVersion = m_controller->document().version();
        const ScalarOffset end = m_controller->document().end();
        // The selection is kept by its offsets and only if it still fits: 120 to 130 in a text now
        // 100 long is dropped, not clamped.
        if (keep && selection.start() <= end && selection.end() <= end)
            m_controller->setSelectionSilently(selection);
    } catch (...) {
        // On failure the hold goes back to what it was before the call. On success it stays on
        // until the queued step below.
        m_applyingExternalContent = false;
        m_controller->view().holdViewport(wasHolding);
        throw;
    }
    m_applyingExternalContent = false;
    // Once the new text is laid out: the pending restore, else the offsets
    // the reader had, clamped to the new extents.
    runAfterCurrentWork(this, [this, keep, vertical, horizontal] {
        // The restore decides here. If it cannot finish yet, its flag stays set and its own
        // retries go on.
        if (m_viewportRestorePending) {
            if (tryRestoreSavedViewport())
                m_viewportRestorePending = false;
            return;
        }
        // A restored viewport stays held until the user acts.
        if (m_autoScrollHeld)
            return;
        if (keep) {
            if (ScrivelScrollPosition* position = m_verticalScroll->firstPosition(); position && vertical)
                position->jumpTo(*vertical);
            if (ScrivelScrollPosition* position = m_horizontalScroll->firstPosition(); position && horizontal)
                position->jumpTo(*horizontal);
        }
        // Reached only when neither a pending restore nor a restored place owns the hold.
        m_controller->view().holdViewport(false);
    });
}

// The first edit of a burst is handed over at once; later ones only report typing until
// reportPendingEdit ends the burst. With version 5 in step, a key makes it 6 and the text goes
// out. The next key makes it 7, which stays pending, installs the input watch and calls
// m_onTyping; key 8 only calls m_onTyping. Without a typing callback each edit is handed over.
void OrvaneScrivEditorWidget::onTextChanged()
{
    if (m_applyingExternalContent || m_fileMissing || !m_controller || !m_boundPath)
        return;
    // Caret moves, selections and decorations notify too: only a new version
    // is an edit.
    if (m_controller->document().version() == m_syncedVersion)
        return;
    // Tells the viewport restore that the user has begun to type, so it leaves the caret where it
    // is.
    m_editedSinceBind = true;
    const QString path = *m_boundPath;
    if (!m_pendingEditPath) {
        m_pendingEditPath = path;
        if (!m_burstOpen || !m_onTyping) {
            m_burstOpen = true;
            handOverPendingEdit();
            return;
        }
        QCoreApplication::instance()->installEventFilter(m_inputWatch);
    }
    // Several notifications can carry the same version; typing is reported once for each.
    if (m_typedVersion == m_controller->document().version())
        return;
    m_typedVersion = m_controller->document().version();
    m_onTyping(path);
}

// Ends the burst as well, so the next edit is handed over at once. Whatever reads the session's
// text or leaves this file has to call it first.
void OrvaneScrivEditorWidget::reportPendingEdit()
{
    m_burstOpen = false;
    handOverPendingEdit();
}

// Gives the session the current text with the path the edit was made under. It leaves the burst
// open, which is the difference to reportPendingEdit.
void OrvaneScrivEditorWidget::handOverPendingEdit()
{
    if (!m_pendingEditPath)
        return;
    // Cleared before the callback runs: the callback can lead back into update(), which reports
    // pending edits first and must find none.
    const QString path = *std::exchange(m_pendingEditPath, std::nullopt);
    QCoreApplication::instance()->removeEventFilter(m_inputWatch);
    if (!m_controller || m_fileMissing)
        return;
    m_syncedVersion = m_controller->document().version();
    const TextSnapshot current = m_controller->document().snapshot();
    if (m_lastSyncedText && *m_lastSyncedText == current)
        return; // typed and taken back
    // The synced text and the awaited list are updated before the callback, so a session that
    // renders at once is recognised as an echo.
    m_lastSyncedText = current;
    m_unconfirmedHandOvers.append(current);
    if (m_unconfirmedHandOvers.size() > maxUnconfirmedHandOvers)
        m_unconfirmedHandOvers.removeFirst();
    if (m_onChanged)
        m_onChanged(current, path);
}

// Decides which events end a typing burst: closing a window, a press outside the editor, a key for
// another widget, or a command chord. The edit is then reported before the event reaches its
// receiver.
bool OrvaneScrivEditorWidget::inputNeedsReportedEdit(QObject* watched, QEvent* event) const
{
    // Widgets only: the window of an event sees it before its widget does.
    const auto* widget = qobject_cast<const QWidget*>(watched);
    if (!widget)
        return false;
    // The control or any widget inside it. Before the first bind there is no control, and nothing
    // counts as the editor.
    const bool inEditor = m_control && (widget == m_control || m_control->isAncestorOf(widget));
    switch (event->type()) {
    case QEvent::Close:
        return widget->isWindow();
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
        // A press inside the editor only moves the caret or selects, and typing may go on after
        // it.
        return !inEditor;
    // Qt sends ShortcutOverride before a shortcut fires, so the session holds the text by the time
    // the command runs.
    case QEvent::ShortcutOverride:
    case QEvent::KeyPress: {
        // A key the editor leaves goes on to its ancestors.
        if (!inEditor && !(m_control && widget->isAncestorOf(m_control)))
            return true;
        // In the editor, typing goes on; a command chord (Qt's Control or
        // Meta held) does not. Ctrl+Alt typing a character is AltGr typing,
        // Option alone types characters on macOS.
        const auto* key = static_cast<const QKeyEvent*>(event);
        const Qt::KeyboardModifiers mods = key->modifiers();
        const bool types = !key->text().isEmpty() && key->text().at(0).isPrint();
        const bool altGr = mods.testFlag(Qt::ControlModifier) && mods.testFlag(Qt::AltModifier) && types;
        // Ctrl+S carries no printable text and ends the burst. Ctrl+Alt with a key that yields a
        // printable character is typing and does not, nor does a plain letter.
        return (mods & (Qt::ControlModifier | Qt::MetaModifier)) && !altGr;
    }
    default:
        return false;
    }
}

// Keeps commands, hold and stored viewport in step with what the user does in the control. Apart
// from Escape in the rename field it only looks on and passes the event to the base class.
bool OrvaneScrivEditorWidget::eventFilter(QObject* watched, QEvent* event)
{
    if (m_renameField && watched == m_renameField && event->type() == QEvent::KeyPress
        && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        closeRenameField();
        return true;
    }
    // Losing the focus ends a burst even when no input event of the watch did.
    if (watched == m_control && event->type() == QEvent::FocusOut)
        reportPendingEdit();
    if (watched == m_control && event->type() == QEvent::FocusIn) {
        s_activeEditorHost = this;
        // The find bar works on the editor focused last.
        m_controllers->findInFile().bindScriv(m_findController.get());
    }
    // A key or a press means the user takes over, so a restored place no longer has to be held
    // against caret reveals.
    if (watched == m_control
        && (event->type() == QEvent::KeyPress || event->type() == QEvent::MouseButtonPress))
        releaseAutoScrollHold();
    // The filter runs before the control scrolls, so a running restore is stopped first and does
    // not pull the view back.
    if (watched == m_control && event->type() == QEvent::Wheel) {
        onUserMovedViewport();
        // A mouse wheel step is a whole gesture; a trackpad's ends with its
        // end phase. Written once the control has scrolled.
        const Qt::ScrollPhase phase = static_cast<QWheelEvent*>(event)->phase();
        if (phase == Qt::NoScrollPhase || phase == Qt::ScrollEnd)
            runAfterCurrentWork(this, [this] { persistLiveViewportNow(); });
    }
    return QWidget::eventFilter(watched, event);
}

// The ruler lies over the editor's right edge and is not part of the stacked layout, so it is
// placed by hand here and again on each resize.
void OrvaneScrivEditorWidget::placeRuler()
{
    m_ruler->setGeometry(width() - ScrivDiagnosticOverviewRuler::rulerWidth, 0, ScrivDiagnosticOverviewRuler::rulerWidth,
                         height());
}

void OrvaneScrivEditorWidget::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (m_ruler)
        placeRuler();
}

// True means that a host was there to take the command, not that the command had an effect; each
// one checks its own conditions.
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
    case Command::renameSymbol:
        host->renameSymbol();
        break;
    }
    return true;
}

void OrvaneScrivEditorWidget::toggleLineComment()
{
    if (!m_controller || !m_control || isReadOnly())
        return;
    m_controller->toggleLineComment();
}

// Asks the server for edits and applies them as one workspace edit. Without a server, a file or
// any edits it ends quietly.
QCoro::Task<void> OrvaneScrivEditorWidget::formatDocumentNow()
{
    if (!m_controller || m_fileMissing || !m_controller->language().lspConfig() || !m_canonicalPath)
        co_return;
    const LifetimeGuard::Token alive = m_lifetime.token();
    // A shared pointer of its own keeps the connection alive during the request, even if the file
    // is bound to another one meanwhile.
    const std::shared_ptr<LspConfig> connection = m_controller->language().lspConfig();
    auto request = connection->formatDocument(*m_canonicalPath);
    const QList<QVariantMap> edits = co_await request;
    if (!alive || edits.isEmpty())
        co_return;
    QVariantList list;
    for (const QVariantMap& edit : edits)
        list.append(edit);
    auto apply = m_controller->applyWorkspaceEdit(list);
    co_await apply;
}

void OrvaneScrivEditorWidget::formatDocument()
{
    auto run = formatDocumentNow();
    GuardedScope::start(std::move(run));
}

void OrvaneScrivEditorWidget::triggerSuggest()
{
    if (m_controller && !m_fileMissing)
        m_controller->language().triggerSuggest();
}

void OrvaneScrivEditorWidget::showQuickFixes()
{
    if (m_controller && !m_fileMissing)
        m_controller->language().getCodeAction();
}

void OrvaneScrivEditorWidget::findReferences()
{
    // Started from the keyboard or a menu there is no pointer place, so the popup uses the
    // fallback anchor; true asks for usages wherever the caret is.
    if (m_controller && !m_fileMissing)
        startNavigation(m_controller->selection().baseOffset.value(), std::nullopt, true);
}

void OrvaneScrivEditorWidget::goToDefinition()
{
    // Same start as findReferences, but usages appear only if the caret is on the declaration
    // itself.
    if (m_controller && !m_fileMissing)
        startNavigation(m_controller->selection().baseOffset.value(), std::nullopt, false);
}

// --- Symbol navigation ---

void OrvaneScrivEditorWidget::onGoToDefinitionAtOffset(qint64 offset, QPointF globalPosition)
{
    startNavigation(offset, globalPosition.toPoint(), false);
}

void OrvaneScrivEditorWidget::startNavigation(qint64 offset, std::optional<QPoint> anchor, bool forceUsagesPopup)
{
    // A navigation may select another tab: the session holds the edit first.
    reportPendingEdit();
    auto navigation = navigateSymbolAtOffset(offset, anchor, forceUsagesPopup);
    GuardedScope::start(std::move(navigation));
}

// Wraps the steps so that each of their early returns, and a failure too, ends in one place that
// lets go of the viewport hold. The steps can therefore stop anywhere without cleaning up.
QCoro::Task<void> OrvaneScrivEditorWidget::navigateSymbolAtOffset(qint64 offset, std::optional<QPoint> anchor,
                                                                   bool forceUsagesPopup)
{
    const LifetimeGuard::Token alive = m_lifetime.token();
    // Each request supersedes the ones before it: an older one stops at its
    // next check, so a late answer never opens anything.
    const quint64 seq = m_navigation.next();
    try {
        auto steps = navigateSteps(offset, anchor, forceUsagesPopup, seq);
        co_await steps;
    } catch (...) {
        // The hold is released on failure as well, then the exception goes on to the scope that
        // started the task.
        if (alive) {
            releaseNavigationViewportSuppress();
            ++m_navigationsFinished;
        }
        throw;
    }
    if (!alive)
        co_return;
    releaseNavigationViewportSuppress();
    ++m_navigationsFinished;
}

// Asks for definitions, then for the declaration if there are none. Usages are shown when they
// were asked for or when the symbol is its own target; a single target opens directly and several
// are offered in the chooser. After each wait the request checks that it is still the newest.
QCoro::Task<void> OrvaneScrivEditorWidget::navigateSteps(qint64 offset, std::optional<QPoint> anchor,
                                                         bool forceUsagesPopup, quint64 seq)
{
    const LifetimeGuard::Token alive = m_lifetime.token();
    // The token is tested first, because the navigation counter is a member of the host and may be
    // gone.
    const auto newest = [this, alive, seq] { return alive && m_navigation.isCurrent(seq); };
    if (!m_controller || !m_controller->language().lspConfig() || !m_canonicalPath || m_fileMissing)
        co_return;
    // The render box must not chase the caret while the target opens.
    m_controller->view().holdViewport(true);
    auto readiness = ensureLspInteractiveForNavigation();
    co_await readiness;
    // The offset is checked again after the wait, since the text may have become shorter while the
    // server got ready.
    if (!newest() || !navigationLspReady() || offset < 0 || offset > m_controller->document().length())
        co_return;
    const IdeLspPosition position = lspPositionForOffset(*m_controller, offset);
    // The server answers for the text it holds, so the newest text is sent before the position is
    // used.
    auto sync = m_controller->language().syncDocumentToLanguageServer();
    co_await sync;
    if (!newest() || !m_controller->language().lspConfig() || !m_canonicalPath)
        co_return;
    // Held for the rest of the steps, so the requests below go to one connection.
    const std::shared_ptr<LspConfig> connection = m_controller->language().lspConfig();
    const QString path = lspCanonicalFilePath(*m_canonicalPath);
    const std::optional<QString> root = projectRootCanonical();

    auto definitions = connection->getDefinitionLocations(path, position.line, position.character);
    QList<QVariantMap> locations = co_await definitions;
    if (!newest())
        co_return;
    // Some servers answer only one of the two requests; a declaration found this way is treated as
    // the single target.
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
        // The open action lives in the popup and may be called after the host is gone.
        QPointer<OrvaneScrivEditorWidget> self = this;
        // A usage chosen is opened even when a newer request started meanwhile.
        auto open = [self](const IdeSymbolUsageEntry& entry) {
            if (self)
                self->openUsageLocation(entry);
        };
        auto popup = showIdeSymbolUsagesPopup(this, anchor.value_or(fallbackPopupAnchor()), open, entries);
        co_await popup;
        co_return;
    }
    // No target ends here without a message; exactly one needs no choice.
    if (locations.size() < 2) {
        if (locations.size() == 1 && newest())
            openDefinitionLocation(locations.first());
        co_return;
    }
    const QList<IdeSymbolDefinitionEntry> entries =
        IdeSymbolNavigationHelper::definitionEntriesFromLocations(locations, root);
    // Locations that give no usable entry can leave the list empty, and then no chooser is shown.
    if (entries.isEmpty())
        co_return;
    auto popup = showIdeSymbolDefinitionsPopup(this, entries, anchor.value_or(fallbackPopupAnchor()));
    const std::optional<IdeSymbolDefinitionEntry> chosen = co_await popup;
    // A definition chosen after a newer navigation has started is dropped, unlike a usage.
    if (chosen && newest())
        openDefinitionLocation(chosen->location);
}

// Tries to prime the server and polls until navigation is possible or the time is up. It returns
// no result; the caller tests navigationLspReady again.
QCoro::Task<void> OrvaneScrivEditorWidget::ensureLspInteractiveForNavigation()
{
    const LifetimeGuard::Token alive = m_lifetime.token();
    AppClock& clock = AppClock::instance();
    const qint64 deadline = clock.monotonicMs() + navigationReadyWaitMs;
    // The token is checked on each round, as the host can go during any of the waits below.
    while (alive && clock.monotonicMs() < deadline) {
        if (navigationLspReady()) {
            auto sync = ensureNavigationLspSynced();
            co_await sync;
            co_return;
        }
        auto prime = primeEditorLspForNavigationFast();
        co_await prime;
        if (!alive)
            co_return;
        if (navigationLspReady()) {
            auto sync = ensureNavigationLspSynced();
            co_await sync;
            co_return;
        }
        // Pauses between the tries so the event loop can deliver the server's answers, which are
        // what changes the state.
        auto pause = clock.delay(std::chrono::milliseconds(navigationReadyPollMs));
        co_await pause;
    }
    // Past the deadline the navigation stops at its readiness test.
}

QCoro::Task<void> OrvaneScrivEditorWidget::ensureNavigationLspSynced()
{
    if (!m_controller)
        co_return;
    auto sync = m_controller->language().syncDocumentToLanguageServer();
    co_await sync;
}

// Marks the file as ready for navigation as soon as the server has its document open. It does
// nothing until the language status is ready.
QCoro::Task<void> OrvaneScrivEditorWidget::primeEditorLspForNavigationFast()
{
    const LifetimeGuard::Token alive = m_lifetime.token();
    ControllerEditorLanguage& lang = language();
    // Unlike the full priming it needs no finished analysis and never waits
    // for the analyzer to go idle.
    if (lang.status() != EditorLanguageStatus::ready || !m_controller || !m_canonicalPath || m_fileMissing)
        co_return;
    const QString canonical = *m_canonicalPath;
    lang.setActiveScrivEditorCanonicalPath(canonical);
    auto sync = m_controller->language().syncDocumentToLanguageServer();
    co_await sync;
    // A sync alone does not prove that the server knows the file; only an open document may be
    // marked as primed.
    if (!alive || !m_controller->language().lspConfig() || !m_controller->language().lspConfig()->isDocumentOpen(canonical))
        co_return;
    lang.markScrivEditorLspPrimed(canonical);
    applyEditorLspGates();
}

// Turns an offset in the document into a line and a column from 0. With a line that starts at 10
// and holds x, an emoji outside the basic plane and y, offset 12 is scalar column 2 but UTF-16
// column 3, as the emoji takes two units. The offset is clamped to the document and the column to
// its line.
IdeLspPosition OrvaneScrivEditorWidget::lspPositionForOffset(const ScrivelController& controller, qint64 offset)
{
    const ScalarOffset clamped(std::clamp<qint64>(offset, 0, controller.document().length()));
    const qint64 line = controller.document().getLineAtOffset(clamped);
    const QString text = controller.document().getLineText(line);
    const qint64 column =
        std::clamp<qint64>(clamped - controller.document().getLineStartOffset(line), 0, ScalarOffsets::scalarLength(text));
    // The controller counts scalar values, the server UTF-16 units.
    return IdeLspPosition{int(line), int(ScalarOffsets::scalarToUtf16Offset(text, column))};
}

// The language controller's root comes first, the session's last export path second; null if
// neither is set, and then nothing can be opened.
std::optional<QString> OrvaneScrivEditorWidget::projectRootCanonical() const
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

// A point in the upper left part of the editor: 1000 by 600 gives 350, 120, mapped to the screen.
// A host that is hidden or has no size uses its window instead.
QPoint OrvaneScrivEditorWidget::fallbackPopupAnchor() const
{
    if (!isVisible() || width() <= 0 || height() <= 0) {
        const QWidget* top = window();
        return top->mapToGlobal(QPoint(int(top->width() * 0.4), int(top->height() * 0.35)));
    }
    return mapToGlobal(QPoint(int(width() * 0.35), int(height() * 0.2)));
}

// Needs both a path and a start position; a location that lacks either is ignored.
void OrvaneScrivEditorWidget::openDefinitionLocation(const QVariantMap& location)
{
    const std::optional<QString> absolute =
        IdeSymbolNavigationHelper::absolutePathFromLspUri(IdeSymbolNavigationHelper::uriOfLocation(location));
    const std::optional<IdeLspPosition> start = IdeSymbolNavigationHelper::startFromLocation(location);
    if (absolute && start)
        openLocationAt(*absolute, start->line, start->character);
}

void OrvaneScrivEditorWidget::openUsageLocation(const IdeSymbolUsageEntry& entry)
{
    openLocationAt(entry.absolutePath, entry.line, entry.character);
}

// Opens a place from navigation, by moving this editor if it already shows the file and through
// the session otherwise. Line and character count from 0 here, while the session takes them from
// 1.
void OrvaneScrivEditorWidget::openLocationAt(const QString& absolutePath, int line, int character)
{
    ControllerIdeSession* session = sessionIfCreated();
    if (!session)
        return;
    // Made canonical so it can be compared with the project root, which is canonical too.
    const QString path = lspCanonicalFilePath(absolutePath);
    if (!QFileInfo(path).isFile())
        return;
    const std::optional<QString> root = projectRootCanonical();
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
        // The text has to be in the session before the file is opened below, since this path lies
        // outside the project.
        session->seedOpenFileContent(*text, editorPath);
    }
    if (m_controller)
        m_controller->view().holdViewport(false);
    const std::optional<QString>& selected = session->selectedFilePath();
    // Both the file bound here and the session's selected file must be the target. During a change
    // of tabs the two differ, and moving this editor would show the line in the wrong file.
    const bool sameFile = editorPath == session->resolveEditorRelativePath(m_boundPath.value_or(m_path)) && selected
        && editorPath == session->resolveEditorRelativePath(*selected);
    // The direct way needs no round through the session; if the line cannot be shown yet, the
    // session's reveal takes over.
    if (sameFile && revealLineInEditor(line)) {
        // An older reveal of this file is spent as well.
        session->consumePendingReveal(editorPath);
        return;
    }
    // Otherwise the session's reveal moves this editor once it shows the
    // file (the session tells this host of it).
    session->openFileAtLine(editorPath, line + 1, character + 1);
    // For the same file no bind follows that would carry out the reveal, so it is tried here and
    // then retried.
    if (sameFile && !tryConsumePendingEditorReveal())
        schedulePendingEditorReveal(0);
}

// Queued, so the caret and scroll changes of the current step are done before the view may follow
// the caret again.
void OrvaneScrivEditorWidget::releaseNavigationViewportSuppress()
{
    runAfterCurrentWork(this, [this] {
        // A held restore or a pending one keeps its own hold.
        if (m_controller && !m_autoScrollHeld && !m_viewportRestorePending)
            m_controller->view().holdViewport(false);
    });
}

// --- The file's language server ---

bool OrvaneScrivEditorWidget::editorWorkspaceHighlightingReady() const
{
    // Needs the server up, its first analysis pass finished and this file attached; the first two
    // alone would open the gate for a file without a server.
    const ControllerEditorLanguage& lang = language();
    return lang.status() == EditorLanguageStatus::ready && lang.initialAnalysisPassComplete() && m_scrivEditorLspAttached;
}

bool OrvaneScrivEditorWidget::navigationLspReady() const
{
    // Stricter than the highlighting test: the server must also have this very document open, or
    // its answers would not cover the file.
    return language().isWorkspaceAnalysisReady() && m_scrivEditorLspAttached && m_canonicalPath && m_controller
        && m_controller->language().lspConfig() && m_controller->language().lspConfig()->isDocumentOpen(lspCanonicalFilePath(*m_canonicalPath));
}

void OrvaneScrivEditorWidget::syncDiagnosticsFromLanguageHost()
{
    if (m_controller && m_boundPath)
        m_controller->language().setDiagnostics(language().lspDiagnosticsForRelative(*m_boundPath));
}

// Acquires and releases strictly in turn, since it acts only when the state flips; repeated calls
// with the same value count nothing twice.
void OrvaneScrivEditorWidget::syncScrivEditorLspAttached(bool attached)
{
    if (attached == m_scrivEditorLspAttached)
        return;
    // Set before the controller is told, so anything that call sets off reads the new state.
    m_scrivEditorLspAttached = attached;
    if (attached)
        language().acquireScrivEditorLspAttachment();
    else
        language().releaseScrivEditorLspAttachment();
}

// Called whenever a condition behind the gates may have moved. The gates object is made once and
// reads the host's state live; the call makes the session and the renderer look at it again.
void OrvaneScrivEditorWidget::applyEditorLspGates()
{
    if (!m_controller)
        return;
    if (!m_languageGates)
        m_languageGates = std::make_unique<EditorHostLanguageGates>(this);
    m_controller->language().setGates(m_languageGates.get());
    if (m_control) {
        CodeFieldRenderer* box = m_control->renderer();
        ScrivelController* controller = m_controller;
        // Captures the controller and not the host, since that is all the renderer's gate asks.
        box->setHighlightingGate([controller] { return controller->language().isSemanticHighlightingEnabled(); });
        box->applySemanticHighlightingGate();
    }
}

void OrvaneScrivEditorWidget::requestSemanticHighlightingRefresh()
{
    if (!m_controller)
        return;
    runAfterCurrentWork(this, [this] {
        if (m_controller)
            m_controller->language().requestSemanticHighlightingRefresh();
    });
}

// The signal does not say what changed, so the new state is compared with the one seen last and
// only transitions act. A server that stays ready does not bind the file again.
void OrvaneScrivEditorWidget::onLanguageChanged()
{
    const ControllerEditorLanguage& lang = language();
    const bool statusReady = lang.status() == EditorLanguageStatus::ready;
    const bool analyzed = lang.initialAnalysisPassComplete();
    const bool readyAndAnalyzed = lang.isWorkspaceAnalysisReady();
    const bool interactive = lang.isLspInteractiveReady();
    const int revision = lang.diagnosticsRevision();
    const bool becameReady = statusReady && !m_seenStatusReady;
    const bool becameAnalyzed = analyzed && !m_seenAnalyzed;
    const bool gatesOpened = (readyAndAnalyzed && !m_seenReadyAndAnalyzed) || (interactive && !m_seenInteractive);
    const bool diagnosticsMoved = revision != m_seenDiagnosticsRevision;
    // The seen values are stored before any action, because the actions can make the controller
    // signal again and the nested call must not see the same transition.
    m_seenStatusReady = statusReady;
    m_seenAnalyzed = analyzed;
    m_seenReadyAndAnalyzed = readyAndAnalyzed;
    m_seenInteractive = interactive;
    m_seenDiagnosticsRevision = revision;
    if (diagnosticsMoved)
        syncDiagnosticsFromLanguageHost();
    if (becameReady)
        bindEditor(); // the server can be attached now
    if (becameAnalyzed)
        startPriming();
    // The gates are applied before the refresh is asked for, as a refresh behind a shut gate would
    // bring nothing.
    if ((becameAnalyzed || gatesOpened) && m_controller) {
        applyEditorLspGates();
        requestSemanticHighlightingRefresh();
    }
}

// Acts only on the step from analyzing to idle. The results may be new then, so the file is primed
// again and its colours are refreshed.
void OrvaneScrivEditorWidget::onAnalyzerChanged()
{
    const bool analyzing = analyzer().isAnalyzing();
    const bool finished = m_seenAnalyzing && !analyzing;
    m_seenAnalyzing = analyzing;
    if (!finished)
        return;
    startPriming();
    if (language().isLspInteractiveReady())
        requestSemanticHighlightingRefresh();
}

void OrvaneScrivEditorWidget::startPriming()
{
    auto prime = primeEditorLspForNavigation();
    GuardedScope::start(std::move(prime));
}

// Common end of both ways through the priming: the mark comes first, then the gates that depend on
// the language state, then the refresh.
void OrvaneScrivEditorWidget::primed(const QString& canonical)
{
    language().markScrivEditorLspPrimed(canonical);
    ++m_primingsCompleted;
    applyEditorLspGates();
    requestSemanticHighlightingRefresh();
}

// If the server has the document open right after a sync, that is enough. Otherwise it waits for
// the analyzer to settle, syncs again and waits a second time before it marks the file.
QCoro::Task<void> OrvaneScrivEditorWidget::primeEditorLspForNavigation()
{
    const LifetimeGuard::Token alive = m_lifetime.token();
    ControllerEditorLanguage& lang = language();
    if (!lang.isWorkspaceAnalysisReady() || !m_controller || !m_canonicalPath || m_fileMissing)
        co_return;
    const QString canonical = *m_canonicalPath;
    lang.setActiveScrivEditorCanonicalPath(canonical);
    // The path is captured by reference to a local of the coroutine, which its frame keeps across
    // the waits.
    auto documentOpen = [this, &canonical] {
        return m_controller->language().lspConfig() && m_controller->language().lspConfig()->isDocumentOpen(canonical);
    };
    if (lang.isWorkspaceAnalysisReady()) {
        auto sync = m_controller->language().syncDocumentToLanguageServer();
        co_await sync;
        if (!alive)
            co_return;
        if (documentOpen()) {
            primed(canonical);
            co_return;
        }
    }
    auto firstWait = waitForAnalyzerIdleStable(primeStableMs);
    // False means that the cap was reached or the host is gone; the file stays unmarked, and a
    // later analyzer or language signal can start over.
    if (!co_await firstWait || !alive)
        co_return;
    auto sync = m_controller->language().syncDocumentToLanguageServer();
    co_await sync;
    if (!alive || (m_controller->language().lspConfig() && !documentOpen()))
        co_return;
    auto secondWait = waitForAnalyzerIdleStable(primeSecondStableMs);
    if (co_await secondWait && alive)
        primed(canonical);
}

// Polls until the analyzer has been idle without a break for stableMs. With 300, idle first seen
// at 1000, busy at 1200 and idle again at 1250, it returns true at 1550 at the earliest. It gives
// up with false after idleWaitCapMs.
QCoro::Task<bool> OrvaneScrivEditorWidget::waitForAnalyzerIdleStable(int stableMs)
{
    const LifetimeGuard::Token alive = m_lifetime.token();
    AppClock& clock = AppClock::instance();
    const qint64 deadline = clock.monotonicMs() + idleWaitCapMs;
    std::optional<qint64> idleSince;
    while (true) {
        const qint64 now = clock.monotonicMs();
        if (now > deadline || !alive)
            co_return false;
        // Progress the server itself reports counts as busy too, even when the analyzer controller
        // is idle.
        const bool busy = analyzer().isAnalyzing()
            || (m_controller->language().lspConfig() && m_controller->language().lspConfig()->activeProgressCount() > 0);
        if (busy) {
            // Any busy moment starts the count anew, which keeps a short gap between two passes
            // from passing for the end.
            idleSince.reset();
        } else {
            if (!idleSince)
                idleSince = now;
            if (now - *idleSince >= stableMs)
                co_return true;
        }
        auto pause = clock.delay(std::chrono::milliseconds(idlePollMs));
        co_await pause;
    }
}

// --- Viewport and reveal ---

IdeEditorViewport OrvaneScrivEditorWidget::currentViewport() const
{
    const TextSelection selection = m_controller->selection();
    return IdeEditorViewport{ScrivelScrollControllerX::scrivPixels(*m_verticalScroll),
                             ScrivelScrollControllerX::scrivPixels(*m_horizontalScroll), selection.baseOffset.value(),
                             selection.extentOffset.value()};
}

// Both scroll directions must be attached, since offsets read without a view would store a wrong
// place. The store is always written; persist also schedules a save of the session's open files.
void OrvaneScrivEditorWidget::captureViewport(const QString& path, bool persist)
{
    if (!m_verticalScroll->firstPosition() || !m_horizontalScroll->firstPosition())
        return;
    IdeEditorViewportHelper::store(path, currentViewport());
    if (persist) {
        if (ControllerIdeSession* session = sessionIfCreated())
            session->schedulePersistOpenEditorFiles();
    }
}

// True means there is nothing left to restore, false that the caller should try again later. False
// is usual just after a bind, when the text has not been laid out to its full height.
bool OrvaneScrivEditorWidget::tryRestoreSavedViewport()
{
    if (!m_boundPath || m_fileMissing || !m_viewportRestorePending)
        return true;
    const std::optional<IdeEditorViewport> saved = IdeEditorViewportHelper::viewportForPath(*m_boundPath);
    if (!saved) {
        // A file seen for the first time opens at its top.
        for (ScrivelScrollController* scroll : {m_verticalScroll, m_horizontalScroll})
            jumpScrollController(scroll, 0);
        return true;
    }
    // Not attached to a view yet, so there is nothing to scroll.
    if (!m_controller || (!m_verticalScroll->firstPosition() && !m_horizontalScroll->firstPosition()))
        return false;
    // An edit since the text went in (typing while the bind still ran) is
    // the user acting: the saved caret is not put back over it.
    if (m_editedSinceBind)
        return true;
    const qint64 length = m_controller->document().length();
    // Held until the user acts, so no caret reveal moves the restored place.
    m_controller->view().holdViewport(true);
    m_autoScrollHeld = true;
    // Both ends are clamped, as the file may have become shorter since: a caret stored at 500 in a
    // text now 320 long goes to 320.
    m_controller->setSelectionSilently(TextSelection{ScalarOffset(std::clamp<qint64>(saved->selectionBase, 0, length)),
                                                    ScalarOffset(std::clamp<qint64>(saved->selectionExtent, 0, length))});
    applySavedScroll(*saved);
    // A jump ends at the current extent. With 5000 stored and only 1200 laid out the view stops at
    // 1200, so both the extent and the offset are tested.
    if (scrollExtentReadyFor(*saved) && scrollPixelsMatch(*saved))
        return true;
    ensureReapplySavedScroll(*saved);
    return false;
}

// Stores the place after each scroll the user makes. Scrolls made by the restore are left out, or
// a half finished jump would replace the stored place.
void OrvaneScrivEditorWidget::onEditorScroll()
{
    if (m_applyingSavedScroll || m_viewportRestorePending || !m_boundPath || m_fileMissing)
        return;
    if (m_autoScrollHeld) {
        const std::optional<IdeEditorViewport> saved = IdeEditorViewportHelper::viewportForPath(*m_boundPath);
        if (saved && scrollPixelsMatch(*saved))
            return; // the restore itself
        // A different offset while the place is held means that the user moved the view, so the
        // re-apply loop is stopped before the new place is stored.
        onUserMovedViewport();
    }
    captureViewport(*m_boundPath, true);
}

// For the end of a wheel gesture: stores the place and saves the session at once, where
// onEditorScroll only schedules the save.
void OrvaneScrivEditorWidget::persistLiveViewportNow()
{
    if (m_applyingSavedScroll || m_viewportRestorePending || !m_boundPath || m_fileMissing)
        return;
    captureViewport(*m_boundPath, false);
    if (ControllerIdeSession* session = sessionIfCreated())
        session->persistOpenEditorFilesNow();
}

void OrvaneScrivEditorWidget::applySavedScroll(const IdeEditorViewport& viewport)
{
    if (m_applyingSavedScroll)
        return;
    // Makes onEditorScroll ignore the signals of the two jumps. It is cleared on an exception as
    // well, since a flag left on would stop all later storing.
    m_applyingSavedScroll = true;
    try {
        jumpScrollController(m_verticalScroll, viewport.verticalOffset);
        jumpScrollController(m_horizontalScroll, viewport.horizontalOffset);
    } catch (...) {
        m_applyingSavedScroll = false;
        throw;
    }
    m_applyingSavedScroll = false;
}

void OrvaneScrivEditorWidget::jumpScrollController(ScrivelScrollController* scroll, double target)
{
    // With no view or several views attached there is no single position to move, so the jump is
    // left out.
    if (!scroll || scroll->positions().size() != 1)
        return;
    ScrivelScrollPosition* position = scroll->firstPosition();
    if (!position)
        return;
    // Clamped to what is laid out now; the inner maximum guards against a negative extent, which
    // would turn the range around.
    const double value = std::clamp(target, 0.0, std::max(0.0, position->maxScrollExtent()));
    // Less than half a pixel is not worth a jump and would only send another scroll signal.
    if (std::abs(position->pixels() - value) < 0.5)
        return;
    position->jumpTo(value);
}

// Tells whether the text is laid out far enough for the stored offsets. With 800 stored, an extent
// of 799.5 will do and one of 600 will not; an offset of 1 or less is reachable at any time.
bool OrvaneScrivEditorWidget::scrollExtentReadyFor(const IdeEditorViewport& viewport) const
{
    const auto ready = [](const ScrivelScrollController* scroll, double saved) {
        if (saved <= 1)
            return true;
        if (scroll->positions().size() != 1 || !scroll->firstPosition())
            return false;
        return saved <= scroll->firstPosition()->maxScrollExtent() + 1;
    };
    return ready(m_verticalScroll, viewport.verticalOffset) && ready(m_horizontalScroll, viewport.horizontalOffset);
}

bool OrvaneScrivEditorWidget::scrollPixelsMatch(const IdeEditorViewport& viewport) const
{
    const auto live = [](const ScrivelScrollController* scroll) -> std::optional<double> {
        if (const ScrivelScrollPosition* position = scroll->firstPosition())
            return position->pixels();
        return std::nullopt;
    };
    // The live offset of a direction without a view is passed as null, and the viewport type
    // decides what that means for the match.
    return viewport.matchesLiveOffsets(live(m_verticalScroll), live(m_horizontalScroll));
}

void OrvaneScrivEditorWidget::ensureReapplySavedScroll(const IdeEditorViewport& viewport)
{
    // The generation stands for the current file and restore; leaving the file or moving the view
    // makes it stale, and the loop then ends at its next step.
    const quint64 generation = m_viewportGeneration.current();
    if (m_reapplyGeneration == generation)
        return; // one loop per generation
    m_reapplyGeneration = generation;
    AppClock::instance().singleShot(std::chrono::milliseconds(16), this,
                                    [this, viewport, generation] { reapplyStep(viewport, generation, 0, 0); });
}

// Sets the stored offsets again every 16 ms, because layout after the first jump can still shift
// the view. It ends after two matches in a row and a third check: step 0 makes stable 1, step 1
// makes it 2, step 2 stops. A released hold or 24 steps end it too.
void OrvaneScrivEditorWidget::reapplyStep(IdeEditorViewport viewport, quint64 generation, int step, int stable)
{
    if (!m_viewportGeneration.isCurrent(generation))
        return;
    const bool done = scrollExtentReadyFor(viewport) && scrollPixelsMatch(viewport) && stable > 1;
    if (!m_autoScrollHeld || done || step >= restoreAttempts)
        return;
    applySavedScroll(viewport);
    // One miss sets the count back to 0, so only an unbroken run of matches counts as settled.
    stable = scrollExtentReadyFor(viewport) && scrollPixelsMatch(viewport) ? stable + 1 : 0;
    AppClock::instance().singleShot(std::chrono::milliseconds(16), this, [this, viewport, generation, step, stable] {
        reapplyStep(viewport, generation, step + 1, stable);
    });
}

// Compares the bound path in the session's own form with the path of the reveal. Before the first
// bind the path asked for is used.
bool OrvaneScrivEditorWidget::hasPendingRevealForThisFile() const
{
    const ControllerIdeSession* session = sessionIfCreated();
    if (!session || !session->pendingRevealPath() || !session->pendingRevealLine())
        return false;
    const QString bound = m_boundPath.value_or(m_path);
    return session->resolveEditorRelativePath(bound) == *session->pendingRevealPath();
}

// Carries out the session's reveal if it is for this file. False covers both no reveal and not
// possible yet; callers tell them apart with hasPendingRevealForThisFile.
bool OrvaneScrivEditorWidget::tryConsumePendingEditorReveal()
{
    ControllerIdeSession* session = sessionIfCreated();
    if (!session || !m_controller || m_fileMissing || !m_boundPath || !m_control || !hasPendingRevealForThisFile())
        return false;
    // A problem's place (the reveal carries its popup) puts the caret at the
    // problem's column; other reveals select the line.
    std::optional<qint64> column;
    if (const std::optional<PendingDiagnosticPopup>& popup = session->pendingDiagnosticPopup();
        popup && session->resolveEditorRelativePath(popup->path) == *session->pendingRevealPath()
        && session->pendingRevealColumn())
        column = *session->pendingRevealColumn();
    // Taken from the session only once the editor shows the line, so a
    // reveal before layout is tried again on the next frame.
    if (!revealLineInEditor(qint64(*session->pendingRevealLine()) - 1, column))
        return false;
    // Only now is the reveal used up, so another signal from the session does not scroll here
    // again.
    session->consumePendingReveal(*m_boundPath);
    return true;
}

// Scrolls to a line counted from 0 and sets the caret or selects the line. False means that the
// line is not on screen yet and that the caret was not touched, so the call can be repeated.
bool OrvaneScrivEditorWidget::revealLineInEditor(qint64 line, std::optional<qint64> column)
{
    if (!m_controller || !m_control || m_fileMissing)
        return false;
    // A hold left by a restore or a navigation is lifted first, as this scroll is wanted.
    m_controller->view().holdViewport(false);
    // The scroll extents are taken from the box when the view paints; a
    // file bound a moment ago would be measured, and scrolled, with the
    // previous file's extent.
    if (CustomViewport* viewport = m_control->viewport())
        viewport->layoutChildSequence();
    try {
        // A scroll without the flash is performed even while scrolling is
        // held, and unfolds a fold that hides the line first.
        m_controller->scrollToLine(line, false);
    } catch (const std::logic_error&) {
        return false; // not attached to its render box yet, or no such line
    }
    // Also covers a scroll that raised no error but did not arrive, for example because the text
    // below is not laid out yet.
    if (line < 0 || line >= m_controller->document().lineCount() || !viewportShowsRevealedLine(line))
        return false;
    // Held while the selection is set and announced, so the caret does not scroll the view again;
    // the release is queued at the end.
    m_controller->view().holdViewport(true);
    const ScalarOffset start = m_controller->document().getLineStartOffset(line);
    const QString text = m_controller->document().getLineText(line);
    if (column) {
        // The column counts UTF-16 units from 1; the caret takes the scalar
        // offset of that many units of the line (its end at most).
        const qsizetype units = std::clamp<qsizetype>(qsizetype(*column) - 1, 0, text.size());
        // In a line of x, an emoji of two units and y, column 4 gives 3 units, which are 2 scalar
        // values, and the caret stands before y.
        m_controller->setSelectionSilently(TextSelection::collapsed(start + ScalarOffsets::scalarLength(text.left(units))));
    } else {
        // Without a column the text of the line is selected, not its line break.
        m_controller->setSelectionSilently(TextSelection{start, start + ScalarOffsets::scalarLength(text)});
    }
    m_controller->notifyListeners();
    releaseNavigationViewportSuppress();
    return true;
}

bool OrvaneScrivEditorWidget::viewportShowsRevealedLine(qint64 line) const
{
    // A plausibility test: every line is taken as 12 to 28 px high.
    const ScrivelScrollPosition* best = nullptr;
    // More than one position can be attached; the one with the largest extent is taken as the
    // editor's own.
    for (const QPointer<ScrivelScrollPosition>& position : m_verticalScroll->positions()) {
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
    // The first line counts as shown while the view is within one line of the top.
    if (line == 0)
        return pixels <= 28;
    return pixels - viewport <= 28 * l && 12 * l <= pixels + 2 * viewport;
}

// Tries the session's reveal and queues itself again until it succeeds, the reveal is gone or the
// attempts are used up. A reveal that stays undone is left in the session.
void OrvaneScrivEditorWidget::schedulePendingEditorReveal(int attempt)
{
    if (tryConsumePendingEditorReveal()) {
        // A reveal wins over the stored place, so the waiting restore is called off and does not
        // scroll away from the line.
        m_viewportRestorePending = false;
        releaseAutoScrollHold();
        return;
    }
    if (hasPendingRevealForThisFile() && attempt < revealAttempts)
        runAfterCurrentWork(this, [this, attempt] { schedulePendingEditorReveal(attempt + 1); });
}

// Last step of a bind: a reveal asked for this file comes first, else the stored viewport is
// restored, with a retry every 16 ms.
void OrvaneScrivEditorWidget::scheduleRevealOrViewportRestore(int attempt)
{
    if (tryConsumePendingEditorReveal()) {
        m_viewportRestorePending = false;
        releaseAutoScrollHold();
        return;
    }
    // The reveal is still waiting for layout and has its own retries, started in bindNow; a
    // restore now would work against them.
    if (hasPendingRevealForThisFile())
        return;
    if (!m_viewportRestorePending)
        return;
    // After the last attempt the restore counts as done wherever it got to, so the scrolls that
    // follow are stored again.
    if (tryRestoreSavedViewport() || attempt >= restoreAttempts) {
        m_viewportRestorePending = false;
        // If the restore set the hold for its place, it stays until the user acts. Otherwise the
        // hold that update() took for the change of files ends here.
        if (!m_autoScrollHeld)
            m_controller->view().holdViewport(false);
        return;
    }
    AppClock::instance().singleShot(std::chrono::milliseconds(16), this,
                                    [this, attempt] { scheduleRevealOrViewportRestore(attempt + 1); });
}

// Does nothing unless a restored place is held, so it can be called on every key press and does
// not undo the hold of a running navigation.
void OrvaneScrivEditorWidget::releaseAutoScrollHold()
{
    if (!m_autoScrollHeld)
        return;
    m_autoScrollHeld = false;
    if (m_controller)
        m_controller->view().holdViewport(false);
}

// Gives up the restore but leaves the hold itself to releaseAutoScrollHold, so scrolling with the
// wheel does not let the view jump back to the caret.
void OrvaneScrivEditorWidget::onUserMovedViewport()
{
    m_viewportRestorePending = false;
    if (m_autoScrollHeld)
        m_viewportGeneration.invalidate(); // stops a running re-apply loop
}
