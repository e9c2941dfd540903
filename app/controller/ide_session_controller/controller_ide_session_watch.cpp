// Changes made outside the application: the watch of the project folder, the
// 500 ms batches of what it reports, the folder fingerprint that tells a
// refresh whether anything changed, and reloading files after source control
// changed them.

#include "controller/ide_session_controller/controller_ide_session.h"

#include "infra/async/event_loop_yield.h"
#include "infra/background/background_isolate_helper.h"
#include "infra/clock/app_clock.h"
#include "infra/crash/guarded_scope.h"
#include "infra/file_system/recursive_file_watcher.h"
#include "services/ide/ide_editor_undo_stack_helper.h"
#include "services/project/project_disk_sync_helper.h"
#include "services/project/project_disk_walk_helper.h"
#include "services/project/project_export_helper.h"
#include "services/project/project_workspace_helper.h"

#include "services/scrivel/undo_redo.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace {

// The request handed to the background worker: plain copies only.
struct DiskFingerprintIsolateArgs {
    QString root;
    QStringList rootFiles;
    QStringList folders;
};

} // namespace

const QStringList& ControllerIdeSession::watchedFolders()
{
    static const QStringList folders{"lib",    "assets",     "test",  "src",    "public",  "app",
                                     "components", "pages", "hooks", "styles", "content", "scripts"};
    return folders;
}

const QStringList& ControllerIdeSession::watchedRootFiles()
{
    static const QStringList files{"pubspec.yaml",  "analysis_options.yaml", "index.html",     "package.json",
                                   "tsconfig.json", "next.config.ts",        "next.config.js", "next.config.mjs"};
    return files;
}

// --- watching -------------------------------------------------------------------------

void ControllerIdeSession::startDiskWatch(const QString& root)
{
    if (m_watchedRoot == root && !m_watchSubscriptions.empty())
        return;
    stopDiskWatch();
    m_watchedRoot = root;
    for (const QString& folder : watchedFolders())
        watchDirectory(root + QLatin1Char('/') + folder);
    for (const QString& name : watchedRootFiles())
        watchRootFile(name, root);
}

void ControllerIdeSession::watchDirectory(const QString& folder)
{
    const QString path = normalize(folder);
    if (m_watchedPaths.contains(path) || !QFileInfo(path).isDir())
        return;
    auto* watcher = new RecursiveFileWatcher(this);
    QString error;
    if (!watcher->start(path, RecursiveFileWatcher::Mode::recursiveFolder, &error)) {
        qWarning().noquote() << QStringLiteral("ControllerIdeSession._watchDirectory(") + path + "): " + error;
        delete watcher;
        return;
    }
    connect(watcher, &RecursiveFileWatcher::event, this, [this](const FileWatchEvent& e) { onDiskWatchEvent(e); });
    connect(watcher, &RecursiveFileWatcher::overflowed, this, [this] { onDiskWatchOverflow(); });
    connect(watcher, &RecursiveFileWatcher::failed, this, [this, path](const QString& failure) {
        qWarning().noquote() << QStringLiteral("ControllerIdeSession._watchDirectory(") + path + "): " + failure;
        retireFailedWatchPath(path);
    });
    m_watchSubscriptions.push_back(watcher);
    m_watchedPaths.append(path);
}

void ControllerIdeSession::watchRootFile(const QString& name, const QString& root)
{
    const QString path = normalize(root + QLatin1Char('/') + name);
    if (m_watchedPaths.contains(path) || !QFileInfo::exists(path))
        return;
    auto* watcher = new RecursiveFileWatcher(this);
    QString error;
    if (!watcher->start(path, RecursiveFileWatcher::Mode::singleFile, &error)) {
        qWarning().noquote() << QStringLiteral("ControllerIdeSession._watchRootFile(") + name + "): " + error;
        delete watcher;
        return;
    }
    connect(watcher, &RecursiveFileWatcher::event, this, [this](const FileWatchEvent& e) { onDiskWatchEvent(e); });
    connect(watcher, &RecursiveFileWatcher::overflowed, this, [this] { onDiskWatchOverflow(); });
    connect(watcher, &RecursiveFileWatcher::failed, this, [this, name, path](const QString& failure) {
        qWarning().noquote() << QStringLiteral("ControllerIdeSession._watchRootFile(") + name + "): " + failure;
        retireFailedWatchPath(path);
    });
    m_watchSubscriptions.push_back(watcher);
    m_watchedPaths.append(path);
}

