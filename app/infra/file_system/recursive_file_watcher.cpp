#include "infra/file_system/recursive_file_watcher.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QSocketNotifier>
#include <QtConcurrent/QtConcurrentRun>

#include <dirent.h>
#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>
#include <vector>

namespace {

constexpr uint32_t folderMask = IN_CREATE | IN_DELETE | IN_MODIFY | IN_CLOSE_WRITE | IN_MOVED_FROM | IN_MOVED_TO
                                | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR | IN_DONT_FOLLOW | IN_EXCL_UNLINK;

// How long start() walks a tree on its own thread; a larger tree (a project
// of many thousand folders and files) is walked on by a worker.
qint64 startWalkBudgetNs = 4'000'000;

QString osError(int code)
{
    return QString::fromLocal8Bit(std::strerror(code));
}

bool isDotOrDotDot(const char* name)
{
    return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

} // namespace

// The folders below a watched one, found by reading the folders' entries
// (their types come with them; only a file system that gives none is asked
// per entry) and watched as they are found, each before its own entries are
// read: a folder made inside one already watched is reported by its parent.
// Links are not followed: a link to a folder outside would widen the watch.
struct RecursiveFileWatcher::FolderWalk {
    std::vector<QByteArray> toRead; // watched folders whose entries are not read yet
    std::vector<std::pair<int, QString>> watched; // descriptor and folder, as found
    // Set for a walk that goes on after start() returned: a file written since
    // then into a folder that was not watched yet is collected in `changed`,
    // since no event of the kernel tells of it.
    std::optional<timespec> changedSince;
    std::vector<QString> changed;

    bool isChanged(int folder, const char* name) const
    {
        struct stat status {};
        if (::fstatat(folder, name, &status, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(status.st_mode))
            return false;
        const auto notBefore = [this](const timespec& time) {
            return time.tv_sec > changedSince->tv_sec ||
                   (time.tv_sec == changedSince->tv_sec && time.tv_nsec >= changedSince->tv_nsec);
        };
        return notBefore(status.st_mtim) || notBefore(status.st_ctim);
    }

    // Reads folders until none is left, or until `budgetNs` has passed (then
    // false; the rest stays in toRead).
    bool run(int fd, std::optional<qint64> budgetNs)
    {
        QElapsedTimer elapsed;
        elapsed.start();
        while (!toRead.empty()) {
            if (budgetNs && elapsed.nsecsElapsed() > *budgetNs)
                return false;
            const QByteArray folder = std::move(toRead.back());
            toRead.pop_back();
            DIR* dir = ::opendir(folder.constData());
            if (!dir)
                continue;
            while (const dirent* entry = ::readdir(dir)) {
                unsigned char type = entry->d_type;
                if (changedSince && (type == DT_REG || type == DT_UNKNOWN) && isChanged(::dirfd(dir), entry->d_name))
                    changed.push_back(QFile::decodeName(folder + '/' + entry->d_name));
                if ((type != DT_DIR && type != DT_UNKNOWN) || isDotOrDotDot(entry->d_name))
                    continue;
                QByteArray path = folder + '/' + entry->d_name;
                if (type == DT_UNKNOWN) {
                    struct stat status {};
                    if (::lstat(path.constData(), &status) != 0 || !S_ISDIR(status.st_mode))
                        continue;
                }
                const int wd = inotify_add_watch(fd, path.constData(), folderMask);
                if (wd < 0)
                    continue;
                watched.emplace_back(wd, QFile::decodeName(path));
                toRead.push_back(std::move(path));
            }
            ::closedir(dir);
        }
        return true;
    }
};

RecursiveFileWatcher::RecursiveFileWatcher(QObject* parent) : QObject(parent) {}

void RecursiveFileWatcher::Testing::setStartWalkBudgetNs(qint64 budget)
{
    startWalkBudgetNs = budget;
}

RecursiveFileWatcher::~RecursiveFileWatcher()
{
    // A walk still running on a worker keeps the descriptor open until it ends.
    m_notifier.reset();
    m_descriptor.reset();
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
    m_descriptor = std::shared_ptr<void>(nullptr, [fd = m_fd](void*) { ::close(fd); });
    std::shared_ptr<FolderWalk> walk;
    if (mode == Mode::recursiveFolder) {
        if (!addFolder(m_path))
            return fail(osError(errno));
        walk = std::make_shared<FolderWalk>();
        walk->toRead.push_back(QFile::encodeName(m_path));
        walk->run(m_fd, startWalkBudgetNs);
        takeWatched(*walk);
    } else {
        // The file's folder is watched, not the file: a save that replaces
        // the file by a rename would end a watch on the old file itself.
        m_fileName = info.fileName();
        if (!addFolder(info.absolutePath()))
            return fail(osError(errno));
    }
    m_notifier = std::make_unique<QSocketNotifier>(m_fd, QSocketNotifier::Read);
    connect(m_notifier.get(), &QSocketNotifier::activated, this, [this] { readEvents(); });
    if (walk && !walk->toRead.empty())
        walkOnWorker(std::move(walk));
    return true;
}

void RecursiveFileWatcher::takeWatched(FolderWalk& walk)
{
    for (auto& [wd, folder] : walk.watched) {
        m_folderByDescriptor.insert(wd, folder);
        m_descriptorByFolder.insert(folder, wd);
    }
    walk.watched.clear();
}

void RecursiveFileWatcher::walkOnWorker(std::shared_ptr<FolderWalk> walk)
{
    // The events of the folders watched meanwhile wait in the kernel's queue
    // until their folders are known here.
    m_notifier->setEnabled(false);
    m_walking = true;
    // A little before now: a file's times come from a coarser clock.
    timespec now {};
    ::clock_gettime(CLOCK_REALTIME_COARSE, &now);
    now.tv_sec -= 1;
    walk->changedSince = now;
    auto* done = new QFutureWatcher<void>(this);
    connect(done, &QFutureWatcher<void>::finished, this, [this, done, walk] {
        done->deleteLater();
        m_walking = false;
        takeWatched(*walk);
        if (m_failed)
            return;
        for (const QString& path : std::exchange(walk->changed, {}))
            Q_EMIT event(FileWatchEvent{FileWatchEvent::Kind::modified, path, std::nullopt, false});
        m_notifier->setEnabled(true);
        readEvents();
        Q_EMIT walked();
    });
    done->setFuture(QtConcurrent::run([walk, fd = m_fd, keep = m_descriptor] { walk->run(fd, std::nullopt); }));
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
    if (!reportFiles) {
        // Only the folders are wanted: the same walk as the start's.
        FolderWalk walk;
        walk.toRead.push_back(QFile::encodeName(folder));
        walk.run(m_fd, std::nullopt);
        takeWatched(walk);
        return;
    }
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
            Q_EMIT event(FileWatchEvent{FileWatchEvent::Kind::created, entry, std::nullopt, true});
        } else {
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
