// The walk over a project folder, and the generated folders it keeps out of.
#include "services/project/project_disk_walk_helper.h"

#include "infra/file_system/atomic_file_writer.h"

#include <QFile>
#include <QStringList>
#include <QThread>

#include <dirent.h>
#include <sys/stat.h>
#include <time.h>

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace {

bool isHeavyName(QStringView name)
{
    static const char* const heavy[] = {"node_modules", ".dart_tool", "build",  ".git",     ".orvane",
                                        ".next",        ".turbo",     ".vercel", "blobs",   "coverage",
                                        ".pub",         "dist",       "out",    ".idea",    ".gradle"};
    for (const char* item : heavy)
        if (name == QLatin1String(item))
            return true;
    return false;
}

bool isStubName(QStringView name)
{
    static const char* const stubs[] = {"node_modules", ".git", ".next",     ".turbo", ".vercel", "blobs",
                                        ".gradle",      ".dart_tool", "coverage", ".pub", "dist",    "out"};
    for (const char* item : stubs)
        if (name == QLatin1String(item))
            return true;
    return false;
}

QString lastSegmentOf(const QString& path)
{
    const QString normal = QString(path).replace(QLatin1Char('\\'), QLatin1Char('/'));
    return normal.mid(normal.lastIndexOf(QLatin1Char('/')) + 1);
}

struct Pending {
    QByteArray absolute; // encoded for the OS
    QString relative;    // empty for the root
};

// Lists one folder: files go to onFile(relative), folders to onDirectory and,
// unless skipped, to descend(Pending). Links and special entries are passed
// over; a folder that cannot be opened lists nothing.
template <typename File, typename Directory, typename Descend>
void readFolder(const Pending& folder, const File& onFile, const Directory& onDirectory,
                const ProjectDiskWalkHelper::ShouldSkipDirectory& shouldSkipDirectory, const Descend& descend)
{
    DIR* dir = ::opendir(folder.absolute.constData());
    if (!dir)
        return;
    struct Closer {
        DIR* dir;
        ~Closer() { ::closedir(dir); }
    } closer{dir};
    while (const dirent* entry = ::readdir(dir)) {
        const char* name = entry->d_name;
        if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0)))
            continue;
        QByteArray absolute = folder.absolute + '/' + name;
        unsigned char type = entry->d_type;
        if (type == DT_UNKNOWN) {
            struct stat st {};
            if (::lstat(absolute.constData(), &st) != 0)
                continue;
            type = S_ISDIR(st.st_mode) ? DT_DIR : S_ISREG(st.st_mode) ? DT_REG : DT_LNK;
        }
        if (type != DT_DIR && type != DT_REG)
            continue;
        const QString nameText = QFile::decodeName(name);
        QString relative = folder.relative.isEmpty() ? nameText : folder.relative + QLatin1Char('/') + nameText;
        if (relative.isEmpty())
            continue;
        if (type == DT_DIR) {
            onDirectory(relative);
            if (!shouldSkipDirectory || !shouldSkipDirectory(relative))
                descend(Pending{std::move(absolute), std::move(relative)});
        } else {
            onFile(relative);
        }
    }
}

// The root as the walk's first folder, or nothing when it is not a folder.
std::optional<Pending> rootFolder(const QString& root)
{
    const QByteArray rootBytes = QFile::encodeName(root);
    struct stat rootStat {};
    if (::stat(rootBytes.constData(), &rootStat) != 0 || !S_ISDIR(rootStat.st_mode))
        return std::nullopt;
    return Pending{rootBytes.endsWith('/') ? rootBytes.chopped(1) : rootBytes, QString()};
}

} // namespace

