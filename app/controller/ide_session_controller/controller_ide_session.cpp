#include "controller/ide_session_controller/controller_ide_session.h"

#include "controller/ai_assistant_controller/ai_assistant_streaming.h"
#include "controller/ai_assistant_controller/controller_ai_assistant.h"
#include "controller/app_controllers/app_controllers.h"
#include "controller/debug_controller/controller_debug.h"
#include "controller/preview_performance_controller/controller_preview_performance.h"
#include "controller/project_controller/controller_project.h"
#include "controller/project_git_controller/controller_project_git.h"
#include "controller/project_sync_controller/controller_project_sync.h"
#include "services/ai/chat_mermaid_preview_helper.h"
#include "infra/clock/app_clock.h"
#include "infra/crash/guarded_scope.h"
#include "services/ide/ide_editor_undo_stack_helper.h"
#include "services/ide/ide_editor_viewport_helper.h"
#include "services/project/ide_external_editor_path_helper.h"
#include "infra/list_reorder/list_reorder_helper.h"
#include "services/preview/preview_performance_tab_helper.h"
#include "services/project/project_disk_read_cache.h"
#include "services/project/project_disk_sync_helper.h"
#include "services/project/project_workspace_helper.h"

#include <QFileInfo>

#include <algorithm>

QString toText(IdeSessionMode)
{
    return QStringLiteral("IdeSessionMode.development");
}

QString toText(EditorTab)
{
    return QStringLiteral("EditorTab.code");
}

QString toText(CodebaseIndexPhase phase)
{
    switch (phase) {
    case CodebaseIndexPhase::idle:
        return QStringLiteral("CodebaseIndexPhase.idle");
    case CodebaseIndexPhase::indexing:
        return QStringLiteral("CodebaseIndexPhase.indexing");
    case CodebaseIndexPhase::ready:
        return QStringLiteral("CodebaseIndexPhase.ready");
    case CodebaseIndexPhase::error:
        return QStringLiteral("CodebaseIndexPhase.error");
    }
    return {};
}

ControllerIdeSession::Dependencies ControllerIdeSession::defaultDependencies()
{
    Dependencies d;
    d.openProjectId = [] {
        const auto& project = appContainer().read(projectController).selectedProject();
        return project ? project->uid.trimmed() : QString();
    };
    d.resolveProjectRelativePath = [](const QString& path, const QStringList& knownPaths, const QString& root) {
        return ProjectWorkspaceHelper::resolveProjectRelativePath(path, knownPaths, root);
    };
    d.cachedDiskPaths = [](int revision, const QString& root) {
        return ProjectDiskReadCache::cachedDiskPaths(revision, root);
    };
    d.invalidateDiskReadCache = [](const QString& root) { ProjectDiskReadCache::invalidate(root); };
    d.projectFileExists = [](const QString& root, const QString& relativePath) {
        return ProjectWorkspaceHelper::projectRelativeFileExists(root, relativePath);
    };
    d.externalFileExists = [](const QString& absolutePath) { return QFileInfo(absolutePath).isFile(); };
    d.isDebugSessionActive = [] { return appContainer().read(debugController).isSessionActive(); };
    d.stopDebugSession = [] { appContainer().read(debugController).stopSession(); };
    d.resetPreviewPerformance = [] { appContainer().read(previewPerformanceController).reset(); };
    d.noteLocalPathChanged = [](const QString& path, const QString& projectId, bool assumePendingChanges) {
        appContainer().read(projectSyncController).noteLocalPathChanged(path, projectId, assumePendingChanges);
    };
    d.clearLocalPathChanged = [](const QString& path, const QString& projectId, bool restoredToCloudBaseline) {
        appContainer().read(projectSyncController).clearLocalPathChanged(path, projectId, restoredToCloudBaseline);
    };
    d.isApplyingGitWrite = [] { return appContainer().read(projectGitController).isApplyingGitWrite(); };
    d.gitNoteLocalEdits = [] { appContainer().read(projectGitController).noteLocalEdits(); };
    d.gitExpectDirtyCatchUp = [] { appContainer().read(projectGitController).expectGitDirtyCatchUp(); };
    d.gitScheduleRefresh = [] { appContainer().read(projectGitController).scheduleRefresh(); };
    d.gitNoteRestoredClean = [](const QString& path) {
        appContainer().read(projectGitController).noteRestoredClean(path);
    };
    d.noteDiskEditDuringActiveTurn = [](const QString& path) {
        appContainer().read(aiAssistantController).noteDiskEditDuringActiveTurn(path);
    };
    d.updateAssistantFileContent = [](const QString& content, const QString& path) {
        AiAssistantStreaming::updateFileContentLocal(content, path, false, false);
    };
    d.readProjectFile = [](const QString& root, const QString& relativePath) {
        return ProjectWorkspaceHelper::readFileSync(root, relativePath);
    };
    return d;
}

