#pragma once
// Watches one folder and everything below it, or one file, through inotify and
// reports created, modified, deleted and moved paths. Folders created later
// are watched as they appear (and the files already inside them reported);
// a move inside the watched tree is paired by its cookie into one event.
// When the kernel's queue overflowed, events were lost: overflowed() is
// emitted once so the owner can re-read everything, and the folder watches
// are rebuilt. The descriptor is read only when the kernel signals data, so an
// idle watch costs nothing. Events arrive on the thread that created the
// watcher (its event loop). start() walks a small tree at once; a large one
// (many thousand entries) goes on being walked by a worker, and a folder's
// changes are reported from when that walk reached it.

#include <QHash>
#include <QObject>
#include <QString>

#include <memory>
#include <optional>

class QSocketNotifier;

struct FileWatchEvent {
    enum class Kind { created, modified, deleted, moved };
    Kind kind = Kind::modified;
    QString path; // absolute, "/" separators
    std::optional<QString> destination; // a move's new path
    bool isDirectory = false;
};

class RecursiveFileWatcher : public QObject {
    Q_OBJECT
public:
    enum class Mode { recursiveFolder, singleFile };

    explicit RecursiveFileWatcher(QObject* parent = nullptr);
    ~RecursiveFileWatcher() override;

    // Starts watching; false with `error` set when the path cannot be watched.
    bool start(const QString& path, Mode mode, QString* error = nullptr);
    const QString& path() const { return m_path; }
    int watchedFolderCount() const { return int(m_folderByDescriptor.size()); }
    struct Testing {
        // How long start() walks before a worker walks on (4 ms).
        static void setStartWalkBudgetNs(qint64 budget);
    };

    // Whether every folder of the tree is watched: a large tree is walked on
    // by a worker after start() returns, and walked() says when it is done.
    bool isWalking() const { return m_walking; }
    // How often the descriptor was read; an idle watch does not read.
    quint64 readCount() const { return m_readCount; }

Q_SIGNALS:
    void event(const FileWatchEvent& event);
    void overflowed();
    // The watched folder or file's folder went away, or reading failed.
    void failed(const QString& error);
    // The walk of a large tree that went on after start() has ended.
    void walked();

private:
    struct FolderWalk;

    void takeWatched(FolderWalk& walk);
    void walkOnWorker(std::shared_ptr<FolderWalk> walk);
    void readEvents();
    void addFolderTree(const QString& folder, bool reportFiles);
    bool addFolder(const QString& folder);
    void removeFolderTree(const QString& folder);
    bool accepts(const QString& absolutePath) const;

    int m_fd = -1;
    std::shared_ptr<void> m_descriptor; // closes m_fd once neither this nor a walk uses it
    bool m_walking = false;
    std::unique_ptr<QSocketNotifier> m_notifier;
    Mode m_mode = Mode::recursiveFolder;
    QString m_path;
    QString m_fileName; // singleFile: the watched name inside its folder
    QHash<int, QString> m_folderByDescriptor;
    QHash<QString, int> m_descriptorByFolder;
    quint64 m_readCount = 0;
    bool m_failed = false;
};