void ControllerIdeSession::retireFailedWatchPath(const QString& path)
{
    m_watchedPaths.removeAll(path);
    const auto it = std::find_if(m_watchSubscriptions.begin(), m_watchSubscriptions.end(),
                                 [&](RecursiveFileWatcher* watcher) { return watcher->path() == path; });
    if (it != m_watchSubscriptions.end()) {
        (*it)->disconnect(this);
        (*it)->deleteLater();
        m_watchSubscriptions.erase(it);
    }
}

void ControllerIdeSession::ensureWatchCoversRelativePath(const QString& path)
{
    const QString normalized = normalize(path);
    if (!m_watchedRoot || normalized.isEmpty())
        return;
    const QString segment = normalized.section(QLatin1Char('/'), 0, 0);
    if (watchedFolders().contains(segment))
        watchDirectory(*m_watchedRoot + QLatin1Char('/') + segment);
}

void ControllerIdeSession::stopDiskWatch()
{
    if (m_watchBatchTimer)
        m_watchBatchTimer->stop();
    m_pendingWatchPaths.clear();
    if (m_diskRevisionNotifyTimer)
        m_diskRevisionNotifyTimer->stop();
    m_diskRevisionNotifyPending = false;
    for (RecursiveFileWatcher* watcher : m_watchSubscriptions) {
        watcher->disconnect(this);
        watcher->deleteLater();
    }
    m_watchSubscriptions.clear();
    m_watchedPaths.clear();
    m_watchedRoot.reset();
}

// --- watch events ------------------------------------------------------------------------

void ControllerIdeSession::onDiskWatchEvent(const FileWatchEvent& event)
{
    // A new folder is no change of a file; the files put into it are reported.
    if (!m_watchedRoot || (event.isDirectory && event.kind == FileWatchEvent::Kind::created))
        return;
    noteWatchEventPath(event.path, *m_watchedRoot);
    if (event.kind == FileWatchEvent::Kind::moved && event.destination)
        noteWatchEventPath(*event.destination, *m_watchedRoot);
}

void ControllerIdeSession::onDiskWatchOverflow()
{
    // Events were lost: the batch cannot say what changed, so the whole
    // folder is compared again, once.
    if (m_watchBatchTimer)
        m_watchBatchTimer->stop();
    const QStringList pending = std::exchange(m_pendingWatchPaths, {});
    for (const QString& path : pending)
        applyExternalDiskChange(path);
    auto refresh = refreshFromDisk(true);
    GuardedScope::start(std::move(refresh));
}

void ControllerIdeSession::noteWatchEventPath(const QString& absolutePath, const QString& root)
{
    const QString path = ProjectWorkspaceHelper::relativePath(normalize(absolutePath), root);
    if (path.isEmpty() || !ProjectDiskSyncHelper::shouldIncludeInCloudSync(path))
        return;
    const auto until = m_watchSuppressedUntil.value(path);
    if (until && *until > AppClock::instance().monotonicMs())
        return;
    if (!m_pendingWatchPaths.contains(path))
        m_pendingWatchPaths.append(path);
    if (!m_watchBatchTimer)
        m_watchBatchTimer = AppClock::instance().createTimer();
    m_watchBatchTimer->start(watchBatchDelay, false, [this] {
        const QStringList batch = std::exchange(m_pendingWatchPaths, {});
        for (const QString& path : batch)
            applyExternalDiskChange(path);
    });
}