namespace ProjectDiskWalkHelper {

void forEachFile(const QString& root, const OnFile& onFile, const ShouldSkipDirectory& shouldSkipDirectory,
                 const OnDirectory& onDirectory)
{
    std::optional<Pending> first = rootFolder(root);
    if (!first)
        return;
    const QString rootText = root.endsWith(QLatin1Char('/')) ? root.chopped(1) : root;

    std::vector<Pending> stack;
    stack.push_back(std::move(*first));
    while (!stack.empty()) {
        const Pending folder = std::move(stack.back());
        stack.pop_back();
        readFolder(
            folder,
            [&](const QString& relative) {
                if (onFile)
                    onFile(relative, FileEntry{rootText, relative});
            },
            [&](const QString& relative) {
                if (onDirectory)
                    onDirectory(relative);
            },
            shouldSkipDirectory, [&](Pending child) { stack.push_back(std::move(child)); });
    }
}

int parallelWalkWorkers()
{
    // More threads than this stop paying off: the disk's queue is the limit.
    return std::clamp(QThread::idealThreadCount(), 2, 8);
}

void forEachFileParallel(const QString& root, int workers, const OnFileFromWorker& onFile,
                         const ShouldSkipDirectory& shouldSkipDirectory, const OnDirectoryFromWorker& onDirectory)
{
    std::optional<Pending> first = rootFolder(root);
    if (!first)
        return;
    workers = std::max(1, workers);

    // The queue is a stack (depth first, like the single-threaded walk), which
    // keeps the number of pending folders small on wide trees.
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<Pending> pending;
    pending.push_back(std::move(*first));
    int busy = 0;
    bool stopped = false;
    std::exception_ptr failure;

    const auto work = [&](int worker) {
        std::vector<Pending> found;
        std::unique_lock lock(mutex);
        for (;;) {
            changed.wait(lock, [&] { return stopped || !pending.empty() || busy == 0; });
            if (stopped || pending.empty())
                break; // stopped, or nothing queued and nobody left to queue more
            const Pending folder = std::move(pending.back());
            pending.pop_back();
            ++busy;
            lock.unlock();
            found.clear();
            try {
                readFolder(
                    folder,
                    [&](const QString& relative) {
                        if (onFile)
                            onFile(worker, relative);
                    },
                    [&](const QString& relative) {
                        if (onDirectory)
                            onDirectory(worker, relative);
                    },
                    shouldSkipDirectory, [&](Pending child) { found.push_back(std::move(child)); });
            } catch (...) {
                lock.lock();
                if (!failure)
                    failure = std::current_exception();
                stopped = true;
                --busy;
                changed.notify_all();
                break;
            }
            lock.lock();
            --busy;
            for (Pending& child : found)
                pending.push_back(std::move(child));
            // Wakes the idle workers for the new folders, or everyone when the
            // walk has ended.
            changed.notify_all();
        }
    };

    std::vector<std::thread> threads;
    threads.reserve(size_t(workers - 1));
    for (int worker = 1; worker < workers; ++worker)
        threads.emplace_back(work, worker);
    work(0);
    for (std::thread& thread : threads)
        thread.join();
    if (failure)
        std::rethrow_exception(failure);
}

bool shouldSkipHeavyGeneratedDirectory(const QString& path)
{
    if (path.isEmpty())
        return false;
    return isHeavyName(lastSegmentOf(path));
}

bool isHeavyGeneratedPath(const QString& path)
{
    if (path.isEmpty())
        return false;
    const QString normal = QString(path).replace(QLatin1Char('\\'), QLatin1Char('/'));
    for (const QStringView segment : QStringView(normal).split(QLatin1Char('/')))
        if (isHeavyName(segment))
            return true;
    return false;
}

int sweepSaveLeftovers(const QString& root)
{
    // The clock the file system stamps files with: a save's temporary file
    // made after this moment is stamped with it or later, and may not hold
    // its lock yet. The sweep leaves it, so it may run beside the saves.
    struct timespec began {};
    ::clock_gettime(CLOCK_REALTIME_COARSE, &began);
    const auto madeBefore = [&began](const struct timespec& stamp) {
        return stamp.tv_sec < began.tv_sec || (stamp.tv_sec == began.tv_sec && stamp.tv_nsec < began.tv_nsec);
    };
    int removed = 0;
    forEachFile(
        root,
        [&](const QString& relativePath, const FileEntry& entry) {
            if (!AtomicFileWriter::isTemporaryName(relativePath.mid(relativePath.lastIndexOf(QLatin1Char('/')) + 1)))
                return;
            const QString path = entry.absolutePath();
            struct stat info {};
            if (::lstat(QFile::encodeName(path).constData(), &info) == 0 && madeBefore(info.st_mtim) &&
                AtomicFileWriter::removeLeftover(path))
                ++removed;
        },
        [](const QString& folder) { return shouldSkipHeavyGeneratedDirectory(folder); });
    return removed;
}

bool shouldStubExplorerDirectory(const QString& path)
{
    if (path.isEmpty())
        return false;
    return isStubName(lastSegmentOf(path));
}

} // namespace ProjectDiskWalkHelper
