// Changes made outside the application, as the session takes them in: what a
// batch of the folder's watch (IdeDiskWatch) does to unsaved edits and tabs,
// refreshing when the folder's fingerprint changed, and reloading files after
// source control changed them.

#include "controller/ide_session_controller/controller_ide_session.h"

#include "infra/async/event_loop_yield.h"
#include "infra/crash/guarded_scope.h"
#include "services/ide/ide_editor_undo_stack_helper.h"
#include "services/project/project_export_helper.h"
#include "services/scrivel/undo_redo.h"

void ControllerIdeSession::stopDiskWatch()
{
    m_watch.stop();
    m_folder.cancelAnnouncement();
}

void ControllerIdeSession::onDiskEventsLost(const QStringList& pending)
{
    // Events were lost: the batch cannot say what changed, so the whole
    // folder is compared again, once.
    for (const QString& path : pending)
        applyExternalDiskChange(path);
    auto refresh = refreshFromDisk(true);
    GuardedScope::start(std::move(refresh));
}

void ControllerIdeSession::applyExternalDiskChange(const QString& path)
{
    if (m_edits.isDirty(path)) {
        // The unsaved edit wins over the outside change, but it may no longer
        // silently overwrite it: the tab is marked and its save waits for the
        // user's choice.
        if (m_edits.markChangedOnDisk(path))
            notifyListeners();
        return;
    }
    if (m_tabs.contains(path))
        m_edits.dropText(path);
    // The next edit begins from the changed file.
    m_edits.dropDiskFingerprint(path);
    notifyLocalDiskWrite(path);
    notifyCloudSyncLocalPathChanged(path);
    try {
        m_deps.assistant->noteDiskEditDuringActiveTurn(path);
    } catch (...) {
    }
}

bool ControllerIdeSession::isChangedOnDisk(const QString& path) const
{
    return m_edits.isChangedOnDisk(normalize(path));
}

void ControllerIdeSession::resolveChangedOnDisk(const QString& path, bool overwriteDisk)
{
    const QString key = normalize(path);
    if (!m_edits.unmarkChangedOnDisk(key))
        return;
    if (overwriteDisk) {
        // The user saw the change and keeps the edit: the file as it is now
        // (the writer reads it ahead of the save) is what the save may
        // overwrite.
        rememberDiskStateOffThread(key, false);
        notifyListeners();
        startFlushWithoutWaiting(key);
        return;
    }
    reloadPathsFromDisk({key});
}

std::optional<QString> ControllerIdeSession::diskTextForPath(const QString& path) const
{
    const std::optional<QString>& root = m_folder.root();
    if (!root || root->isEmpty())
        return std::nullopt;
    return m_deps.projectFiles->readProjectFile(*root, normalize(path));
}

QCoro::Task<void> ControllerIdeSession::refreshFromDisk(bool force)
{
    if (!m_folder.sourceOfTruth() || !m_folder.root())
        co_return;
    const int generation = m_folder.beginRefresh();
    const QString root = *m_folder.root();
    const LifetimeGuard::Token alive = m_lifetime.token();
    const auto stillCurrent = [&] { return alive && m_folder.isCurrentRefresh(generation, root); };
    co_await yieldToEventLoop();
    if (!stillCurrent())
        co_return;
    auto compute = m_folder.fingerprintAsync(root);
    const QString fingerprint = co_await compute;
    if (!stillCurrent())
        co_return;
    if (!force && !m_folder.fingerprint()) {
        m_folder.setFingerprint(fingerprint);
        co_return;
    }
    if (!force && m_folder.fingerprint() == fingerprint)
        co_return;
    for (const QString& open : m_tabs.paths())
        if (!m_edits.isDirty(open))
            m_edits.dropText(open);
    m_folder.bumpDiskRevision();
    m_folder.setFingerprint(fingerprint);
    m_deps.projectFiles->invalidateDiskReadCache(root);
    scheduleDiskRevisionNotify();
}

void ControllerIdeSession::reloadPathsFromDisk(const QStringList& paths)
{
    if (!m_folder.root())
        return;
    const QString root = *m_folder.root();
    bool openAmong = false;
    for (const QString& raw : paths) {
        const QString path = normalize(raw);
        m_edits.cancelTimer(path);
        m_edits.unmarkDirty(path);
        m_edits.unmarkChangedOnDisk(path);
        m_edits.dropText(path);
        rememberDiskState(path); // the text read below, or by the editor, is the file now
        if (UndoRedoController* history = IdeEditorUndoStackHelper::existingControllerForPath(path))
            history->clear();
        if (m_tabs.contains(path)) {
            openAmong = true;
            if (const auto text = m_deps.projectFiles->readProjectFile(root, path))
                m_edits.setCleanText(path, *text);
        }
    }
    if (!openAmong) {
        notifyListeners();
        return;
    }
    m_deps.projectFiles->invalidateDiskReadCache(root);
    m_folder.bumpDiskRevision();
    scheduleDiskRevisionNotify();
}

void ControllerIdeSession::discardUnsavedEditsAndRefreshFromDisk()
{
    m_edits.discardTexts();
    IdeEditorUndoStackHelper::discardAll();
    auto refresh = refreshFromDisk(true);
    GuardedScope::start(std::move(refresh));
    if (!m_folder.root())
        return;
    const QString root = *m_folder.root();
    for (const QString& open : m_tabs.paths())
        if (const auto text = m_deps.projectFiles->readProjectFile(root, open))
            m_edits.setCleanText(open, *text);
}

QCoro::Task<void> ControllerIdeSession::restoreProjectPathIfExists(std::optional<QString> localPath,
                                                                   QString projectId, bool watchDisk)
{
    const LifetimeGuard::Token alive = m_lifetime.token();
    auto resolve = ProjectExportHelper::resolveManagedProjectPath(localPath, projectId);
    const std::optional<QString> folder = co_await resolve;
    if (!alive || !folder)
        co_return;
    setLastExportPath(*folder, watchDisk);
}
