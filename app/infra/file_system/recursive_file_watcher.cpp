#include "infra/file_system/recursive_file_watcher.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSocketNotifier>

#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace {

constexpr uint32_t folderMask = IN_CREATE | IN_DELETE | IN_MODIFY | IN_CLOSE_WRITE | IN_MOVED_FROM | IN_MOVED_TO
                                | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR | IN_DONT_FOLLOW | IN_EXCL_UNLINK;

QString osError(int code)
{
    return QString::fromLocal8Bit(std::strerror(code));
}

} // namespace

RecursiveFileWatcher::RecursiveFileWatcher(QObject* parent) : QObject(parent) {}

RecursiveFileWatcher::~RecursiveFileWatcher()
{
    m_notifier.reset();
    if (m_fd >= 0)
        ::close(m_fd);
}

bool RecursiveFileWatcher::start(const QString& path, Mode mode, QString* error)
{
    const auto fail = [&](const QString& text) {
        if (error)
            *error = text;
        return false;
    };
    if (m_fd >= 0)
        return fail(QStringLiteral("already watching ") + m_path);
    m_mode = mode;
    m_path = QDir::cleanPath(QString(path).replace(QLatin1Char('\\'), QLatin1Char('/')));
    const QFileInfo info(m_path);
    if (mode == Mode::recursiveFolder ? !info.isDir() : !info.exists())
        return fail(QStringLiteral("no such ") + (mode == Mode::recursiveFolder ? "folder: " : "file: ") + m_path);
    m_fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (m_fd < 0)
        return fail(osError(errno));
    if (mode == Mode::recursiveFolder) {
        if (!addFolder(m_path))
            return fail(osError(errno));
        addFolderTree(m_path, false);
    } else {
        // The file's folder is watched, not the file: a save that replaces
        // the file by a rename would end a watch on the old file itself.
        m_fileName = info.fileName();
        if (!addFolder(info.absolutePath()))
            return fail(osError(errno));
    }
    m_notifier = std::make_unique<QSocketNotifier>(m_fd, QSocketNotifier::Read);
    connect(m_notifier.get(), &QSocketNotifier::activated, this, [this] { readEvents(); });
    return true;
}

bool RecursiveFileWatcher::addFolder(const QString& folder)
{
    const int wd = inotify_add_watch(m_fd, QFile::encodeName(folder).constData(), folderMask);
    if (wd < 0)
        return false;
    m_folderByDescriptor.insert(wd, folder);
    m_descriptorByFolder.insert(folder, wd);
    return true;
}

void RecursiveFileWatcher::addFolderTree(const QString& folder, bool reportFiles)
{
    // Links are not followed: a link to a folder outside would widen the watch.
    QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        const QFileInfo info = it.fileInfo();
        const QString entry = it.filePath();
        if (info.isSymLink())
            continue;
        if (info.isDir()) {
            if (!m_descriptorByFolder.contains(entry))
                addFolder(entry);
            if (reportFiles)
                Q_EMIT event(FileWatchEvent{FileWatchEvent::Kind::created, entry, std::nullopt, true});
        } else if (reportFiles) {
            // Files that appeared in a new folder before its watch existed.
            Q_EMIT event(FileWatchEvent{FileWatchEvent::Kind::created, entry, std::nullopt, false});
        }
    }
}

void RecursiveFileWatcher::removeFolderTree(const QString& folder)
{
    const QString below = folder + QLatin1Char('/');
    const QStringList folders = m_descriptorByFolder.keys();
    for (const QString& watched : folders) {
        if (watched != folder && !watched.startsWith(below))
            continue;
        const int wd = m_descriptorByFolder.take(watched);
        m_folderByDescriptor.remove(wd);
        inotify_rm_watch(m_fd, wd);
    }
}

bool RecursiveFileWatcher::accepts(const QString& absolutePath) const
{
    if (m_mode == Mode::recursiveFolder)
        return true;
    return QFileInfo(absolutePath).fileName() == m_fileName;
}

