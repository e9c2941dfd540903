// The disk side of the session: debounced saves and the dirty state they
// imply, the clean text last synced with the cloud copy, own-write
// suppression and the disk revision whose change makes every view re-read.

#include "controller/ide_session_controller/controller_ide_session.h"

#include "infra/async/serial_queue.h"
#include "infra/async/shared_future.h"
#include "infra/clock/app_clock.h"
#include "infra/crash/guarded_scope.h"
#include "infra/crash/stack_trace_text.h"
#include "infra/async/event_loop_yield.h"
#include "services/project/project_disk_sync_helper.h"
#include "services/project/project_workspace_helper.h"

#include <QDebug>

#include <exception>

namespace {

QString describe(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

// Runs a hook of a neighbour whose failures must not reach the session.
template <class Call>
void ignoringErrors(const Call& call)
{
    try {
        call();
    } catch (...) {
    }
}

} // namespace

QString ControllerIdeSession::openProjectId() const
{
    return m_deps.openProjectId ? m_deps.openProjectId().trimmed() : QString();
}

// --- dirty state ---------------------------------------------------------------------

bool ControllerIdeSession::markPathDirty(const QString& path)
{
    const bool added = !m_dirtyPaths.contains(path);
    if (added) {
        m_dirtyPaths.append(path);
        publishDirtyPaths();
    }
    if (ProjectDiskSyncHelper::shouldIncludeInCloudSync(path)) {
        ignoringErrors([&] {
            const bool applying = m_deps.isApplyingGitWrite && m_deps.isApplyingGitWrite();
            if (!applying && m_deps.gitNoteLocalEdits)
                m_deps.gitNoteLocalEdits();
        });
    }
    return added;
}

void ControllerIdeSession::unmarkPathDirty(const QString& path)
{
    if (m_dirtyPaths.removeAll(path) > 0)
        publishDirtyPaths();
}

bool ControllerIdeSession::isPathDirty(const QString& path) const
{
    return m_dirtyPaths.contains(normalize(path));
}

std::optional<QString> ControllerIdeSession::editedContentForPath(const QString& path) const
{
    const QString key = normalize(path);
    if (!m_dirtyPaths.contains(key))
        return std::nullopt;
    return m_editedContents.value(key);
}

bool ControllerIdeSession::hasPendingDiskSaves() const
{
    return !m_diskSaveTimers.isEmpty() || !m_pendingDiskSaves.isEmpty();
}

bool ControllerIdeSession::hasVisibleUnsavedEdits() const
{
    return std::any_of(m_dirtyPaths.cbegin(), m_dirtyPaths.cend(),
                       [](const QString& path) { return ProjectDiskSyncHelper::shouldIncludeInCloudSync(path); });
}

// --- saves ---------------------------------------------------------------------------

void ControllerIdeSession::cancelSaveTimer(const QString& path)
{
    if (auto timer = m_diskSaveTimers.take(path))
        (*timer)->stop();
}

void ControllerIdeSession::updateEditedFile(const QString& content, const QString& path)
{
    const QString key = normalize(path);
    m_editedContents.insert(key, content);
    if (markPathDirty(key))
        notifyListeners();
}

void ControllerIdeSession::scheduleDiskSave(const QString& path, DiskSaveOperation save, const QString& content)
{
    const QString key = normalize(path);
    m_editedContents.insert(key, content);
    const bool becameDirty = markPathDirty(key);
    m_pendingDiskSaves.insert(key, std::move(save));
    cancelSaveTimer(key);
    std::shared_ptr<AppTimer> timer = AppClock::instance().createTimer();
    m_diskSaveTimers.insert(key, timer);
    std::weak_ptr<bool> alive = m_alive;
    timer->start(diskSaveDebounce, false, [this, alive, key] {
        if (alive.expired())
            return;
        auto run = runTimedDiskSave(key);
        GuardedScope::start(std::move(run));
    });
    if (becameDirty)
        notifyListeners();
}

QCoro::Task<void> ControllerIdeSession::writeEditedContent(QString path, QString content, DiskSaveOperation save)
{
    // Writes of one path run one after another, so an older text can never
    // land after a newer one.
    std::shared_ptr<SerialQueue>& slot = m_writeQueues[path];
    if (!slot)
        slot = std::make_shared<SerialQueue>();
    std::shared_ptr<SerialQueue> queue = slot;
    auto write = queue->run<void>([save, content]() { return save(content); });
    std::weak_ptr<bool> alive = m_alive;
    std::exception_ptr failure;
    try {
        co_await write;
    } catch (...) {
        failure = std::current_exception();
    }
    if (alive.expired())
        co_return;
    if (queue->isIdle() && m_writeQueues.value(path) == queue)
        m_writeQueues.remove(path);
    if (failure) {
        // The text stays unsaved and its save waits for the next flush; the
        // tab can show why.
        m_diskSaveErrors.insert(path, describe(failure));
        if (m_editedContents.contains(path) && !m_pendingDiskSaves.contains(path))
            m_pendingDiskSaves.insert(path, save);
        notifyListeners();
        std::rethrow_exception(failure);
    }
    m_diskSaveErrors.remove(path);
    if (m_editedContents.value(path) == content) {
        markPathWrittenToDisk(path, content);
        co_return;
    }
    // The user typed on while the write ran: the newer text stays dirty and
    // has its own timer.
    suppressWatchFor(path, ownWriteSuppression);
    notifyLocalContentWrite(path);
    notifyCloudSyncLocalPathChanged(path);
}

QCoro::Task<void> ControllerIdeSession::runTimedDiskSave(QString path)
{
    try {
        auto run = runPendingDiskSave(path);
        co_await run;
    } catch (const std::exception& error) {
        // A routine failure (full disk, read-only folder): the path stays
        // dirty with its error, not a crash report.
        qWarning().noquote() << QStringLiteral("ControllerIdeSession: saving ") + path + QStringLiteral(" failed: ")
                                    + QString::fromUtf8(error.what());
    }
}

QCoro::Task<void> ControllerIdeSession::runPendingDiskSave(QString path)
{
    if (m_changedOnDiskPaths.contains(path)) {
        // The file changed on disk under an unsaved edit: nothing overwrites
        // it until the user chose (resolveChangedOnDisk).
        m_diskSaveTimers.remove(path);
        co_return;
    }
    const std::optional<QString> content = m_editedContents.value(path);
    const std::optional<DiskSaveOperation> save = m_pendingDiskSaves.take(path);
    m_diskSaveTimers.remove(path);
    // A closed, deleted, reloaded or discarded file has no text to write.
    if (!content || !save || !*save)
        co_return;
    auto write = writeEditedContent(path, *content, *save);
    co_await write;
}

QCoro::Task<void> ControllerIdeSession::closeFileFlush(QString path, QString content, DiskSaveOperation save)
{
    std::weak_ptr<bool> alive = m_alive;
    std::exception_ptr failure;
    try {
        auto write = writeEditedContent(path, content, save);
        co_await write;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure || alive.expired())
        co_return;
    const QString error = describe(failure);
    qWarning().noquote() << QStringLiteral("ControllerIdeSession.closeFile flush: ") + error + QLatin1Char('\n')
                                + StackTraceText::current();
    // The text was not written: the tab comes back dirty with the error, and
    // the save waits for the next flush.
    m_diskSaveErrors.insert(path, error);
    if (!m_editedContents.contains(path))
        co_return;
    markPathDirty(path);
    if (!m_pendingDiskSaves.contains(path))
        m_pendingDiskSaves.insert(path, save);
    openFileInEditor(path);
    notifyListeners();
}

QCoro::Task<void> ControllerIdeSession::flushPendingDiskSaves()
{
    QStringList paths = m_diskSaveTimers.keys();
    for (const QString& path : m_pendingDiskSaves.keys())
        if (!paths.contains(path))
            paths.append(path);
    std::weak_ptr<bool> alive = m_alive;
    for (const QString& path : std::as_const(paths)) {
        if (alive.expired())
            co_return;
        cancelSaveTimer(path);
        auto run = runPendingDiskSave(path);
        co_await run;
    }
    if (!alive.expired())
        flushPendingDiskRevisionNotify();
}

QCoro::Task<void> ControllerIdeSession::flushPendingDiskSaveForPath(QString path)
{
    const QString key = normalize(path);
    cancelSaveTimer(key);
    auto run = runPendingDiskSave(key);
    co_await run;
}

QCoro::Task<void> ControllerIdeSession::flushBounded()
{
    if (!hasPendingDiskSaves())
        co_return;
    SharedFuture<bool> done;
    std::weak_ptr<bool> alive = m_alive;
    // Every pending save gets its chance: one failing path does not keep the
    // others from being written.
    auto flushAll = [](ControllerIdeSession* self, std::weak_ptr<bool> alive,
                       SharedFuture<bool> done) -> QCoro::Task<void> {
        QStringList paths = self->m_diskSaveTimers.keys();
        for (const QString& path : self->m_pendingDiskSaves.keys())
            if (!paths.contains(path))
                paths.append(path);
        for (const QString& path : std::as_const(paths)) {
            if (alive.expired())
                break;
            self->cancelSaveTimer(path);
            try {
                auto run = self->runPendingDiskSave(path);
                co_await run;
            } catch (...) {
                qWarning().noquote() << QStringLiteral("ControllerIdeSession.flushPendingDiskSaves: ") + path + ": "
                                            + describe(std::current_exception());
            }
        }
        done.settle(true);
    };
    auto flush = flushAll(this, alive, done);
    GuardedScope::start(std::move(flush));
    auto wait = done.wait(shutdownFlushLimit);
    const std::optional<bool> finished = co_await wait;
    if (!finished && !alive.expired())
        qWarning().noquote() << "ControllerIdeSession: unsaved edits still being written after"
                             << shutdownFlushLimit.count() << "ms; going on without them";
}

void ControllerIdeSession::markPathWrittenToDisk(const QString& path, const std::optional<QString>& writtenContent)
{
    const QString key = normalize(path);
    suppressWatchFor(key, ownWriteSuppression);
    unmarkPathDirty(key);
    m_editedContents.remove(key);
    m_diskSaveErrors.remove(key);
    notifyLocalContentWrite(key);
    if (writtenContent)
        syncAiCatalogAfterEditorSave(*writtenContent, key);
    if (writtenContent && matchesSyncedCleanContent(*writtenContent, key)) {
        clearCloudPendingIfMatchesClean(*writtenContent, key);
        ignoringErrors([&] {
            if (m_deps.gitNoteRestoredClean)
                m_deps.gitNoteRestoredClean(key);
        });
    } else {
        notifyCloudSyncLocalPathChanged(key, true);
    }
    notifyListeners();
    if (onPathWrittenToDisk)
        onPathWrittenToDisk(key);
}

void ControllerIdeSession::clearPendingDiskSave(const QString& path, const std::optional<QString>& restoredContent)
{
    const QString key = normalize(path);
    cancelSaveTimer(key);
    m_pendingDiskSaves.remove(key);
    const bool wasDirty = m_dirtyPaths.contains(key);
    unmarkPathDirty(key);
    const bool hadContent = m_editedContents.remove(key);
    const std::optional<QString> clean = m_syncedCleanContents.value(key);
    if (!restoredContent)
        notifyCloudSyncLocalPathCleared(key);
    else if (clean && *clean == *restoredContent)
        clearCloudPendingIfMatchesClean(*restoredContent, key);
    else if (!clean && contentMatchesOnDisk(*restoredContent, key))
        clearCloudPendingOptimisticAfterUndo(key);
    else if (!clean)
        notifyCloudSyncLocalPathCleared(key);
    if (wasDirty || hadContent)
        notifyListeners();
}

// --- synced clean contents -----------------------------------------------------------------

void ControllerIdeSession::ensureSyncedCleanContent(const QString& content, const QString& path)
{
    const QString key = normalize(path);
    if (m_dirtyPaths.contains(key) || m_syncedCleanContents.contains(key))
        return;
    m_syncedCleanContents.insert(key, content);
}

std::optional<QString> ControllerIdeSession::syncedCleanContentForPath(const QString& path) const
{
    return m_syncedCleanContents.value(normalize(path));
}

bool ControllerIdeSession::matchesSyncedCleanContent(const QString& content, const QString& path) const
{
    const auto clean = m_syncedCleanContents.value(normalize(path));
    return clean && *clean == content;
}

bool ControllerIdeSession::contentMatchesOnDisk(const QString& content, const QString& path) const
{
    if (!m_lastExportPath || m_lastExportPath->isEmpty() || !m_deps.readProjectFile)
        return false;
    const auto onDisk = m_deps.readProjectFile(*m_lastExportPath, normalize(path));
    return onDisk && *onDisk == content;
}

// --- cloud and assistant notifications --------------------------------------------------------

void ControllerIdeSession::notifyCloudSyncLocalPathChanged(const QString& path, bool assumePendingChanges)
{
    const QString projectId = openProjectId();
    if (projectId.isEmpty())
        return;
    if (m_deps.noteLocalPathChanged)
        m_deps.noteLocalPathChanged(path, projectId, assumePendingChanges);
    ignoringErrors([&] {
        if (m_deps.isApplyingGitWrite && m_deps.isApplyingGitWrite())
            return;
        if (m_deps.gitExpectDirtyCatchUp)
            m_deps.gitExpectDirtyCatchUp();
        if (m_deps.gitScheduleRefresh)
            m_deps.gitScheduleRefresh();
    });
}

void ControllerIdeSession::notifyCloudSyncLocalPathCleared(const QString& path)
{
    const QString projectId = openProjectId();
    if (projectId.isEmpty())
        return;
    if (m_deps.clearLocalPathChanged)
        m_deps.clearLocalPathChanged(path, projectId, false);
    ignoringErrors([&] {
        if (m_deps.gitScheduleRefresh)
            m_deps.gitScheduleRefresh();
    });
}

void ControllerIdeSession::clearCloudPendingOptimisticAfterUndo(const QString& path)
{
    const QString projectId = openProjectId();
    if (!projectId.isEmpty() && m_deps.clearLocalPathChanged)
        m_deps.clearLocalPathChanged(path, projectId, true);
}

void ControllerIdeSession::clearCloudPendingIfMatchesClean(const QString& content, const QString& path)
{
    if (!matchesSyncedCleanContent(content, path))
        return;
    const QString projectId = openProjectId();
    if (!projectId.isEmpty() && m_deps.clearLocalPathChanged)
        m_deps.clearLocalPathChanged(normalize(path), projectId, true);
}

void ControllerIdeSession::syncAiCatalogAfterEditorSave(const QString& content, const QString& path)
{
    if (!m_deps.updateAssistantFileContent || !ProjectWorkspaceHelper::shouldTrackInAiSession(path))
        return;
    ignoringErrors([&] { m_deps.updateAssistantFileContent(content, path); });
}

// --- local writes and the disk revision ------------------------------------------------------

void ControllerIdeSession::suppressWatchFor(const QString& path, std::chrono::milliseconds window)
{
    m_watchSuppressedUntil.insert(path, AppClock::instance().monotonicMs() + window.count());
}

void ControllerIdeSession::notifyLocalContentWrite(const QString& path)
{
    const QString key = normalize(path);
    suppressWatchFor(key, ownWriteSuppression);
    ensureWatchCoversRelativePath(key);
    ++m_localWriteRevision;
    ++m_contentWriteRevision;
    ++m_editorContentEpoch;
}

void ControllerIdeSession::notifyLocalDiskWrite(const std::optional<QString>& relativePath)
{
    if (relativePath) {
        const QString key = normalize(*relativePath);
        suppressWatchFor(key, ownWriteSuppression);
        ensureWatchCoversRelativePath(key);
    }
    ++m_localWriteRevision;
    m_diskRevisionBumpPending = true;
    scheduleDiskRevisionNotify();
}

void ControllerIdeSession::suppressDiskWatchForPath(const QString& path)
{
    const QString key = normalize(path);
    suppressWatchFor(key, explicitSuppression);
    m_pendingWatchPaths.removeAll(key);
}

void ControllerIdeSession::scheduleDiskRevisionNotify()
{
    m_diskRevisionNotifyPending = true;
    if (!m_diskRevisionNotifyTimer)
        m_diskRevisionNotifyTimer = AppClock::instance().createTimer();
    m_diskRevisionNotifyTimer->start(diskRevisionNotifyDelay, false, [this] {
        if (!m_diskRevisionNotifyPending)
            return;
        m_diskRevisionNotifyPending = false;
        applyPendingDiskRevisionBump();
        notifyListeners();
    });
}

void ControllerIdeSession::applyPendingDiskRevisionBump()
{
    if (!m_diskRevisionBumpPending)
        return;
    m_diskRevisionBumpPending = false;
    ++m_diskRevision;
    const std::optional<QString> root = m_watchedRoot ? m_watchedRoot : m_lastExportPath;
    if (root && m_deps.invalidateDiskReadCache)
        m_deps.invalidateDiskReadCache(*root);
    rememberDiskFingerprint();
    canonicalizeOpenFilePaths();
}

void ControllerIdeSession::flushPendingDiskRevisionNotify()
{
    if (m_diskRevisionNotifyTimer)
        m_diskRevisionNotifyTimer->stop();
    if (!m_diskRevisionBumpPending && !m_diskRevisionNotifyPending)
        return;
    applyPendingDiskRevisionBump();
    m_diskRevisionNotifyPending = false;
    notifyListeners();
}

void ControllerIdeSession::notifyProjectTreeChanged(const QStringList& paths)
{
    QStringList normalized;
    for (const QString& path : paths) {
        const QString key = normalize(path);
        if (!key.isEmpty())
            normalized.append(key);
    }
    if (normalized.isEmpty())
        notifyLocalDiskWrite();
    for (const QString& path : std::as_const(normalized))
        notifyLocalDiskWrite(path);
    flushPendingDiskRevisionNotify();
}

// --- disk root ------------------------------------------------------------------------------

void ControllerIdeSession::setLastExportPath(const QString& path, bool watchDisk)
{
    const QString normalized = normalize(path);
    const QString root = ProjectDiskSyncHelper::resolveSupportedProjectRoot(normalized).value_or(normalized);
    m_lastExportPath = root;
    if (watchDisk && ProjectDiskSyncHelper::isSupportedProjectRoot(root)) {
        enableDiskSourceOfTruth(root);
    } else {
        notifyListeners();
    }
    tryRestoreOpenEditorFiles();
}

void ControllerIdeSession::enableDiskSourceOfTruth(const QString& path)
{
    const QString normalized = normalize(path);
    const QString root = ProjectDiskSyncHelper::resolveSupportedProjectRoot(normalized).value_or(normalized);
    if (!ProjectDiskSyncHelper::isSupportedProjectRoot(root))
        return;
    if (m_diskSourceOfTruth && m_lastExportPath == root && m_watchedRoot == root)
        return;
    m_diskSourceOfTruth = true;
    m_lastExportPath = root;
    ++m_diskRevision;
    if (m_deps.invalidateDiskReadCache)
        m_deps.invalidateDiskReadCache(root);
    startDiskWatch(root);
    notifyListeners();
    std::weak_ptr<bool> alive = m_alive;
    runAfterCurrentWork(this, [this, alive] {
        if (!alive.expired())
            rememberDiskFingerprint();
    });
}
