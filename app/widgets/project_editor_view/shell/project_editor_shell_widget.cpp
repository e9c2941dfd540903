/*
 * Arranges the explorer, the editor and the assistant in two nested splits and makes sure the open
 * project has a folder on disk. Changes in session, settings or project all lead to rebuild, which
 * refreshes the explorer, then either builds a new arrangement or only updates the split configs,
 * and finally schedules the disk work. That work runs as a coroutine after a frame and calls
 * rebuild again when an export starts and ends. The three zone widgets outlive the splits and
 * frames around them, so they must be taken out before an old arrangement is deleted.
 */
#include "widgets/project_editor_view/shell/project_editor_shell_widget.h"

#include "controller/ide_session_controller/controller_ide_session.h"
#include "controller/ide_settings_controller/controller_ide_settings.h"
#include "controller/project_controller/controller_project.h"
#include "model/ide/ide_session_split_layout.h"
#include "services/scrivel/frame_scheduler.h"
#include "infra/crash/guarded_scope.h"
#include "services/project/project_disk_sync_helper.h"
#include "services/project/project_workspace_helper.h"
#include "widgets/project_editor_view/ai_assistant/ai_assistant_panel_widget.h"
#include "widgets/project_editor_view/editor/development_editor_widget.h"
#include "widgets/project_editor_view/editor_controllers/editor_controllers.h"
#include "widgets/project_editor_view/explorer/project_explorer_widget.h"
#include "widgets/project_editor_view/ide_panel_shell.h"
#include "widgets/project_editor_view/shell/ide_two_pane_split.h"
#include "infra/logging/log_categories.h"

#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QShortcut>

using Role = IdeSessionSplitRole;

// m_session is bound through m_deps and not through the parameter, which has been moved from by
// then; m_deps must therefore be initialised first.
ProjectEditorShellWidget::ProjectEditorShellWidget(IdeSessionSplitLayout& sessionLayout, Dependencies dependencies,
                                                   QWidget* parent)
    : QWidget(parent)
    , m_layout(sessionLayout)
    , m_deps(std::move(dependencies))
    , m_session(m_deps.controllers->ideSession())
{
    // The editor zone is made once and keeps its state through every
    // rearrangement.
    m_editor = new DevelopmentEditorWidget(m_deps.editor);
    m_editor->setObjectName(QStringLiteral("workspace_editor_pane"));
    m_assistant = new AiAssistantPanelWidget(m_deps.controllers, m_deps.fileDiffs);
    // Ctrl+I reaches the composer also while the assistant is folded away
    // (the panel's own binding serves it while shown).
    m_openAssistantKey = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_I), this);
    m_openAssistantKey->setContext(Qt::WindowShortcut);
    connect(m_openAssistantKey, &QShortcut::activated, this, [this] {
        // The action is a toggle, so without this check the key could fold away an assistant that
        // is already open.
        if (!m_session.aiPanelCollapsed())
            return;
        m_session.toggleAiPanelCollapsed();
        QPointer<AiAssistantPanelWidget> panel = m_assistant;
        // Focus is set after a frame, when the unfolded panel has had a chance to be laid out. The
        // guarded pointer covers a panel deleted in the meantime.
        FrameScheduler::instance().addPostFrameCallback([panel] {
            if (panel)
                panel->focusComposerIfChatOpen();
        });
    });

    // Every signal takes the same full path, so rebuild has to cope with being called often and
    // with nothing changed.
    const auto resync = [this] { rebuild(); };
    connect(&m_session, &ControllerIdeSession::changed, this, resync);
    connect(&m_deps.controllers->ideSettings(), &ControllerIdeSettings::changed, this, resync);
    connect(&m_deps.controllers->project(), &ControllerProject::changed, this, resync);
    rebuild();
}

ProjectEditorShellWidget::~ProjectEditorShellWidget() = default;

IdeTwoPaneSplit* ProjectEditorShellWidget::outerSplit() const
{
    return m_outer;
}

IdeTwoPaneSplit* ProjectEditorShellWidget::innerSplit() const
{
    return m_inner;
}

ProjectExplorerWidget* ProjectEditorShellWidget::explorer() const
{
    return m_explorer;
}

DevelopmentEditorWidget* ProjectEditorShellWidget::editor() const
{
    return m_editor;
}

