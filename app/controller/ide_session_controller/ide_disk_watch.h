#pragma once
// The watch of the project folder: one watcher per watched folder and root
// file, the paths its events name gathered into batches (watchBatchDelay after
// the last event), and the windows in which a path's events are ignored
// because the application wrote it itself. The owner hears of each batch and
// of lost events. Paths are project-relative and normalised.

#include "controller/ide_session_controller/ide_session_path_map.h"

#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class AppTimer;
class QObject;
class RecursiveFileWatcher;
struct FileWatchEvent;

class IdeDiskWatch {
public:
    static constexpr std::chrono::milliseconds watchBatchDelay{500};
    // Only these folders and root files are watched and fingerprinted: build
    // and dependency folders never produce events.
    static const QStringList& watchedFolders();
    static const QStringList& watchedRootFiles();

    struct Listener {
        // The paths changed outside the application, in the order reported.
        std::function<void(const QStringList& paths)> changedOutside;
        // Events were lost; `pending` is the batch gathered so far.
        std::function<void(const QStringList& pending)> eventsLost;
    };

    // The watchers live as children of `context`.
    IdeDiskWatch(QObject* context, Listener listener);
    ~IdeDiskWatch();

    const std::optional<QString>& root() const { return m_root; }
    const QStringList& watchedPaths() const { return m_watchedPaths; }
    void start(const QString& root);
    // Ends the watch and drops the batch gathered so far.
    void stop();
    // Starts watching the watched folder `path` lies in when it came into
    // being after the watch began.
    void coverRelativePath(const QString& path);
    // Events of `path` are ignored for `window` from now.
    void suppress(const QString& path, std::chrono::milliseconds window);
    void dropPending(const QString& path) { m_pending.removeAll(path); }
    void clearSuppressions() { m_suppressedUntil.clear(); }

private:
    void watchDirectory(const QString& folder);
    void watchRootFile(const QString& name, const QString& root);
    void connectWatcher(RecursiveFileWatcher* watcher, const QString& failurePrefix, const QString& path);
    void retireFailedPath(const QString& path);
    void onEvent(const FileWatchEvent& event);
    void onOverflow();
    void noteEventPath(const QString& absolutePath, const QString& root);

    QObject* m_context;
    Listener m_listener;
    std::optional<QString> m_root;
    QStringList m_watchedPaths;
    // Owned; each is deleted later, as it may be the sender of the event being handled.
    std::vector<RecursiveFileWatcher*> m_watchers;
    std::unique_ptr<AppTimer> m_batchTimer;
    QStringList m_pending;
    IdeSessionPathMap<qint64> m_suppressedUntil; // monotonic ms
};
