/*
 * Turns raw file watcher events into batches of changed project paths. start creates the watchers
 * and connectWatcher routes their signals; noteEventPath filters each path into m_pending and
 * restarts the batch timer, which hands the batch to the listener when it fires. An overflow skips
 * the timer and passes on what was gathered at once. m_watchers and m_watchedPaths are changed
 * together, so a path listed as watched has its watcher. stop clears both but keeps the
 * suppression windows, which only clearSuppressions drops.
 */
#include "controller/ide_session_controller/ide_disk_watch.h"

#include "infra/clock/app_clock.h"
#include "infra/file_system/atomic_file_writer.h"
#include "infra/file_system/recursive_file_watcher.h"
#include "services/project/project_disk_sync_helper.h"
#include "services/project/project_workspace_helper.h"

#include <QDebug>
#include <QFileInfo>
#include <QObject>

#include <algorithm>
#include <utility>

const QStringList& IdeDiskWatch::watchedFolders()
{
    static const QStringList folders{"lib",    "assets",     "test",  "src",    "public",  "app",
                                     "components", "pages", "hooks", "styles", "content", "scripts"};
    return folders;
}

const QStringList& IdeDiskWatch::watchedRootFiles()
{
    static const QStringList files{"pubspec.yaml",  "analysis_options.yaml", "index.html",     "package.json",
                                   "tsconfig.json", "next.config.ts",        "next.config.js", "next.config.mjs"};
    return files;
}

IdeDiskWatch::IdeDiskWatch(QObject* context, Listener listener)
    : m_context(context), m_listener(std::move(listener))
{
}

IdeDiskWatch::~IdeDiskWatch() = default;

void IdeDiskWatch::start(const QString& root)
{
    // A repeated start on the same root keeps the running watchers and the pending batch. If no
    // watcher could be made last time, it tries again.
    if (m_root == root && !m_watchers.empty())
        return;
    // Must come before m_root is set, since stop resets it.
    stop();
    m_root = root;
    for (const QString& folder : watchedFolders())
        watchDirectory(root + QLatin1Char('/') + folder);
    for (const QString& name : watchedRootFiles())
        watchRootFile(name, root);
}

void IdeDiskWatch::watchDirectory(const QString& folder)
{
    const QString path = ProjectDiskSyncHelper::normalizePath(folder);
    // The first test lets coverRelativePath call this repeatedly without doubling a watcher. A
    // folder that doesn't exist yet is passed over and can be added later.
    if (m_watchedPaths.contains(path) || !QFileInfo(path).isDir())
        return;
    auto* watcher = new RecursiveFileWatcher(m_context);
    const QString prefix = QStringLiteral("ControllerIdeSession._watchDirectory(") + path + "): ";
    QString error;
    if (!watcher->start(path, RecursiveFileWatcher::Mode::recursiveFolder, &error)) {
        qWarning().noquote() << prefix + error;
        // Deleted at once, unlike in retireFailedPath: none of its signals is connected yet.
        delete watcher;
        return;
    }
    connectWatcher(watcher, prefix, path);
}

void IdeDiskWatch::watchRootFile(const QString& name, const QString& root)
{
    const QString path = ProjectDiskSyncHelper::normalizePath(root + QLatin1Char('/') + name);
    if (m_watchedPaths.contains(path) || !QFileInfo::exists(path))
        return;
    auto* watcher = new RecursiveFileWatcher(m_context);
    const QString prefix = QStringLiteral("ControllerIdeSession._watchRootFile(") + name + "): ";
    QString error;
    if (!watcher->start(path, RecursiveFileWatcher::Mode::singleFile, &error)) {
        qWarning().noquote() << prefix + error;
        delete watcher;
        return;
    }
    connectWatcher(watcher, prefix, path);
}

void IdeDiskWatch::connectWatcher(RecursiveFileWatcher* watcher, const QString& failurePrefix, const QString& path)
{
    // Naming m_context as receiver in all three connections is what lets `disconnect(m_context)`
    // cut them together, after which no lambda holding `this` is called for that watcher.
    QObject::connect(watcher, &RecursiveFileWatcher::event, m_context,
                     [this](const FileWatchEvent& e) { onEvent(e); });
    QObject::connect(watcher, &RecursiveFileWatcher::overflowed, m_context, [this] { onOverflow(); });
    QObject::connect(watcher, &RecursiveFileWatcher::failed, m_context,
                     [this, failurePrefix, path](const QString& failure) {
                         qWarning().noquote() << failurePrefix + failure;
                         retireFailedPath(path);
                     });
    m_watchers.push_back(watcher);
    m_watchedPaths.append(path);
}

