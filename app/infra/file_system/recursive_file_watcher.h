#pragma once
// Watches one folder and everything below it, or one file, through inotify and
// reports created, modified, deleted and moved paths. Folders created later
// are watched as they appear (and the files already inside them reported);
// a move inside the watched tree is paired by its cookie into one event.
// When the kernel's queue overflowed, events were lost: overflowed() is
// emitted once so the owner can re-read everything, and the folder watches
// are rebuilt. The descriptor is read only when the kernel signals data, so an
// idle watch costs nothing. Events arrive on the thread that created the
// watcher (its event loop).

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
    // How often the descriptor was read; an idle watch does not read.
    quint64 readCount() const { return m_readCount; }

Q_SIGNALS:
    void event(const FileWatchEvent& event);
    void overflowed();
    // The watched folder or file's folder went away, or reading failed.
    void failed(const QString& error);

private:
    void readEvents();
    void addFolderTree(const QString& folder, bool reportFiles);
    bool addFolder(const QString& folder);
    void removeFolderTree(const QString& folder);
    bool accepts(const QString& absolutePath) const;

    int m_fd = -1;
    std::unique_ptr<QSocketNotifier> m_notifier;
    Mode m_mode = Mode::recursiveFolder;
    QString m_path;
    QString m_fileName; // singleFile: the watched name inside its folder
    QHash<int, QString> m_folderByDescriptor;
    QHash<QString, int> m_descriptorByFolder;
    quint64 m_readCount = 0;
    bool m_failed = false;
};