void ControllerIdeSession::applyExternalDiskChange(const QString& path)
{
    if (m_dirtyPaths.contains(path)) {
        // The unsaved edit wins over the outside change, but it may no longer
        // silently overwrite it: the tab is marked and its save waits for the
        // user's choice.
        if (!m_changedOnDiskPaths.contains(path)) {
            m_changedOnDiskPaths.append(path);
            notifyListeners();
        }
        return;
    }
    if (m_openFilePaths.contains(path))
        m_editedContents.remove(path);
    notifyLocalDiskWrite(path);
    notifyCloudSyncLocalPathChanged(path);
    try {
        if (m_deps.noteDiskEditDuringActiveTurn)
            m_deps.noteDiskEditDuringActiveTurn(path);
    } catch (...) {
    }
}

bool ControllerIdeSession::isChangedOnDisk(const QString& path) const
{
    return m_changedOnDiskPaths.contains(normalize(path));
}

void ControllerIdeSession::resolveChangedOnDisk(const QString& path, bool overwriteDisk)
{
    const QString key = normalize(path);
    if (m_changedOnDiskPaths.removeAll(key) == 0)
        return;
    if (overwriteDisk) {
        notifyListeners();
        startFlushWithoutWaiting(key);
        return;
    }
    reloadPathsFromDisk({key});
}

// --- fingerprints and refresh ---------------------------------------------------------------

QString ControllerIdeSession::diskContentFingerprint(const QString& root, const QStringList& rootFiles,
                                                     const QStringList& folders)
{
    QString text;
    const auto line = [&](const QString& relative, const QFileInfo& info) {
        text += relative + QLatin1Char(':') + QString::number(info.lastModified().toMSecsSinceEpoch())
                + QLatin1Char(':') + QString::number(info.size()) + QLatin1Char('\n');
    };
    for (const QString& name : rootFiles) {
        const QFileInfo info(root + QLatin1Char('/') + name);
        if (info.isFile())
            line(name, info);
    }
    for (const QString& folder : folders) {
        const QString base = root + QLatin1Char('/') + folder;
        if (!QFileInfo(base).isDir())
            continue;
        QStringList files;
        ProjectDiskWalkHelper::forEachFile(
            base,
            [&](const QString&, const ProjectDiskWalkHelper::FileEntry& entry) { files.append(entry.absolutePath()); },
            [](const QString& relativeFolder) {
                return ProjectDiskWalkHelper::shouldSkipHeavyGeneratedDirectory(relativeFolder);
            });
        files.sort();
        for (const QString& absolute : std::as_const(files)) {
            QString relative = absolute.mid(root.size());
            if (relative.startsWith(QLatin1Char('/')) || relative.startsWith(QLatin1Char('\\')))
                relative.remove(0, 1);
            relative.replace(QLatin1Char('\\'), QLatin1Char('/'));
            const QFileInfo info(absolute);
            if (info.exists())
                line(relative, info);
        }
    }
    return text;
}

QCoro::Task<QString> ControllerIdeSession::fingerprintDiskContentAsync(QString root)
{
    const DiskFingerprintIsolateArgs args{root, watchedRootFiles(), watchedFolders()};
    try {
        auto run = BackgroundIsolateHelper::instance().run(
            [](const DiskFingerprintIsolateArgs& a) { return diskContentFingerprint(a.root, a.rootFiles, a.folders); },
            args, BackgroundIsolateHelper::RunOptions{true, 0});
        QString fingerprint = co_await run;
        co_return fingerprint;
    } catch (const std::exception& error) {
        qWarning().noquote() << "ControllerIdeSession._fingerprintDiskContentAsync: " + QString::fromUtf8(error.what());
    }
    co_return m_diskFingerprint.value_or(QString());
}

void ControllerIdeSession::rememberDiskFingerprint()
{
    if (!m_lastExportPath) {
        m_diskFingerprint.reset();
        return;
    }
    auto remember = rememberDiskFingerprintAsync(*m_lastExportPath);
    GuardedScope::start(std::move(remember));
}