ControllerIdeSession::ControllerIdeSession() : ControllerIdeSession(defaultDependencies()) {}

ControllerIdeSession::ControllerIdeSession(Dependencies dependencies) : m_deps(std::move(dependencies))
{
    m_expandedFolderPaths = {QLatin1String(projectRootFolderKey), QStringLiteral("lib")};
    publishOpenFilePaths(false);
    publishExpandedFolderPaths();
    publishDirtyPaths();
}

ControllerIdeSession::~ControllerIdeSession()
{
    // What dispose() did not get to: the tabs are stored, timers stop. Unsaved
    // edits can only be written by awaiting dispose() before destruction.
    persistOpenEditorFiles();
    stopDiskWatch();
    *m_alive = false;
}

QString ControllerIdeSession::normalize(const QString& path) const
{
    return ProjectDiskSyncHelper::normalizePath(path);
}

// --- publishing -----------------------------------------------------------------

void ControllerIdeSession::publishOpenFilePaths(bool persist)
{
    // A deep copy: views compare the published list by identity.
    m_publishedOpenFilePaths = QStringList(m_openFilePaths.cbegin(), m_openFilePaths.cend());
    if (persist)
        schedulePersistOpenEditorFiles();
}

void ControllerIdeSession::publishDirtyPaths()
{
    m_publishedDirtyPaths = QStringList(m_dirtyPaths.cbegin(), m_dirtyPaths.cend());
}

void ControllerIdeSession::publishExpandedFolderPaths()
{
    m_publishedExpandedFolderPaths = QStringList(m_expandedFolderPaths.cbegin(), m_expandedFolderPaths.cend());
}

// --- tabs, selection and paths -------------------------------------------------------

QString ControllerIdeSession::resolveEditorRelativePath(const QString& path) const
{
    const QString normalized = normalize(path);
    if (IdeExternalEditorPathHelper::isExternalEditorPath(normalized))
        return normalized;
    const QString root = m_lastExportPath ? normalize(*m_lastExportPath) : QString();
    if (root.isEmpty() || !m_deps.resolveProjectRelativePath)
        return normalized;
    const QStringList known = m_deps.cachedDiskPaths ? m_deps.cachedDiskPaths(m_diskRevision, root) : QStringList();
    return m_deps.resolveProjectRelativePath(normalized, known, root).value_or(normalized);
}

bool ControllerIdeSession::openTabResolvesTo(const QString& target) const
{
    return std::any_of(m_openFilePaths.cbegin(), m_openFilePaths.cend(),
                       [&](const QString& open) { return resolveEditorRelativePath(open) == target; });
}

void ControllerIdeSession::startFlushWithoutWaiting(const QString& path)
{
    // As flushPendingDiskSaveForPath, with a failure kept on the path
    // instead of reaching a waiter.
    const QString key = normalize(path);
    cancelSaveTimer(key);
    auto flush = runTimedDiskSave(key);
    GuardedScope::start(std::move(flush));
}

void ControllerIdeSession::openFileInEditor(const QString& path)
{
    const QString target = resolveEditorRelativePath(path);
    canonicalizeOpenFilePaths(target);
    const bool selectionChanges = m_selectedFilePath != target;
    const bool needsAdding = !m_openFilePaths.contains(target) && !openTabResolvesTo(target);
    if (selectionChanges || needsAdding) {
        if (selectionChanges && m_selectedFilePath)
            startFlushWithoutWaiting(*m_selectedFilePath);
        m_selectedFilePath = target;
        if (needsAdding) {
            m_openFilePaths.append(target);
            publishOpenFilePaths();
        }
        expandAncestorsForPath(target);
        schedulePersistOpenEditorFiles();
        notifyListeners();
        return;
    }
    // Already open and selected: the editor still has to jump to a pending
    // reveal or show a pending popup.
    if (m_pendingRevealLine || m_pendingDiagnosticPopup)
        notifyListeners();
}