// An empty id means that no project is selected; the name and type still get usable defaults in
// that case.
ProjectEditorShellWidget::ProjectValues ProjectEditorShellWidget::projectValues() const
{
    ProjectValues values;
    values.project = m_deps.project->selectedProject();
    values.id = values.project ? values.project->uid : QString();
    values.name = values.project && !values.project->name.isEmpty() ? values.project->name : QStringLiteral("project");
    values.typeId =
        values.project && !values.project->typeId.isEmpty() ? values.project->typeId : QStringLiteral("flutter_app");
    return values;
}

QWidget* ProjectEditorShellWidget::assistant() const
{
    return m_assistant;
}

void ProjectEditorShellWidget::rebuild()
{
    if (m_openAssistantKey)
        m_openAssistantKey->setEnabled(m_session.aiPanelCollapsed());
    auto& settings = m_deps.controllers->ideSettings();
    const IdeWorkspaceLayoutMode mode = IdeWorkspaceLayoutHelper::modeFor(settings.layoutOrder());
    const bool explorerOnLeft = settings.explorerOnLeft();
    // Must come before buildArrangement, which puts the current m_explorer into a frame.
    syncExplorer();
    // Widgets are moved between parents only when the layout mode or the explorer's side changes.
    // Folding a panel just updates the configs.
    if (!m_hasArrangement || mode != m_mode || explorerOnLeft != m_explorerOnLeft) {
        m_mode = mode;
        m_explorerOnLeft = explorerOnLeft;
        buildArrangement();
    } else {
        applyConfigs();
    }
    scheduleBootstrap();
}

// The explorer's identity is its folder plus the export generation: folder /work/app with no
// export yet gives "explorer-/work/app-null". While the key stays the same the widget is kept, and
// its files are set again only when the exporting state flips.
void ProjectEditorShellWidget::syncExplorer()
{
    const QString folder = m_session.lastExportPath().value_or(QStringLiteral("null"));
    const QString key = QStringLiteral("explorer-") + folder + u'-' + m_explorerGeneration.value_or(QStringLiteral("null"));
    if (m_explorer && key == m_explorerKey) {
        if (m_explorerShowsExporting != m_exporting)
            m_explorer->setFiles(m_deps.assistant->fileModels(), m_exporting);
        m_explorerShowsExporting = m_exporting;
        return;
    }
    // A new key starts the explorer from scratch: a new folder or a finished
    // export must not show the old tree's state.
    m_explorerKey = key;
    auto* explorer = new ProjectExplorerWidget(m_deps.controllers, m_deps.assistant->fileModels(), m_exporting);
    m_explorerShowsExporting = m_exporting;
    explorer->setObjectName(key);
    // A framed explorer is replaced through its frame, leaving the arrangement as it is. On the
    // first call there is neither frame nor old explorer, and the new one waits for
    // buildArrangement.
    if (m_explorerFrame) {
        m_explorerFrame->setChild(explorer);
    } else if (m_explorer) {
        m_explorer->deleteLater();
    }
    m_explorer = explorer;
}

// Frees the three zones first, because deleting the outer split also deletes everything still
// parented below it.
void ProjectEditorShellWidget::releaseArrangement()
{
    for (IdePanelShell* frame : {m_explorerFrame.data(), m_assistantFrame.data()}) {
        if (frame)
            frame->takeChild();
    }
    if (m_editor) {
        m_editor->hide();
        m_editor->setParent(nullptr);
    }
    if (m_outer) {
        // deleteLater only acts once control is back in the event loop, so the old split is hidden
        // at once. For the same reason the pointers are cleared by hand: they would otherwise
        // still refer to the old widgets while the new ones are built.
        m_outer->hide();
        m_outer->deleteLater();
    }
    m_outer.clear();
    m_inner.clear();
    m_explorerFrame.clear();
    m_assistantFrame.clear();
}

