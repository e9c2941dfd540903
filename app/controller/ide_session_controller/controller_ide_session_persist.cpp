// The open tabs of each project, stored when they change (at most once per
// 50 ms burst) and restored when the project is opened again, whichever of
// the project id and the project folder arrives last. Also what resetting and
// disposing the session does, as both end with storing the tabs.

#include "controller/ide_session_controller/controller_ide_session.h"

#include "infra/clock/app_clock.h"
#include "services/ide/ide_editor_undo_stack_helper.h"
#include "services/ide/ide_editor_viewport_helper.h"
#include "services/ide/ide_open_editor_files_restore_helper.h"

void ControllerIdeSession::schedulePersistOpenEditorFiles()
{
    if (m_restoringOpenFiles)
        return;
    if (!m_persistTimer)
        m_persistTimer = AppClock::instance().createTimer();
    m_persistTimer->start(persistDebounce, false, [this] { persistOpenEditorFiles(); });
}

void ControllerIdeSession::persistOpenEditorFilesNow()
{
    persistOpenEditorFiles();
}

void ControllerIdeSession::ensureOpenFilesProjectId()
{
    if (m_openFilesProjectId)
        return;
    const QString id = openProjectId();
    if (!id.isEmpty())
        m_openFilesProjectId = id;
}

void ControllerIdeSession::persistOpenEditorFiles()
{
    if (m_persistTimer)
        m_persistTimer->stop();
    if (m_restoringOpenFiles)
        return;
    ensureOpenFilesProjectId();
    if (!m_openFilesProjectId || m_openFilesProjectId->trimmed().isEmpty())
        return;
    IdeEditorViewportHelper::captureMounted();
    const IdeEditorViewportList viewports = IdeEditorViewportHelper::snapshotForPaths(m_openFilePaths);
    const IdeOpenEditorFilesSnapshot snapshot =
        IdeOpenEditorFilesRestoreHelper::persistableSnapshot(m_openFilePaths, m_selectedFilePath, viewports);
    IdeOpenEditorFilesRestoreHelper::write(*m_openFilesProjectId, snapshot);
}

void ControllerIdeSession::restoreOpenEditorFilesForProject(const QString& projectId)
{
    const QString id = projectId.trimmed();
    if (id.isEmpty())
        return;
    m_pendingRestoreProjectId = id;
    m_openFilesProjectId = id;
    tryRestoreOpenEditorFiles();
}

void ControllerIdeSession::tryRestoreOpenEditorFiles()
{
    if (!m_pendingRestoreProjectId || m_pendingRestoreProjectId->isEmpty())
        return;
    if (!m_lastExportPath || m_lastExportPath->isEmpty())
        return; // tried again when the folder is known
    const QString projectId = *std::exchange(m_pendingRestoreProjectId, std::nullopt);
    // Tabs the user opened in the meantime are never replaced.
    if (!m_openFilePaths.isEmpty())
        return;
    const IdeOpenEditorFilesSnapshot stored = IdeOpenEditorFilesRestoreHelper::read(projectId);
    const QString root = *m_lastExportPath;
    const auto exists = [this, root](const QString& path) {
        return IdeOpenEditorFilesRestoreHelper::existsOnDisk(
            [this](const QString& absolute) { return m_deps.externalFileExists && m_deps.externalFileExists(absolute); },
            path,
            [this, root](const QString& relative) {
                return m_deps.projectFileExists && m_deps.projectFileExists(root, relative);
            });
    };
    const IdeOpenEditorFilesSnapshot restored = IdeOpenEditorFilesRestoreHelper::sanitize(
        exists, stored.openFilePaths, stored.selectedFilePath, stored.viewports);
    if (restored.openFilePaths.isEmpty())
        return;
    IdeEditorViewportHelper::restoreAll(restored.viewports);
    m_restoringOpenFiles = true;
    m_openFilePaths = restored.openFilePaths;
    m_selectedFilePath = restored.selectedFilePath;
    for (const QString& path : restored.openFilePaths)
        expandAncestorsForPath(path);
    publishOpenFilePaths(false);
    publishExpandedFolderPaths();
    m_restoringOpenFiles = false;
    notifyListeners();
}

// --- lifecycle ----------------------------------------------------------------------------

void ControllerIdeSession::clearForReset()
{
    for (const QString& path : m_diskSaveTimers.keys())
        cancelSaveTimer(path);
    m_diskSaveTimers.clear();
    m_pendingDiskSaves.clear();
    m_editedContents.clear();
    m_dirtyPaths.clear();
    m_changedOnDiskPaths.clear();
    m_diskSaveErrors.clear();
    m_watchSuppressedUntil.clear();

    m_openFilesProjectId.reset();
    m_pendingRestoreProjectId.reset();
    m_openFilePaths.clear();
    m_selectedFilePath.reset();
    m_editorTab = EditorTab::code;
    publishOpenFilePaths(false);
    publishDirtyPaths();

    const std::optional<QString> oldRoot = m_lastExportPath;
    m_lastExportPath.reset();
    m_diskSourceOfTruth = false;
    m_diskRevision = 0;
    m_contentWriteRevision = 0;
    m_localWriteRevision = 0;
    m_diskRevisionBumpPending = false;
    ++m_refreshGeneration;
    m_diskFingerprint.reset();

    m_aiDiffBaselines.clear();
    m_aiDiffReviewDisplayPairs.clear();
    m_openDiffReviewPaths.clear();
    m_openFileContentSeeds.clear();
    m_editorContentEpoch = 0;
    m_syncedCleanContents.clear();
    m_chatMermaidPreviewSources.clear();

    IdeEditorUndoStackHelper::discardAll();
    IdeEditorViewportHelper::clear();
    m_chatMermaidPreviewCounter = 0;
    m_pendingRevealPath.reset();
    m_pendingRevealLine.reset();
    m_pendingRevealColumn.reset();
    m_pendingDiagnosticPopup.reset();
    m_explorerPanelCollapsed = false;
    m_aiPanelCollapsed = false;
    m_preCollapseExplorerWidth.reset();
    m_preCollapseAiPanelWidth.reset();

    stopDiskWatch();
    if (oldRoot && m_deps.invalidateDiskReadCache)
        m_deps.invalidateDiskReadCache(*oldRoot);
}

QCoro::Task<bool> ControllerIdeSession::flushAndPersistTabs()
{
    std::weak_ptr<bool> alive = m_alive;
    // Unsaved edits are written before the project is forgotten.
    auto flush = flushBounded();
    co_await flush;
    if (alive.expired())
        co_return false;
    persistOpenEditorFiles();
    co_return true;
}

QCoro::Task<void> ControllerIdeSession::resetEditorState()
{
    auto flushing = flushAndPersistTabs();
    if (!(co_await flushing))
        co_return;
    clearForReset();
}

QCoro::Task<void> ControllerIdeSession::dispose()
{
    auto flushing = flushAndPersistTabs();
    if (!(co_await flushing))
        co_return;
    stopDiskWatch();
    for (const QString& path : m_diskSaveTimers.keys())
        cancelSaveTimer(path);
    m_diskSaveTimers.clear();
    m_pendingDiskSaves.clear();
}