void ControllerIdeSession::selectOpenFile(const QString& path)
{
    const QString target = resolveEditorRelativePath(path);
    if (m_selectedFilePath == target)
        return;
    if (!m_openFilePaths.contains(target) && !openTabResolvesTo(target)) {
        openFileInEditor(path);
        return;
    }
    if (m_selectedFilePath)
        startFlushWithoutWaiting(*m_selectedFilePath);
    m_selectedFilePath = target;
    schedulePersistOpenEditorFiles();
    notifyListeners();
}

void ControllerIdeSession::selectLastTabIf(const QString& removed)
{
    if (m_selectedFilePath != removed)
        return;
    // The last tab in display order, not the closed tab's neighbour.
    m_selectedFilePath = m_openFilePaths.isEmpty() ? std::nullopt : std::optional<QString>(m_openFilePaths.last());
}

void ControllerIdeSession::closeFile(const QString& path)
{
    const QString target = resolveEditorRelativePath(path);
    if (PreviewPerformanceTabHelper::isPerformancePath(target)) {
        if (m_deps.isDebugSessionActive && m_deps.isDebugSessionActive()) {
            // The tab shows the running session; closing it only stops the session.
            if (m_deps.stopDebugSession)
                m_deps.stopDebugSession();
            return;
        }
        if (m_deps.resetPreviewPerformance)
            m_deps.resetPreviewPerformance();
        closePreviewPerformanceTab();
        return;
    }
    cancelSaveTimer(target);
    const std::optional<QString> content = m_editedContents.value(target);
    const std::optional<DiskSaveOperation> save = m_pendingDiskSaves.take(target);
    const bool writing = content && save && *save;
    if (writing) {
        // The unsaved text and the dirty mark stay until the write succeeded,
        // so a failed write can bring the tab back with its text.
        auto flush = closeFileFlush(target, *content, *save);
        GuardedScope::start(std::move(flush));
    }
    dropTab(target, writing);
}

void ControllerIdeSession::closeDeletedPath(const QString& path)
{
    dropTab(normalize(path), false);
}

void ControllerIdeSession::dropTab(const QString& target, bool keepUnsavedText)
{
    m_openFilePaths.removeOne(target);
    publishOpenFilePaths();
    if (!keepUnsavedText) {
        m_editedContents.remove(target);
        unmarkPathDirty(target);
    }
    m_chatMermaidPreviewSources.remove(target);
    IdeEditorUndoStackHelper::discardPath(target);
    IdeEditorViewportHelper::discardPath(target);
    selectLastTabIf(target);
    notifyListeners();
}

void ControllerIdeSession::reorderOpenFileTabs(int from, int to)
{
    if (!ListReorderHelper::reorderInPlace(m_openFilePaths, from, to))
        return;
    publishOpenFilePaths();
    notifyListeners();
}

namespace {

// Moves every value whose key resolves elsewhere onto the resolved key; a
// value already under that key wins.
template <class V, class Resolve>
void rekeyResolved(IdeSessionPathMap<V>& map, const Resolve& resolve)
{
    const QStringList keys = map.keys();
    for (const QString& key : keys) {
        const QString resolved = resolve(key);
        if (resolved == key)
            continue;
        std::optional<V> value = map.take(key);
        if (!map.contains(resolved))
            map.insert(resolved, std::move(*value));
    }
}

} // namespace

void ControllerIdeSession::canonicalizeOpenFilePaths(const std::optional<QString>& preferPath)
{
    if (m_openFilePaths.isEmpty() && !preferPath)
        return;
    const auto resolve = [this](const QString& path) { return resolveEditorRelativePath(path); };
    QStringList canonical;
    for (const QString& open : std::as_const(m_openFilePaths)) {
        const QString resolved = resolve(open);
        if (!resolved.isEmpty() && !canonical.contains(resolved))
            canonical.append(resolved);
    }
    if (preferPath) {
        const QString preferred = resolve(*preferPath);
        if (!preferred.isEmpty() && !canonical.contains(preferred))
            canonical.append(preferred);
    }
    const bool listChanged = canonical != m_openFilePaths;

    rekeyResolved(m_editedContents, resolve);
    rekeyResolved(m_aiDiffBaselines, resolve);
    rekeyResolved(m_syncedCleanContents, resolve);
    IdeEditorUndoStackHelper::remapPaths(resolve);
    IdeEditorViewportHelper::remapPaths(resolve);

    QStringList dirty;
    for (const QString& path : std::as_const(m_dirtyPaths)) {
        const QString resolved = resolve(path);
        if (!dirty.contains(resolved))
            dirty.append(resolved);
    }
    const bool dirtyChanged = dirty != m_dirtyPaths;
    m_dirtyPaths = dirty;

    // A moved save loses its timer: it runs with the next flush.
    const QStringList saveKeys = m_pendingDiskSaves.keys();
    for (const QString& key : saveKeys) {
        const QString resolved = resolve(key);
        if (resolved == key)
            continue;
        DiskSaveOperation save = *m_pendingDiskSaves.take(key);
        cancelSaveTimer(key);
        if (!m_pendingDiskSaves.contains(resolved))
            m_pendingDiskSaves.insert(resolved, std::move(save));
    }

    bool selectionChanged = false;
    if (m_selectedFilePath) {
        const QString resolved = resolve(*m_selectedFilePath);
        if (resolved != *m_selectedFilePath) {
            m_selectedFilePath = resolved;
            selectionChanged = true;
        }
    }
    if (!selectionChanged && !listChanged) {
        if (dirtyChanged)
            publishDirtyPaths();
        return;
    }
    m_openFilePaths = canonical;
    publishOpenFilePaths();
    publishDirtyPaths();
}

