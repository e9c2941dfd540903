/*
 * Turns wanted weights into font files, checks or reads them on a worker thread, then registers
 * them with the font database on the UI thread. A list of FontFileData carries the outcome between
 * the two threads inside a QFuture. A file that fails stays in that list marked unreadable, so the
 * result can name it and the others still load. The set of added paths is shared by all loads and
 * has no lock.
 */
#include "infra/theme_helper/theme_fonts.h"

#include "infra/theme_helper/font_database_workers.h"
#include "infra/theme_helper/theme_helper.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QSet>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoro/QCoroFuture>

#include <utility>

namespace {

// Paths added by earlier loads; touched on the UI thread only.
QSet<QString>& addedFiles()
{
    static QSet<QString> added;
    return added;
}

QList<FontFileData> readAll(const QStringList& files)
{
    QList<FontFileData> read;
    read.reserve(files.size());
    for (const QString& path : files) {
        FontFileData entry{path, {}, false};
        QFile file(path);
        if (file.open(QIODevice::ReadOnly)) {
            // A file on disk is added by its path, so the font engine maps it
            // (pages shared with the file cache) instead of the heap holding a
            // copy: the emoji font alone is 11 MB.
            if (QFileInfo(path).isNativePath()) {
                // One byte is read because a file can open and still fail on reading. A
                // zero-length file has no byte to give, so it counts as readable here and is left
                // for the database to accept or refuse.
                char first = 0;
                entry.readable = file.size() == 0 || file.read(&first, 1) == 1;
            } else {
                entry.data = file.readAll();
                entry.readable = file.error() == QFileDevice::NoError;
            }
        }
        read.append(std::move(entry));
    }
    return read;
}

FontLoadResult addToDatabase(const QList<FontFileData>& read)
{
    FontLoadResult result;
    for (const FontFileData& entry : read) {
        if (!entry.readable) {
            result.missingFiles.append(entry.path);
            continue;
        }
        // A repeated path adds nothing to `families`, since the database is not asked about it
        // again.
        if (addedFiles().contains(entry.path)) {
            result.loadedFiles.append(entry.path);
            continue;
        }
        // Empty data is the sign to add by path, so a resource that read as zero bytes takes that
        // branch too.
        const int id = entry.data.isEmpty() ? QFontDatabase::addApplicationFont(entry.path)
                                            : QFontDatabase::addApplicationFontFromData(entry.data);
        if (id < 0) {
            result.rejectedFiles.append(entry.path);
            continue;
        }
        // Only accepted files are remembered, so a rejected one is tried again by a later load.
        addedFiles().insert(entry.path);
        result.loadedFiles.append(entry.path);
        for (const QString& family : QFontDatabase::applicationFontFamilies(id)) {
            if (!result.families.contains(family))
                result.families.append(family);
        }
    }
    return result;
}

} // namespace

namespace ThemeFonts {

QStringList defaultSearchDirs()
{
    // Where Debian's fonts-inter and fonts-noto-color-emoji install them.
    return {QStringLiteral("/usr/share/fonts/opentype/inter"),
            QStringLiteral("/usr/share/fonts/truetype/noto"),
            QStringLiteral("/usr/local/share/fonts")};
}

QString interFileName(int weight)
{
    static const char* const names[] = {"Thin", "ExtraLight", "Light", "Regular", "Medium",
                                        "SemiBold", "Bold", "ExtraBold", "Black"};
    // Rounds to the nearest hundred, then clamps to the table: 600 gives 650 / 100 - 1 = 5,
    // SemiBold; 450 gives 500 / 100 - 1 = 4, Medium; 0 gives -1, raised to 0, Thin.
    const int index = qBound(0, (weight + 50) / 100 - 1, 8);
    return QStringLiteral("Inter-%1.otf").arg(QLatin1String(names[index]));
}

QString locate(const QString& fileName, const QStringList& searchDirs)
{
    for (const QString& dir : searchDirs) {
        const QString path = QDir(dir).filePath(fileName);
        if (QFileInfo(path).isFile())
            return path;
    }
    return searchDirs.isEmpty() ? fileName : QDir(searchDirs.first()).filePath(fileName);
}

QStringList filesFor(const QList<int>& weights, const QStringList& searchDirs)
{
    return filesFor(weights, OfferedFaces{}, searchDirs);
}

QSet<QPair<int, bool>> facesOf(const QString& family)
{
    QSet<QPair<int, bool>> faces;
    if (!QFontDatabase::families().contains(family))
        return faces;
    for (const QString& style : QFontDatabase::styles(family))
        faces.insert({QFontDatabase::weight(family, style), QFontDatabase::italic(family, style)});
    return faces;
}

OfferedFaces offeredFaces()
{
    OfferedFaces offered;
    for (const auto& [weight, italic] : facesOf(ThemeHelper::fontFamily)) {
        if (!italic)
            offered.interWeights.insert(weight);
    }
    offered.emoji = QFontDatabase::families().contains(ThemeHelper::emojiFamily);
    return offered;
}

QStringList filesFor(const QList<int>& weights, const OfferedFaces& offered, const QStringList& searchDirs)
{
    QStringList files;
    for (int weight : weights) {
        // The match is on the exact number: an offered 600 does not cover a wanted 580, although
        // both map to the SemiBold file.
        if (offered.interWeights.contains(weight))
            continue;
        const QString path = locate(interFileName(weight), searchDirs);
        if (!files.contains(path))
            files.append(path);
    }
    if (!offered.emoji)
        files.append(locate(emojiFileName, searchDirs));
    return files;
}

QFuture<QList<FontFileData>> read(QStringList files)
{
    return readListed([files = std::move(files)] { return files; });
}

QFuture<QList<FontFileData>> readListed(std::function<QStringList()> listFiles)
{
    // The list function is moved into the task and called there, so whatever it captures must be
    // usable from another thread.
    QFuture<QList<FontFileData>> reading =
        QtConcurrent::run([listFiles = std::move(listFiles)] { return readAll(listFiles()); });
    // The list may ask the font database which faces it has.
    FontDatabaseWorkers::track(QFuture<void>(reading));
    return reading;
}

QFuture<QList<FontFileData>> readMissing(QList<int> weights)
{
    return readListed([weights = std::move(weights)] { return filesFor(weights, offeredFaces()); });
}

FontLoadResult add(const QList<FontFileData>& files)
{
    return addToDatabase(files);
}

QCoro::Task<FontLoadResult> load(QStringList files)
{
    return load([files = std::move(files)] { return files; });
}

QCoro::Task<FontLoadResult> load(std::function<QStringList()> listFiles)
{
    // Awaiting keeps the caller's event loop running during the read. QCoro resumes on the thread
    // that awaited, so this has to be called on the UI thread for add() to run there.
    auto readTask = readListed(std::move(listFiles));
    const QList<FontFileData> data = co_await readTask;
    co_return add(data);
}

} // namespace ThemeFonts
