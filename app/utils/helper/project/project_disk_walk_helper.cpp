/*
 * Lists a project folder depth-first with the POSIX directory calls and reports files and folders
 * by path relative to the root; separate name tests tell which folders are generated. The walk
 * applies none of those tests itself: the caller passes one as its skip callback if it wants it. A
 * root that is missing or is not a folder ends the walk without a callback.
 */
#include "utils/helper/project/project_disk_walk_helper.h"

#include <QFile>
#include <QStringList>

#include <dirent.h>
#include <sys/stat.h>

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

// Shorter than the heavy list: build, .orvane and .idea are heavy but not stubs. The two lists are
// separate, so a new name has to be added to each one it belongs in.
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
    // Without a slash lastIndexOf gives -1, so the cut starts at 0 and the whole name is returned.
    return normal.mid(normal.lastIndexOf(QLatin1Char('/')) + 1);
}

struct Pending {
    QByteArray absolute; // encoded for the OS
    QString relative;    // empty for the root
};

} // namespace

namespace ProjectDiskWalkHelper {

void forEachFile(const QString& root, const OnFile& onFile, const ShouldSkipDirectory& shouldSkipDirectory,
                 const OnDirectory& onDirectory)
{
    const QByteArray rootBytes = QFile::encodeName(root);
    struct stat rootStat {};
    // stat follows links, so a root that is itself a link to a folder is walked; links below it
    // are not.
    if (::stat(rootBytes.constData(), &rootStat) != 0 || !S_ISDIR(rootStat.st_mode))
        return;
    // Must live as long as the walk, since each FileEntry refers to it. The trailing slash goes so
    // that absolutePath() does not double it.
    const QString rootText = root.endsWith(QLatin1Char('/')) ? root.chopped(1) : root;

    std::vector<Pending> stack;
    stack.push_back({rootBytes.endsWith('/') ? rootBytes.chopped(1) : rootBytes, QString()});
    while (!stack.empty()) {
        // Moved out before the pop, because pushing subfolders below may reallocate the stack.
        Pending folder = std::move(stack.back());
        stack.pop_back();
        DIR* dir = ::opendir(folder.absolute.constData());
        if (!dir)
            continue;
        while (const dirent* entry = ::readdir(dir)) {
            const char* name = entry->d_name;
            if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0)))
                continue;
            const QByteArray absolute = folder.absolute + '/' + name;
            unsigned char type = entry->d_type;
            // Some file systems do not report a type in the listing. lstat then settles it without
            // following a link, and DT_LNK stands for whatever is neither folder nor regular file.
            if (type == DT_UNKNOWN) {
                struct stat st {};
                if (::lstat(absolute.constData(), &st) != 0)
                    continue;
                type = S_ISDIR(st.st_mode) ? DT_DIR : S_ISREG(st.st_mode) ? DT_REG : DT_LNK;
            }
            if (type != DT_DIR && type != DT_REG)
                continue; // links and special entries are passed over
            const QString nameText = QFile::decodeName(name);
            const QString relative = folder.relative.isEmpty() ? nameText : folder.relative + QLatin1Char('/') + nameText;
            if (relative.isEmpty())
                continue;
            if (type == DT_DIR) {
                // Called before the skip test, so a skipped folder is still reported, only its
                // content is not.
                if (onDirectory)
                    onDirectory(relative);
                if (!shouldSkipDirectory || !shouldSkipDirectory(relative))
                    stack.push_back({absolute, relative});
            } else if (onFile) {
                // The entry holds references to rootText and to this loop's relative path. A
                // callback that needs them later must copy the strings and not keep the entry.
                onFile(relative, FileEntry{rootText, relative});
            }
        }
        ::closedir(dir);
    }
}

bool shouldSkipHeavyGeneratedDirectory(const QString& path)
{
    if (path.isEmpty())
        return false;
    return isHeavyName(lastSegmentOf(path));
}

// Tests each segment, so app/build/x.txt matches here, while shouldSkipHeavyGeneratedDirectory
// looks only at x.txt.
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

bool shouldStubExplorerDirectory(const QString& path)
{
    if (path.isEmpty())
        return false;
    return isStubName(lastSegmentOf(path));
}

} // namespace ProjectDiskWalkHelper