void ControllerIdeSession::remapTrackedPathsWithPrefix(const QString& oldPrefix, const QString& newPrefix)
{
    const QString from = normalize(oldPrefix);
    const QString to = normalize(newPrefix);
    const auto remap = [&](const QString& path) {
        const QString normalized = normalize(path);
        if (normalized == from)
            return to;
        if (normalized.startsWith(from + QLatin1Char('/')))
            return to + normalized.mid(from.size());
        return normalized;
    };
    for (QString& open : m_openFilePaths)
        open = remap(open);
    ListReorderHelper::dedupePreservingOrderInPlace(m_openFilePaths);
    if (m_selectedFilePath)
        m_selectedFilePath = remap(*m_selectedFilePath);

    // A moved edit overwrites one already under the new key.
    IdeSessionPathMap<QString> edited;
    for (const QString& key : m_editedContents.keys())
        edited.insert(remap(key), *m_editedContents.value(key));
    m_editedContents = edited;

    const auto remapList = [&](QStringList& list) {
        for (QString& entry : list)
            entry = remap(entry);
        ListReorderHelper::dedupePreservingOrderInPlace(list);
    };
    remapList(m_dirtyPaths);
    remapList(m_expandedFolderPaths);
    const auto remapKeys = [&](IdeSessionPathMap<QString>& map) {
        IdeSessionPathMap<QString> moved;
        for (const QString& key : map.keys())
            moved.insert(remap(key), *map.value(key));
        map = moved;
    };
    remapKeys(m_aiDiffBaselines);
    remapKeys(m_syncedCleanContents);

    publishOpenFilePaths();
    publishExpandedFolderPaths();
    publishDirtyPaths();
    IdeEditorUndoStackHelper::remapPaths(remap);
    IdeEditorViewportHelper::remapPaths(remap);
    notifyListeners();
}

std::optional<QString> ControllerIdeSession::diskSaveErrorForPath(const QString& path) const
{
    return m_diskSaveErrors.value(normalize(path));
}

// --- pending reveal and diagnostic popup ---------------------------------------

void ControllerIdeSession::openFileAtLine(const QString& path, int line, int column,
                                          const std::optional<PendingDiagnosticPopup>& diagnosticPopup)
{
    const QString target = resolveEditorRelativePath(path);
    m_pendingRevealPath = target;
    m_pendingRevealLine = std::clamp(line, 1, maxRevealPosition);
    m_pendingRevealColumn = std::clamp(column, 1, maxRevealPosition);
    if (diagnosticPopup) {
        PendingDiagnosticPopup popup = *diagnosticPopup;
        popup.path = target;
        m_pendingDiagnosticPopup = popup;
    }
    openFileInEditor(path);
}

std::optional<PendingReveal> ControllerIdeSession::consumePendingReveal(const QString& path)
{
    if (!m_pendingRevealLine || resolveEditorRelativePath(path) != m_pendingRevealPath)
        return std::nullopt;
    const PendingReveal reveal{*m_pendingRevealLine, m_pendingRevealColumn.value_or(1)};
    m_pendingRevealPath.reset();
    m_pendingRevealLine.reset();
    m_pendingRevealColumn.reset();
    return reveal;
}

std::optional<PendingDiagnosticPopup> ControllerIdeSession::consumePendingDiagnosticPopup(const QString& path)
{
    if (!m_pendingDiagnosticPopup
        || resolveEditorRelativePath(m_pendingDiagnosticPopup->path) != resolveEditorRelativePath(path))
        return std::nullopt;
    return std::exchange(m_pendingDiagnosticPopup, std::nullopt);
}