void RecursiveFileWatcher::readEvents()
{
    if (m_failed)
        return;
    ++m_readCount;
    struct MoveFrom {
        uint32_t cookie;
        QString path;
        bool isDirectory;
    };
    std::vector<MoveFrom> pendingMoves;
    std::vector<FileWatchEvent> out;
    bool overflow = false;
    bool rootGone = false;
    alignas(inotify_event) char buffer[64 * 1024];
    for (;;) {
        const ssize_t length = ::read(m_fd, buffer, sizeof buffer);
        if (length < 0) {
            if (errno == EINTR)
                continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK)
                break;
            m_failed = true;
            m_notifier->setEnabled(false);
            Q_EMIT failed(osError(errno));
            return;
        }
        if (length == 0)
            break;
        for (ssize_t offset = 0; offset < length;) {
            const auto* raw = reinterpret_cast<const inotify_event*>(buffer + offset);
            offset += ssize_t(sizeof(inotify_event) + raw->len);
            if (raw->mask & IN_Q_OVERFLOW) {
                overflow = true;
                continue;
            }
            const QString folder = m_folderByDescriptor.value(raw->wd);
            if (raw->mask & IN_IGNORED) {
                m_descriptorByFolder.remove(m_folderByDescriptor.take(raw->wd));
                continue;
            }
            if (folder.isEmpty())
                continue;
            if (raw->mask & (IN_DELETE_SELF | IN_MOVE_SELF)) {
                const QString watchedFolder =
                    m_mode == Mode::recursiveFolder ? m_path : QFileInfo(m_path).absolutePath();
                if (folder == watchedFolder)
                    rootGone = true;
                continue;
            }
            const QString name = raw->len > 0 ? QFile::decodeName(raw->name) : QString();
            if (name.isEmpty())
                continue;
            const QString path = folder + QLatin1Char('/') + name;
            const bool isDirectory = raw->mask & IN_ISDIR;
            if (m_mode == Mode::singleFile && !accepts(path))
                continue;
            if (raw->mask & IN_MOVED_FROM) {
                pendingMoves.push_back({raw->cookie, path, isDirectory});
                continue;
            }
            if (raw->mask & IN_MOVED_TO) {
                const auto from = std::find_if(pendingMoves.begin(), pendingMoves.end(),
                                               [&](const MoveFrom& m) { return m.cookie == raw->cookie; });
                if (isDirectory && m_mode == Mode::recursiveFolder) {
                    if (from != pendingMoves.end())
                        removeFolderTree(from->path);
                    if (!m_descriptorByFolder.contains(path))
                        addFolder(path);
                    addFolderTree(path, false);
                }
                if (from != pendingMoves.end()) {
                    out.push_back({FileWatchEvent::Kind::moved, from->path, path, isDirectory});
                    pendingMoves.erase(from);
                } else {
                    out.push_back({FileWatchEvent::Kind::created, path, std::nullopt, isDirectory});
                }
                continue;
            }
            if (raw->mask & IN_CREATE) {
                out.push_back({FileWatchEvent::Kind::created, path, std::nullopt, isDirectory});
                if (isDirectory && m_mode == Mode::recursiveFolder) {
                    // Emitted in order after this batch: flush what came before.
                    for (const FileWatchEvent& e : out)
                        Q_EMIT event(e);
                    out.clear();
                    if (addFolder(path))
                        addFolderTree(path, true);
                }
                continue;
            }
            if (raw->mask & IN_DELETE) {
                if (isDirectory)
                    removeFolderTree(path);
                out.push_back({FileWatchEvent::Kind::deleted, path, std::nullopt, isDirectory});
                continue;
            }
            if (raw->mask & (IN_MODIFY | IN_CLOSE_WRITE))
                out.push_back({FileWatchEvent::Kind::modified, path, std::nullopt, isDirectory});
        }
    }
    // A move whose other half lies outside the watched tree.
    for (const MoveFrom& move : pendingMoves) {
        if (move.isDirectory)
            removeFolderTree(move.path);
        out.push_back({FileWatchEvent::Kind::deleted, move.path, std::nullopt, move.isDirectory});
    }
    for (const FileWatchEvent& e : out)
        Q_EMIT event(e);
    if (overflow) {
        if (m_mode == Mode::recursiveFolder && QFileInfo(m_path).isDir())
            addFolderTree(m_path, false);
        Q_EMIT overflowed();
    }
    if (rootGone) {
        m_failed = true;
        m_notifier->setEnabled(false);
        Q_EMIT failed(QStringLiteral("the watched folder was removed or moved"));
    }
}