void IdeDiskWatch::retireFailedPath(const QString& path)
{
    // Forgetting the path lets a later watchDirectory or watchRootFile call set up a new watcher
    // for it.
    m_watchedPaths.removeAll(path);
    const auto it = std::find_if(m_watchers.begin(), m_watchers.end(),
                                 [&](RecursiveFileWatcher* watcher) { return watcher->path() == path; });
    if (it != m_watchers.end()) {
        (*it)->disconnect(m_context);
        (*it)->deleteLater();
        m_watchers.erase(it);
    }
}

void IdeDiskWatch::coverRelativePath(const QString& path)
{
    const QString normalized = ProjectDiskSyncHelper::normalizePath(path);
    if (!m_root || normalized.isEmpty())
        return;
    // For `lib/a/b.dart` the segment is `lib`, and the whole of `lib` under the root gets watched.
    // A path whose first segment is not a watched folder, such as a root file, changes nothing.
    const QString segment = normalized.section(QLatin1Char('/'), 0, 0);
    if (watchedFolders().contains(segment))
        watchDirectory(*m_root + QLatin1Char('/') + segment);
}

void IdeDiskWatch::stop()
{
    // Stopped along with clearing the batch: a timer left running would announce an empty one.
    if (m_batchTimer)
        m_batchTimer->stop();
    m_pending.clear();
    for (RecursiveFileWatcher* watcher : m_watchers) {
        watcher->disconnect(m_context);
        watcher->deleteLater();
    }
    m_watchers.clear();
    m_watchedPaths.clear();
    m_root.reset();
}

void IdeDiskWatch::suppress(const QString& path, std::chrono::milliseconds window)
{
    // Stores a deadline, and a later call replaces it even with an earlier one. Called at 10000
    // with a window of 2000, it ignores events up to 11999; one at 12000 counts again.
    m_suppressedUntil.insert(path, AppClock::instance().monotonicMs() + window.count());
}

void IdeDiskWatch::onEvent(const FileWatchEvent& event)
{
    // A new folder is no change of a file; the files put into it are reported.
    if (!m_root || (event.isDirectory && event.kind == FileWatchEvent::Kind::created))
        return;
    // A move touches two files, so the old path and the new one are both noted, each filtered on
    // its own.
    noteEventPath(event.path, *m_root);
    if (event.kind == FileWatchEvent::Kind::moved && event.destination)
        noteEventPath(*event.destination, *m_root);
}

void IdeDiskWatch::onOverflow()
{
    if (m_batchTimer)
        m_batchTimer->stop();
    // Emptied before the listener runs, so the same paths are not announced a second time by a
    // later batch.
    const QStringList pending = std::exchange(m_pending, {});
    m_listener.eventsLost(pending);
}

void IdeDiskWatch::noteEventPath(const QString& absolutePath, const QString& root)
{
    // Made relative first, because the filter, the suppression windows and the batch all work on
    // project-relative paths.
    const QString path = ProjectWorkspaceHelper::relativePath(ProjectDiskSyncHelper::normalizePath(absolutePath), root);
    if (path.isEmpty() || !ProjectDiskSyncHelper::shouldIncludeInCloudSync(path))
        return;
    // A save's temporary file is no change of the project: the save's rename
    // over its file is.
    if (AtomicFileWriter::isTemporaryName(path.mid(path.lastIndexOf(QLatin1Char('/')) + 1)))
        return;
    // Checked when the event arrives, not when the batch goes out: a path already pending stays
    // there despite a later suppress, unless dropPending removes it.
    const auto until = m_suppressedUntil.value(path);
    if (until && *until > AppClock::instance().monotonicMs())
        return;
    if (!m_pending.contains(path))
        m_pending.append(path);
    if (!m_batchTimer)
        m_batchTimer = AppClock::instance().createTimer();
    // Each accepted event restarts the wait, also for a path already in the batch: events at 0,
    // 300 and 700 ms give one batch at 1200 ms.
    m_batchTimer->start(watchBatchDelay, false, [this] { m_listener.changedOutside(std::exchange(m_pending, {})); });
}