// --- content seeds ----------------------------------------------------------------

void ControllerIdeSession::seedOpenFileContent(const QString& content, const QString& path)
{
    if (content.isEmpty())
        return;
    m_openFileContentSeeds.insert(normalize(path), content);
    ++m_editorContentEpoch;
    notifyListeners();
}

std::optional<QString> ControllerIdeSession::openFileContentSeedForPath(const QString& path) const
{
    return m_openFileContentSeeds.value(normalize(path));
}

void ControllerIdeSession::clearOpenFileContentSeed(const QString& path)
{
    if (!m_openFileContentSeeds.remove(normalize(path)))
        return;
    ++m_editorContentEpoch;
    notifyListeners();
}

// --- explorer folders ----------------------------------------------------------------

void ControllerIdeSession::collapseFolderAndDescendants(const QString& folder)
{
    m_expandedFolderPaths.removeAll(folder);
    if (folder == QLatin1String(projectRootFolderKey)) {
        m_expandedFolderPaths.clear();
        return;
    }
    const QString below = folder + QLatin1Char('/');
    m_expandedFolderPaths.removeIf([&](const QString& entry) { return entry.startsWith(below); });
}

void ControllerIdeSession::toggleFolder(const QString& folder)
{
    if (m_expandedFolderPaths.contains(folder))
        collapseFolderAndDescendants(folder);
    else
        m_expandedFolderPaths.append(folder);
    publishExpandedFolderPaths();
}

void ControllerIdeSession::setFolderExpanded(const QString& folder)
{
    if (!m_expandedFolderPaths.contains(folder)) {
        m_expandedFolderPaths.append(folder);
        publishExpandedFolderPaths();
    }
    notifyListeners();
}

void ControllerIdeSession::expandAllFolders(const QStringList& folders)
{
    m_expandedFolderPaths = {QLatin1String(projectRootFolderKey)};
    for (const QString& folder : folders)
        if (!m_expandedFolderPaths.contains(folder))
            m_expandedFolderPaths.append(folder);
    publishExpandedFolderPaths();
    notifyListeners();
}

void ControllerIdeSession::collapseAllFolders()
{
    m_expandedFolderPaths = {QLatin1String(projectRootFolderKey)};
    publishExpandedFolderPaths();
    notifyListeners();
}

bool ControllerIdeSession::expandAncestorsForPath(const QString& path)
{
    const QStringList parts = path.split(QLatin1Char('/'));
    bool added = false;
    for (qsizetype i = 1; i < parts.size(); ++i) {
        const QString folder = parts.mid(0, i).join(QLatin1Char('/'));
        if (!m_expandedFolderPaths.contains(folder)) {
            m_expandedFolderPaths.append(folder);
            added = true;
        }
    }
    if (added)
        publishExpandedFolderPaths();
    return added;
}

void ControllerIdeSession::revealPathInExplorer(const QString& path)
{
    if (expandAncestorsForPath(normalize(path)))
        notifyListeners();
}

// --- the assistant's change reviews ---------------------------------------------------

void ControllerIdeSession::setAiDiffBaseline(const QString& baseline, const QString& path)
{
    m_aiDiffBaselines.insert(normalize(path), baseline);
    notifyListeners();
}

std::optional<QString> ControllerIdeSession::aiDiffBaselineForPath(const QString& path) const
{
    return m_aiDiffBaselines.value(normalize(path));
}

bool ControllerIdeSession::hasPendingAiDiffReview(const QString& path) const
{
    return m_aiDiffBaselines.contains(normalize(path));
}

void ControllerIdeSession::dismissAiDiff(const QString& path)
{
    const QString key = normalize(path);
    const bool removedPair = m_aiDiffReviewDisplayPairs.remove(key);
    const bool removedBaseline = m_aiDiffBaselines.remove(key);
    if (removedPair || removedBaseline)
        notifyListeners();
}

void ControllerIdeSession::setAiDiffReviewDisplayPair(int lineCount, const QString& newText,
                                                      const QString& previousText, const QString& path)
{
    if (newText.isEmpty())
        return;
    m_aiDiffReviewDisplayPairs.insert(normalize(path), AiDiffReviewDisplay{lineCount, newText, previousText});
    notifyListeners();
}

std::optional<AiDiffReviewDisplay> ControllerIdeSession::aiDiffReviewDisplayForPath(const QString& path) const
{
    return m_aiDiffReviewDisplayPairs.value(normalize(path));
}

