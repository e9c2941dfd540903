// Storing and restoring the open tabs (IdeOpenTabsStore), and what resetting
// and disposing the session does, as both end with storing the tabs.

#include "controller/ide_session_controller/controller_ide_session.h"

#include "services/ide/ide_editor_undo_stack_helper.h"
#include "services/ide/ide_editor_viewport_helper.h"

void ControllerIdeSession::schedulePersistOpenEditorFiles()
{
    m_tabStore.schedule([this] { persistOpenEditorFiles(); });
}

void ControllerIdeSession::persistOpenEditorFiles()
{
    m_tabStore.persist(m_tabs.paths(), m_tabs.selected());
}

void ControllerIdeSession::restoreOpenEditorFilesForProject(const QString& projectId)
{
    m_tabStore.requestRestore(projectId);
    tryRestoreOpenEditorFiles();
}

// Runs both when a project's restore is requested and when setLastExportPath sets the root, so the
// two may come in either order. With nothing to restore, tabs and listeners are left alone.
void ControllerIdeSession::tryRestoreOpenEditorFiles()
{
    const std::optional<IdeOpenEditorFilesSnapshot> restored =
        m_tabStore.takeRestorable(m_folder.root(), !m_tabs.isEmpty());
    if (!restored)
        return;
    IdeEditorViewportHelper::restoreAll(restored->viewports);
    m_tabStore.setRestoring(true);
    m_tabs.replace(restored->openFilePaths);
    m_tabs.select(restored->selectedFilePath);
    m_folders.expandAncestorsOfAll(restored->openFilePaths);
    m_tabStore.setRestoring(false);
    // Told once, after the restoring flag is down, so listeners see tabs, selection and expanded
    // folders together.
    notifyListeners();
}

// --- lifecycle ----------------------------------------------------------------------------

void ControllerIdeSession::clearForReset()
{
    // Unsaved text goes here without being written; resetEditorState therefore flushes first.
    m_edits.reset();
    m_watch.clearSuppressions();
    m_tabStore.reset();
    m_tabs.reset();

    // Copied before the folder state is reset, as the cache call at the end still needs it.
    const std::optional<QString> oldRoot = m_folder.root();
    m_folder.reset();

    m_reviews.reset();
    m_specialTabs.reset();
    IdeEditorUndoStackHelper::discardAll();
    IdeEditorViewportHelper::clear();
    m_panels.reset();

    stopDiskWatch();
    if (oldRoot)
        m_deps.projectFiles->invalidateDiskReadCache(*oldRoot);
}

// False means the session went away during the flush, and the caller must not touch its members.
QCoro::Task<bool> ControllerIdeSession::flushAndPersistTabs()
{
    const LifetimeGuard::Token alive = m_lifetime.token();
    // Unsaved edits are written before the project is forgotten.
    auto flush = flushBounded();
    // Failed saves are logged rather than thrown and the wait is limited, so the tabs are stored
    // even when an edit could not be written.
    co_await flush;
    if (!alive)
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
    // A failed save is queued again for the next flush; this drops such leftovers.
    m_edits.dropAllSaves();
}