// Splits are created with empty configs, and applyConfigs fills them in once both exist. The inner
// split and the frames start without a parent and get one from the split they are passed to.
void ProjectEditorShellWidget::buildArrangement()
{
    releaseArrangement();
    m_arrangement = IdeWorkspaceLayoutHelper::arrangementFor(m_mode, m_explorerOnLeft);
    const IdeWorkspaceArrangement& a = m_arrangement;
    const int margin = int(IdeSplitConstants::panelMargin);
    if (!a.hasSidePair()) {
        m_explorerFrame = new IdePanelShell(m_explorer, {}, true);
        m_inner = new IdeTwoPaneSplit(m_explorerFrame, m_editor, m_layout, {});
        // A reversed outer split puts the assistant on the left, so its margin moves to the left
        // as well, keeping it on the outer side.
        const QMargins aiMargin = a.outerReversed ? QMargins(margin, 0, 0, 0) : QMargins(0, 0, margin, 0);
        m_assistantFrame = new IdePanelShell(m_assistant, aiMargin, true);
        m_outer = new IdeTwoPaneSplit(m_inner, m_assistantFrame, m_layout, {}, this);
    } else {
        // Here the explorer and the assistant share the inner split and the editor has the other
        // side of the outer one. Frames are made by position first and then assigned to
        // m_explorerFrame and m_assistantFrame by content.
        const bool explorerLeads = a.innerRole == Role::explorerAi;
        QWidget* leadingZone = explorerLeads ? static_cast<QWidget*>(m_explorer) : m_assistant.data();
        QWidget* trailingZone = explorerLeads ? m_assistant.data() : static_cast<QWidget*>(m_explorer);
        auto* leadingFrame = new IdePanelShell(leadingZone, explorerLeads ? QMargins() : QMargins(margin, 0, 0, 0), true);
        auto* trailingFrame = new IdePanelShell(trailingZone, QMargins(0, 0, margin, 0), true);
        m_explorerFrame = explorerLeads ? leadingFrame : trailingFrame;
        m_assistantFrame = explorerLeads ? trailingFrame : leadingFrame;
        m_inner = new IdeTwoPaneSplit(leadingFrame, trailingFrame, m_layout, {});
        if (a.outerRole == Role::editorTrailing)
            m_outer = new IdeTwoPaneSplit(m_inner, m_editor, m_layout, {}, this);
        else
            m_outer = new IdeTwoPaneSplit(m_editor, m_inner, m_layout, {}, this);
    }
    m_hasArrangement = true;
    applyConfigs();
    m_outer->setGeometry(rect().adjusted(insetLeft, insetTop, 0, -insetBottom));
    m_outer->show();
    // The outer split goes first because its layout sets the width that the inner one divides.
    m_outer->relayout();
    m_inner->relayout();
}

// Translates the session's collapsed flags into the leading and trailing terms of the present
// arrangement. The two callbacks save a panel's width in the session as it collapses, and the
// restore widths are read back from there.
void ProjectEditorShellWidget::applyConfigs()
{
    if (!m_outer || !m_inner)
        return;
    const IdeWorkspaceArrangement& a = m_arrangement;
    const bool explorerCollapsed = m_session.explorerPanelCollapsed();
    const bool aiCollapsed = m_session.aiPanelCollapsed();
    const auto storeExplorer = [this](double width) { m_session.storePreCollapseExplorerWidth(width); };
    const auto storeAi = [this](double width) { m_session.storePreCollapseAiPanelWidth(width); };

    IdeTwoPaneSplitConfig outer;
    outer.role = a.outerRole;
    outer.defaultLeadingFraction = a.outerFraction;
    outer.resizePolicy = a.outerPolicy;
    outer.reversed = a.outerReversed;
    outer.explorerCollapsed = explorerCollapsed;
    outer.aiPanelCollapsed = aiCollapsed;

    IdeTwoPaneSplitConfig inner;
    inner.role = a.innerRole;
    inner.defaultLeadingFraction = a.innerFraction;
    inner.resizePolicy = IdeSplitResizePolicy::symmetric;

    if (!a.hasSidePair()) {
        // The assistant is the trailing side of the outer split and the explorer the leading side
        // of the inner one, so each folds independently in its own split.
        outer.trailingCollapsed = aiCollapsed;
        outer.trailingRestoreWidth = m_session.preCollapseAiPanelWidth();
        outer.onTrailingCollapse = storeAi;
        inner.leadingCollapsed = explorerCollapsed;
        inner.leadingRestoreWidth = m_session.preCollapseExplorerWidth();
        inner.onLeadingCollapse = storeExplorer;
        inner.reversed = a.innerReversed;
        inner.explorerCollapsed = explorerCollapsed;
        inner.aiPanelCollapsed = aiCollapsed;
    } else {
        // The outer split gives up the shared side only when both panels are folded. With just the
        // explorer folded, only the inner split collapses a side, and the assistant stays visible
        // in the pair's area.
        const bool bothCollapsed = explorerCollapsed && aiCollapsed;
        if (a.outerRole == Role::editorTrailing)
            outer.leadingCollapsed = bothCollapsed;
        else
            outer.trailingCollapsed = bothCollapsed;
        const bool explorerLeads = a.innerRole == Role::explorerAi;
        inner.leadingCollapsed = explorerLeads ? explorerCollapsed : aiCollapsed;
        inner.trailingCollapsed = explorerLeads ? aiCollapsed : explorerCollapsed;
        inner.leadingRestoreWidth = explorerLeads ? m_session.preCollapseExplorerWidth() : m_session.preCollapseAiPanelWidth();
        inner.trailingRestoreWidth = explorerLeads ? m_session.preCollapseAiPanelWidth() : m_session.preCollapseExplorerWidth();
        // The two lambdas have different types, so one is wrapped in std::function to give the
        // conditional expression a common type.
        inner.onLeadingCollapse = explorerLeads ? std::function<void(double)>(storeExplorer) : storeAi;
        inner.onTrailingCollapse = explorerLeads ? std::function<void(double)>(storeAi) : storeExplorer;
    }
    m_outer->setConfig(outer);
    m_inner->setConfig(inner);
    // setConfig lays out only on a collapse or reversal, so changed fractions or policies need
    // these calls.
    m_outer->relayout();
    m_inner->relayout();
}