void ControllerIdeSession::clearAiDiffReviewDisplayPair(const QString& path)
{
    if (m_aiDiffReviewDisplayPairs.remove(normalize(path)))
        notifyListeners();
}

void ControllerIdeSession::openDiffReview(const QString& path)
{
    const QString key = normalize(path);
    if (!m_openDiffReviewPaths.contains(key))
        m_openDiffReviewPaths.append(key);
    openFileInEditor(key);
    notifyListeners();
}

bool ControllerIdeSession::isDiffReviewOpen(const QString& path) const
{
    return m_openDiffReviewPaths.contains(normalize(path));
}

void ControllerIdeSession::clearDiffReview(const QString& path)
{
    if (m_openDiffReviewPaths.removeAll(normalize(path)) > 0)
        notifyListeners();
}

void ControllerIdeSession::clearAllDiffReviews()
{
    if (m_openDiffReviewPaths.isEmpty())
        return;
    m_openDiffReviewPaths.clear();
    notifyListeners();
}

// --- panels --------------------------------------------------------------------------

void ControllerIdeSession::toggleExplorerPanelCollapsed()
{
    m_explorerPanelCollapsed = !m_explorerPanelCollapsed;
    notifyListeners();
}

void ControllerIdeSession::toggleAiPanelCollapsed()
{
    m_aiPanelCollapsed = !m_aiPanelCollapsed;
    notifyListeners();
}

void ControllerIdeSession::ensureAiPanelExpanded()
{
    if (!m_aiPanelCollapsed)
        return;
    m_aiPanelCollapsed = false;
    notifyListeners();
}

void ControllerIdeSession::storePreCollapseExplorerWidth(double width)
{
    if (width > 0)
        m_preCollapseExplorerWidth = width;
}

void ControllerIdeSession::storePreCollapseAiPanelWidth(double width)
{
    if (width > 0)
        m_preCollapseAiPanelWidth = width;
}

// --- special tabs ----------------------------------------------------------------------

void ControllerIdeSession::applyEditorTab()
{
    m_explorerPanelCollapsed = false;
    m_editorTab = EditorTab::code;
}

void ControllerIdeSession::openPreviewPerformanceTab()
{
    const QString tab = QLatin1String(PreviewPerformanceTabHelper::path);
    const bool open = std::any_of(m_openFilePaths.cbegin(), m_openFilePaths.cend(),
                                  [&](const QString& path) { return normalize(path) == tab; });
    if (!open) {
        m_openFilePaths.append(tab);
        publishOpenFilePaths();
    }
    m_selectedFilePath = tab;
    applyEditorTab();
    notifyListeners();
}

void ControllerIdeSession::closePreviewPerformanceTab()
{
    const QString tab = QLatin1String(PreviewPerformanceTabHelper::path);
    m_openFilePaths.removeIf([&](const QString& path) { return normalize(path) == tab; });
    publishOpenFilePaths();
    if (m_selectedFilePath && normalize(*m_selectedFilePath) == tab)
        selectLastTabIf(*m_selectedFilePath);
    notifyListeners();
}

void ControllerIdeSession::openChatMermaidPreview(const QString& source)
{
    const QString trimmed = source.trimmed();
    if (trimmed.isEmpty())
        return;
    for (const QString& open : std::as_const(m_openFilePaths)) {
        const auto stored = m_chatMermaidPreviewSources.value(normalize(open));
        if (stored && stored->trimmed() == trimmed) {
            openFileInEditor(open);
            return;
        }
    }
    ++m_chatMermaidPreviewCounter;
    const QString path = ChatMermaidPreviewHelper::buildPath(m_chatMermaidPreviewCounter);
    m_chatMermaidPreviewSources.insert(path, trimmed);
    openFileInEditor(path);
}

std::optional<QString> ControllerIdeSession::chatMermaidPreviewSourceForPath(const QString& path) const
{
    return m_chatMermaidPreviewSources.value(normalize(path));
}

// --- views' shortcut -------------------------------------------------------------------

void IdeSessionEditorActions::openEditorFile(ProviderContainer& ref, const QString& path)
{
    ControllerIdeSession& session = ref.read(ideSessionController);
    const QString target = session.resolveEditorRelativePath(path);
    const QStringList open = session.openFilePaths();
    for (const QString& entry : open) {
        if (session.resolveEditorRelativePath(entry) == target) {
            session.clearDiffReview(target);
            session.selectOpenFile(entry);
            return;
        }
    }
    session.clearDiffReview(target);
    session.openFileInEditor(target);
}