QCoro::Task<void> ControllerIdeSession::rememberDiskFingerprintAsync(QString root)
{
    std::weak_ptr<bool> alive = m_alive;
    try {
        auto compute = fingerprintDiskContentAsync(root);
        const QString fingerprint = co_await compute;
        if (!alive.expired() && m_lastExportPath == root)
            m_diskFingerprint = fingerprint;
    } catch (const std::exception& error) {
        qWarning().noquote() << "ControllerIdeSession._rememberDiskFingerprintAsync: "
                                    + QString::fromUtf8(error.what());
    }
}

QCoro::Task<void> ControllerIdeSession::refreshFromDisk(bool force)
{
    if (!m_diskSourceOfTruth || !m_lastExportPath)
        co_return;
    const int generation = ++m_refreshGeneration;
    const QString root = *m_lastExportPath;
    std::weak_ptr<bool> alive = m_alive;
    const auto stillCurrent = [&] {
        return !alive.expired() && m_refreshGeneration == generation && m_lastExportPath == root
               && m_diskSourceOfTruth;
    };
    co_await yieldToEventLoop();
    if (!stillCurrent())
        co_return;
    auto compute = fingerprintDiskContentAsync(root);
    const QString fingerprint = co_await compute;
    if (!stillCurrent())
        co_return;
    if (!force && !m_diskFingerprint) {
        m_diskFingerprint = fingerprint;
        co_return;
    }
    if (!force && m_diskFingerprint == fingerprint)
        co_return;
    for (const QString& open : std::as_const(m_openFilePaths))
        if (!m_dirtyPaths.contains(open))
            m_editedContents.remove(open);
    ++m_diskRevision;
    m_diskFingerprint = fingerprint;
    if (m_deps.invalidateDiskReadCache)
        m_deps.invalidateDiskReadCache(root);
    scheduleDiskRevisionNotify();
}

void ControllerIdeSession::reloadPathsFromDisk(const QStringList& paths)
{
    if (!m_lastExportPath)
        return;
    bool openAmong = false;
    for (const QString& raw : paths) {
        const QString path = normalize(raw);
        cancelSaveTimer(path);
        unmarkPathDirty(path);
        m_changedOnDiskPaths.removeAll(path);
        m_editedContents.remove(path);
        if (UndoRedoController* history = IdeEditorUndoStackHelper::existingControllerForPath(path))
            history->clear();
        if (m_openFilePaths.contains(path)) {
            openAmong = true;
            const auto text = m_deps.readProjectFile ? m_deps.readProjectFile(*m_lastExportPath, path) : std::nullopt;
            if (text)
                m_syncedCleanContents.insert(path, *text);
        }
    }
    if (!openAmong) {
        notifyListeners();
        return;
    }
    if (m_deps.invalidateDiskReadCache)
        m_deps.invalidateDiskReadCache(*m_lastExportPath);
    ++m_diskRevision;
    scheduleDiskRevisionNotify();
}

void ControllerIdeSession::discardUnsavedEditsAndRefreshFromDisk()
{
    for (const QString& path : m_diskSaveTimers.keys())
        cancelSaveTimer(path);
    m_dirtyPaths.clear();
    m_changedOnDiskPaths.clear();
    publishDirtyPaths();
    m_editedContents.clear();
    IdeEditorUndoStackHelper::discardAll();
    auto refresh = refreshFromDisk(true);
    GuardedScope::start(std::move(refresh));
    if (!m_lastExportPath || !m_deps.readProjectFile)
        return;
    for (const QString& open : std::as_const(m_openFilePaths))
        if (const auto text = m_deps.readProjectFile(*m_lastExportPath, open))
            m_syncedCleanContents.insert(open, *text);
}

QCoro::Task<void> ControllerIdeSession::restoreProjectPathIfExists(std::optional<QString> localPath,
                                                                   QString projectId, bool watchDisk)
{
    std::weak_ptr<bool> alive = m_alive;
    auto resolve = ProjectExportHelper::instance().resolveManagedProjectPath(localPath, projectId);
    const std::optional<QString> folder = co_await resolve;
    if (alive.expired() || !folder)
        co_return;
    setLastExportPath(*folder, watchDisk);
}