void ProjectEditorShellWidget::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Resizing the outer split is enough: its own resize event lays out its panes, which in turn
    // resizes the inner split.
    if (m_outer)
        m_outer->setGeometry(rect().adjusted(insetLeft, insetTop, 0, -insetBottom));
}

// Follows the arrangement's order; a zone that is neither explorer nor editor is taken to be the
// assistant.
QList<QWidget*> ProjectEditorShellWidget::zonesInDrawingOrder() const
{
    QList<QWidget*> zones;
    for (IdeLayoutZoneId zone : m_arrangement.drawingOrder()) {
        if (zone == IdeLayoutZoneId::explorer)
            zones << m_explorer.data();
        else if (zone == IdeLayoutZoneId::editor)
            zones << m_editor.data();
        else
            zones << m_assistant.data();
    }
    return zones;
}

// --- per-project disk bootstrap ---------------------------------------------------------

void ProjectEditorShellWidget::scheduleBootstrap()
{
    const ProjectValues values = projectValues();
    // Both marks belong to one project. Going from A to B and back to A clears them each time, so
    // A is checked again.
    if (values.id != m_lastProjectId) {
        m_lastProjectId = values.id;
        m_diskReadyProjectId.reset();
        m_bootstrappedProjectId.reset();
    }
    // Without a project (cleared while the screen stays shown) there is
    // nothing to put on disk.
    if (values.id.isEmpty() || m_deps.assistant->isLoadingFiles())
        return;
    if (m_bootstrappedProjectId == values.id)
        return;
    // The project is read again inside the callback, since it may have changed or been closed
    // before the frame ended.
    queuePostFrame([this] {
        const ProjectValues now = projectValues();
        if (now.id.isEmpty() || m_bootstrappedProjectId == now.id || m_deps.assistant->isLoadingFiles())
            return;
        // The lambda captures nothing and receives its data as parameters, which are copied into
        // the coroutine frame. Captures would live in the temporary lambda object and be gone
        // after the first suspension.
        GuardedScope::start([](QPointer<ProjectEditorShellWidget> self, ProjectValues project,
                               QList<FileModel> files) -> QCoro::Task<void> {
            auto ensuring = self->ensureProjectOnDisk(files, project.id, project.name, project.typeId);
            co_await ensuring;
            // An exception from the awaited call skips this mark.
            if (self)
                self->m_bootstrappedProjectId = project.id;
        }(QPointer<ProjectEditorShellWidget>(this), now, m_deps.assistant->fileModels()));
    });
}

// While one callback is waiting, further ones are dropped. That loses nothing for the bootstrap,
// as its callback looks up the current project when it runs.
void ProjectEditorShellWidget::queuePostFrame(std::function<void()> callback)
{
    if (m_postFrameQueued)
        return;
    m_postFrameQueued = true;
    const QPointer<ProjectEditorShellWidget> self(this);
    FrameScheduler::instance().addPostFrameCallback([this, self, callback = std::move(callback)] {
        if (!self)
            return;
        // Reset before the call so that the callback can itself queue the next one.
        m_postFrameQueued = false;
        callback();
    });
}

// Tries the linked folder, then the session's folder, and exports the files only if neither can be
// used. Parameters are taken by value so that they survive the suspensions.
QCoro::Task<void> ProjectEditorShellWidget::ensureProjectOnDisk(QList<FileModel> files, QString projectId,
                                                                QString name, QString typeId)
{
    // The rebuild calls during an export schedule the bootstrap again; this check stops them from
    // starting a second export.
    if (m_exporting || projectId.trimmed().isEmpty())
        co_return;
    const QPointer<ProjectEditorShellWidget> self(this);
    const std::optional<ProjectModel> project = m_deps.project->selectedProject();
    auto resolving = m_deps.project->resolveLinkedDiskPath(project);
    std::optional<QString> linked = co_await resolving;
    // The widget may be destroyed while the coroutine is suspended, so `self` is tested after each
    // co_await before any member is touched.
    if (!self)
        co_return;
    // A link to a folder that does not match this project's files is dropped, and the search goes
    // on as if there were none.
    if (linked && !ProjectWorkspaceHelper::diskPathMatchesProjectSources(*linked, files, name)) {
        qCDebug(lcProject).noquote() << "ProjectEditorShell: ignoring linked disk path that does not contain this project: "
                                  + *linked;
        linked.reset();
    }
    if (linked) {
        m_session.enableDiskSourceOfTruth(*linked);
        m_diskReadyProjectId = projectId;
        co_return;
    }
    const std::optional<QString> sessionFolder = m_session.lastExportPath();
    if (sessionFolder) {
        if (const auto root = ProjectDiskSyncHelper::resolveSupportedProjectRoot(*sessionFolder)) {
            m_session.enableDiskSourceOfTruth(*root);
            m_diskReadyProjectId = projectId;
            co_return;
        }
    }
    // Reached when the session folder is not recognised as a project root. If this project was
    // already marked ready and the folder still exists, it is not exported again; a folder that
    // has been deleted falls through to a new export.
    if (m_diskReadyProjectId == projectId && sessionFolder && QDir(*sessionFolder).exists())
        co_return;
    // With no files there is nothing to export, and the project counts as ready.
    if (files.isEmpty()) {
        m_diskReadyProjectId = projectId;
        co_return;
    }

    // Set before rebuild so that the explorer shows the exporting state. Every way out that still
    // has the widget must reset it, or the check at the top would turn away all later calls.
    m_exporting = true;
    rebuild();
    try {
        auto exporting = m_deps.project->ensureProjectExport(files, projectId, name, typeId);
        const std::optional<QString> folder = co_await exporting;
        if (!self)
            co_return;
        // No folder came back: the exporting state ends, but the project is not marked as ready.
        if (!folder) {
            m_exporting = false;
            rebuild();
            co_return;
        }
        m_session.setLastExportPath(*folder);
        // The project can be closed while the export runs; then there is nothing to attach the
        // folder to.
        if (!m_deps.project->selectedProject()) {
            m_exporting = false;
            rebuild();
            co_return;
        }
        auto attaching = m_deps.project->attachExportedFolder(*folder, typeId);
        co_await attaching;
        if (!self)
            co_return;
        m_diskReadyProjectId = projectId;
        // A new generation changes the explorer's key even when the folder is the same, so the
        // rebuild below creates a fresh explorer. Milliseconds keep two exports within one second
        // apart.
        m_explorerGeneration = QDateTime::currentDateTime().toString(Qt::ISODateWithMs);
        m_exporting = false;
        rebuild();
    } catch (...) {
        // The flag is reset only if the widget still exists; the exception is passed on to the
        // caller in either case.
        if (self) {
            m_exporting = false;
            rebuild();
        }
        throw;
    }
}

