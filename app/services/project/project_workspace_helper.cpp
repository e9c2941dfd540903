// ProjectWorkspaceHelper: the disk operations. Every relative path goes
// through safeJoin first; see the header for the conventions.

#include "services/project/project_workspace_helper.h"

#include "infra/error/error_text.h"
#include "infra/file_system/atomic_file_writer.h"
#include "infra/json/cursor_json.h"
#include "infra/file_system/file_system_exception.h"
#include "infra/file_system/safe_join.h"
#include "kernels/text_store/scalar_rope.h"
#include "kernels/text_store/scalar_text.h"
#include "services/project/scaffold/dart_package_name_helper.h"
#include "services/project/project_disk_sync_helper.h"
#include "services/project/project_export_helper.h"
#include "model/project/project_type.h"
#include "infra/logging/log_categories.h"

#include <QDebug>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringDecoder>

#include <algorithm>
#include <stdexcept>
#include <string_view>
#include <cerrno>
#include <cstdio>

namespace {

constexpr int sourceSampleLimit = 20;

void logWorkspaceDebug(const QString& line)
{
    qCDebug(lcProject).noquote() << line;
}

void printFailure(const char* operation, const QString& error)
{
    // arg fills the prefix before the error is appended, so a "%1" inside the error text stays as
    // it is.
    qWarning().noquote() << QStringLiteral("ProjectWorkspaceHelper.%1: ").arg(QLatin1String(operation)) + error;
}

// The joined path, or none with the refusal printed under the operation's name.
std::optional<QString> joined(const char* operation, const QString& root, const QString& relativePath)
{
    auto full = safeJoin(root, relativePath);
    if (!full)
        printFailure(operation, QStringLiteral("refused path outside the project: \"%1\"").arg(relativePath));
    return full;
}

// Follows links: a link to a file counts as a file, one whose target is gone does not.
bool isFile(const QString& path)
{
    const QFileInfo info(path);
    return info.exists() && info.isFile();
}

bool isFolder(const QString& path)
{
    const QFileInfo info(path);
    return info.exists() && info.isDir();
}

// exists follows links and misses one whose target is gone, so the link itself is asked about too.
// The name then counts as taken.
bool existsAny(const QString& path)
{
    return QFileInfo(path).exists() || QFileInfo(path).isSymLink();
}

void makeParent(const QString& path)
{
    const QString parent = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(parent))
        throw FileSystemException(QStringLiteral("Cannot create directory"), parent, errno);
}

// Missing, unopenable and malformed files all read as none. It accepts UTF-8 only, without the
// UTF-16 step of decodeFileText, and serves the two manifests that diskPathMatchesProjectSources
// compares.
std::optional<QString> readTextIfExists(const QString& path)
{
    if (!isFile(path))
        return std::nullopt;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray bytes = file.readAll();
    // Stateless makes a sequence cut off at the end of the bytes an error instead of a wait for
    // more input.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // The decoding happens in the conversion to QString, so hasError means something only after
    // this line.
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

// Takes the target first. Copies into a folder that may already exist: files of the same name are
// replaced, others there stay. The target must not lie inside the source, which copyAt checks
// before the first call.
void copyDirectory(const QString& target, const QString& source)
{
    if (!QDir().mkpath(target))
        throw FileSystemException(QStringLiteral("Cannot create directory"), target, errno);
    const QFileInfoList entries =
        QDir(source).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Name);
    for (const QFileInfo& entry : entries) {
        // Links are left out, so the copy never walks out of the source tree or round in a circle.
        if (entry.isSymLink())
            continue;
        const QString destination = target + QLatin1Char('/') + entry.fileName();
        if (entry.isDir()) {
            copyDirectory(destination, entry.absoluteFilePath());
        } else if (entry.isFile()) {
            // QFile::copy refuses an existing target. The result of remove is not looked at, since
            // there may be nothing to remove.
            QFile::remove(destination);
            if (!QFile::copy(entry.absoluteFilePath(), destination))
                throw FileSystemException(QStringLiteral("Cannot copy file"), entry.absoluteFilePath(), errno);
        }
    }
}

// Reports success only when something was removed: a refused path, an absent entry and a failed
// removal all give false, the first and last with a line printed.
bool deleteAt(const QString& root, const QString& relativePath)
{
    const QString rel = ProjectDiskSyncHelper::normalizePath(relativePath);
    const auto full = joined("deletePath", root, rel);
    if (!full)
        return false;
    try {
        const QFileInfo info(*full);
        // Links are handled before folders because isDir follows them: a link to a folder is
        // removed as a link, and removeRecursively never starts on its target.
        if (info.isFile() || info.isSymLink()) {
            if (!QFile::remove(*full))
                throw FileSystemException(QStringLiteral("Cannot delete file"), *full, errno);
            return true;
        }
        if (info.isDir()) {
            if (!QDir(*full).removeRecursively())
                throw FileSystemException(QStringLiteral("Cannot delete directory"), *full, errno);
            return true;
        }
        return false;
    } catch (const std::exception& error) {
        printFailure("deletePath", ErrorText::of(error));
        return false;
    }
}

bool renameAt(const QString& root, const QString& fromPath, const QString& toPath)
{
    const auto from = joined("renamePath", root, ProjectDiskSyncHelper::normalizePath(fromPath));
    // The second path is joined only when the first one passed, so a refusal is printed once.
    const auto to = from ? joined("renamePath", root, ProjectDiskSyncHelper::normalizePath(toPath)) : std::nullopt;
    if (!from || !to)
        return false;
    if (!isFile(*from) && !isFolder(*from))
        return false;
    // Never onto another entry: replacing one is the user's choice, made
    // before (by deleting it), never a side effect of a rename.
    try {
        AtomicFileWriter::moveWithoutReplacing(*from, *to);
        return true;
    } catch (const FileSystemException& error) {
        printFailure("renamePath", error.what());
        return false;
    }
}

bool copyAt(const QString& root, const QString& fromPath, const QString& toPath)
{
    const QString fromRel = ProjectDiskSyncHelper::normalizePath(fromPath);
    const QString toRel = ProjectDiskSyncHelper::normalizePath(toPath);
    // Compared after normalizing. Past this point the target is removed before the copy, so a file
    // copied onto itself would be lost.
    if (fromRel == toRel)
        return false;
    const auto from = joined("copyPath", root, fromRel);
    const auto to = from ? joined("copyPath", root, toRel) : std::nullopt;
    if (!from || !to)
        return false;
    try {
        if (isFile(*from)) {
            makeParent(*to);
            QFile::remove(*to);
            if (!QFile::copy(*from, *to))
                throw FileSystemException(QStringLiteral("Cannot copy file"), *from, errno);
            return true;
        }
        if (isFolder(*from)) {
            // A folder copied into itself would copy its own copy forever.
            if (SafeJoin::isInside(*from, *to)) {
                printFailure("copyPath", QStringLiteral("cannot copy \"%1\" into itself").arg(fromRel));
                return false;
            }
            copyDirectory(*to, *from);
            return true;
        }
        return false;
    } catch (const std::exception& error) {
        printFailure("copyPath", ErrorText::of(error));
        return false;
    }
}

QByteArray readFileBytes(const QString& absolutePath)
{
    QFile file(absolutePath);
    if (!file.open(QIODevice::ReadOnly))
        throw FileSystemException(QStringLiteral("Cannot open file"), absolutePath, errno);
    return file.readAll();
}

// Tries strict UTF-8 first and falls back to UTF-16 only on a byte-order mark. The two cannot be
// confused, since neither 0xFF nor 0xFE occurs in well-formed UTF-8. The bytes FF FE 41 00 fail
// the first decoder, select Utf16LE, lose the mark and give "A".
QString decodeFileText(const QByteArray& bytes, const QString& absolutePath)
{
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(bytes);
    if (!utf8.hasError())
        return text;
    if (bytes.size() >= 2) {
        // char may be signed, in which case 0xFF would compare as -1 and never match.
        const auto b0 = static_cast<unsigned char>(bytes.at(0));
        const auto b1 = static_cast<unsigned char>(bytes.at(1));
        std::optional<QStringDecoder::Encoding> encoding;
        if (b0 == 0xFF && b1 == 0xFE)
            encoding = QStringDecoder::Utf16LE;
        else if (b0 == 0xFE && b1 == 0xFF)
            encoding = QStringDecoder::Utf16BE;
        if (encoding) {
            QStringDecoder utf16(*encoding, QStringDecoder::Flag::Stateless);
            return utf16.decode(QByteArrayView(bytes).sliced(2));
        }
    }
    // Reached by anything else, such as Latin-1 text with accents: it is refused rather than
    // filled with replacement characters.
    throw FileSystemException(QStringLiteral("Failed to decode data using encoding 'utf-8'"), absolutePath);
}

} // namespace

// Throws on failure and takes the path as it is; joining it to the project root is the caller's
// part.
QString ProjectWorkspaceHelper::readTextFileSync(const QString& absolutePath)
{
    return decodeFileText(readFileBytes(absolutePath), absolutePath);
}

TextSnapshot ProjectWorkspaceHelper::readTextSnapshotSync(const QString& absolutePath)
{
    const QByteArray bytes = readFileBytes(absolutePath);
    // Well-formed UTF-8 goes straight into a rope (its byte-order mark
    // dropped, as the decoder drops it); anything else the decoder reads.
    std::string_view utf8(bytes.constData(), static_cast<std::size_t>(bytes.size()));
    if (utf8.starts_with("\xEF\xBB\xBF"))
        utf8.remove_prefix(3);
    // On none the untrimmed bytes go to decodeFileText, which needs the first two to recognise
    // UTF-16.
    if (std::optional<scrivel_native::ScalarRope> rope = scrivel_native::ropeOfUtf8(utf8))
        return TextSnapshot::ofRope(*rope);
    return TextSnapshot(decodeFileText(bytes, absolutePath));
}

// Turns the throwing read into an optional one: not editable text, refused, absent and unreadable
// all give none, and the refusal and the failed read are printed.
std::optional<TextSnapshot> ProjectWorkspaceHelper::readFileSnapshotSync(const QString& root, const QString& relativePath)
{
    const QString rel = ProjectDiskSyncHelper::normalizePath(relativePath);
    if (!isEditableTextPath(rel))
        return std::nullopt;
    const auto full = joined("readFileSnapshotSync", root, rel);
    if (!full || !isFile(*full))
        return std::nullopt;
    try {
        return readTextSnapshotSync(*full);
    } catch (const std::exception& error) {
        printFailure("readFileSnapshotSync", ErrorText::of(error));
        return std::nullopt;
    }
}

std::optional<QString> ProjectWorkspaceHelper::readFileSync(const QString& root, const QString& relativePath)
{
    const QString rel = ProjectDiskSyncHelper::normalizePath(relativePath);
    if (!isEditableTextPath(rel))
        return std::nullopt;
    const auto full = joined("readFileSync", root, rel);
    if (!full || !isFile(*full))
        return std::nullopt;
    try {
        return readTextFileSync(*full);
    } catch (const std::exception& error) {
        printFailure("readFileSync", ErrorText::of(error));
        return std::nullopt;
    }
}

// Unlike readFileSync it prints nothing when a path is refused or a read fails. Its body awaits
// nothing, so the disk is read on the thread that runs it.
QCoro::Task<std::optional<QString>> ProjectWorkspaceHelper::readFile(QString root, QString relativePath)
{
    const QString rel = ProjectDiskSyncHelper::normalizePath(relativePath);
    if (!isEditableTextPath(rel))
        co_return std::nullopt;
    const auto full = safeJoin(root, rel);
    if (!full || !isFile(*full))
        co_return std::nullopt;
    try {
        co_return readTextFileSync(*full);
    } catch (const std::exception&) {
        co_return std::nullopt;
    }
}

bool ProjectWorkspaceHelper::projectRelativeFileExists(const QString& root, const QString& relativePath)
{
    if (relativePath.isEmpty())
        return false;
    const auto full = safeJoin(root, ProjectDiskSyncHelper::normalizePath(relativePath));
    return full && isFile(*full);
}

std::optional<QString> ProjectWorkspaceHelper::absoluteFilePath(const QString& root, const QString& relativePath)
{
    const auto full = safeJoin(root, ProjectDiskSyncHelper::normalizePath(relativePath));
    if (!full || !isFile(*full))
        return std::nullopt;
    return full;
}

// The two flags matter only while the file is missing. Then create makes it if content is not
// empty, and createEmpty makes it with any content, even when create is false. With create alone
// and content "" nothing is written and the result is false.
bool ProjectWorkspaceHelper::writeFileSync(const QString& root, const QString& relativePath, const QString& content,
                                           bool create, bool createEmpty, bool flushToDisk)
{
    (void)flushToDisk; // every write is flushed before its rename: that is what makes it atomic
    const QString rel = ProjectDiskSyncHelper::normalizePath(relativePath);
    const auto full = joined("writeFile", root, rel);
    if (!full)
        return false;
    try {
        if (!isFile(*full)) {
            if (!create && !createEmpty) {
                logWorkspaceDebug(QStringLiteral("ProjectWorkspaceHelper: skipped creating missing file ") + rel);
                return false;
            }
            if (content.isEmpty() && !createEmpty) {
                logWorkspaceDebug(QStringLiteral("ProjectWorkspaceHelper: skipped creating empty new file ") + rel);
                return false;
            }
        }
        // Comes after the flag checks, so a skipped write leaves no new folders behind.
        makeParent(*full);
        // Always UTF-8: a file that was read as UTF-16 changes its encoding with the first save.
        AtomicFileWriter::replaceKeepingAttributes(*full, content.toUtf8());
        return true;
    } catch (const std::exception& error) {
        printFailure("writeFile", ErrorText::of(error));
        return false;
    }
}

QCoro::Task<bool> ProjectWorkspaceHelper::writeFile(QString root, QString relativePath, QString content, bool create,
                                                    bool createEmpty, bool flushToDisk)
{
    co_return writeFileSync(root, relativePath, content, create, createEmpty, flushToDisk);
}

// True only for empty content over a text file that holds something. A missing file or one already
// empty has nothing to lose and gives false.
bool ProjectWorkspaceHelper::wouldWipeDiskText(const QString& content, const QString& root, const QString& relativePath)
{
    if (!content.isEmpty() || !isEditableTextPath(relativePath))
        return false;
    const auto disk = readFileSync(root, relativePath);
    return disk && !disk->isEmpty();
}

bool ProjectWorkspaceHelper::writeTextFileUnlessDestructiveSync(const QString& root, const QString& relativePath,
                                                                const QString& content, bool create,
                                                                bool allowEmptyOverwrite, bool flushToDisk)
{
    const QString rel = ProjectDiskSyncHelper::normalizePath(relativePath);
    if (!allowEmptyOverwrite && wouldWipeDiskText(content, root, rel)) {
        logWorkspaceDebug(QStringLiteral("ProjectWorkspaceHelper: skipped empty overwrite of ") + rel);
        return false;
    }
    // createEmpty is passed as false, so an empty new file is never made this way, even with
    // create set; createEmptyFile is the way to make one.
    return writeFileSync(root, rel, content, create, false, flushToDisk);
}

QCoro::Task<bool> ProjectWorkspaceHelper::writeTextFileUnlessDestructive(QString root, QString relativePath,
                                                                         QString content, bool create,
                                                                         bool allowEmptyOverwrite, bool flushToDisk)
{
    co_return writeTextFileUnlessDestructiveSync(root, relativePath, content, create, allowEmptyOverwrite, flushToDisk);
}

// The result reads the other way round from the bool methods: none means saved, a text says why
// not. A missing file is reported, never made, so one deleted meanwhile does not come back.
std::optional<QString> ProjectWorkspaceHelper::saveExistingTextFileSync(const QString& root,
                                                                       const QString& relativePath,
                                                                       const QString& content, bool allowEmptyOverwrite)
{
    const QString rel = ProjectDiskSyncHelper::normalizePath(relativePath);
    const auto full = joined("saveExistingTextFile", root, rel);
    if (!full)
        return QStringLiteral("The path lies outside the project");
    if (!isFile(*full))
        return QStringLiteral("The file no longer exists");
    if (!allowEmptyOverwrite && wouldWipeDiskText(content, root, rel))
        return QStringLiteral("Saving would empty the file");
    try {
        AtomicFileWriter::replaceKeepingAttributes(*full, content.toUtf8());
        return std::nullopt;
    } catch (const FileSystemException& error) {
        // This handler must stand before the general one, or it would never be reached. The
        // system's wording is used when there is an error code; a code of 0 leaves the exception's
        // own message.
        printFailure("saveExistingTextFile", ErrorText::of(error));
        return error.osErrorCode() != 0 ? qt_error_string(error.osErrorCode()) : error.message();
    } catch (const std::exception& error) {
        printFailure("saveExistingTextFile", ErrorText::of(error));
        return ErrorText::of(error);
    }
}

// Writes content as well, in spite of its name; an empty content makes an empty file. An entry of
// any kind at the path, a link without a target included, gives false without a printed line.
QCoro::Task<bool> ProjectWorkspaceHelper::createEmptyFile(QString root, QString relativePath, QString content)
{
    const QString rel = ProjectDiskSyncHelper::normalizePath(relativePath);
    const auto full = joined("createEmptyFile", root, rel);
    if (!full || existsAny(*full))
        co_return false;
    try {
        makeParent(*full);
        // Made where no entry is, or not at all: a create never replaces.
        AtomicFileWriter::createNew(*full, content.toUtf8());
        co_return true;
    } catch (const std::exception& error) {
        printFailure("createEmptyFile", ErrorText::of(error));
        co_return false;
    }
}

QCoro::Task<bool> ProjectWorkspaceHelper::createDirectory(QString root, QString relativePath)
{
    const auto full = joined("createDirectory", root, ProjectDiskSyncHelper::normalizePath(relativePath));
    if (!full)
        co_return false;
    if (!QDir().mkpath(*full)) {
        printFailure("createDirectory", FileSystemException(QStringLiteral("Cannot create directory"), *full, errno).what());
        co_return false;
    }
    co_return true;
}

QCoro::Task<bool> ProjectWorkspaceHelper::deletePath(QString root, QString relativePath)
{
    co_return deleteAt(root, relativePath);
}

QCoro::Task<bool> ProjectWorkspaceHelper::renamePath(QString root, QString fromPath, QString toPath)
{
    co_return renameAt(root, fromPath, toPath);
}

QCoro::Task<bool> ProjectWorkspaceHelper::copyPath(QString root, QString fromPath, QString toPath)
{
    co_return copyAt(root, fromPath, toPath);
}

// Gives a name that is free only as of now: nothing reserves it, so the caller must still cope
// with the path being taken when it writes.
QString ProjectWorkspaceHelper::uniqueSiblingPath(const QString& root, const QString& parentFolder, const QString& name)
{
    QString base = name;
    QString extension;
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // A dot at 0 starts a hidden name and is no extension: ".env" becomes ".env copy". The last
    // dot counts, so "a.tar.gz" becomes "a.tar copy.gz", and "README" with no dot becomes "README
    // copy".
    if (dot > 0) {
        base = name.left(dot);
        extension = name.mid(dot);
    }
    QString candidate = joinPath(parentFolder, name);
    for (int attempt = 1;; ++attempt) {
        if (!existsAny(root + QLatin1Char('/') + candidate))
            return candidate;
        // notes.txt, notes copy.txt, notes copy 2.txt, ...
        const QString suffix = attempt == 1 ? QStringLiteral(" copy") : QStringLiteral(" copy %1").arg(attempt);
        candidate = joinPath(parentFolder, base + suffix + extension);
    }
}

// Paths are relative to root even when a subfolder is asked for: "lib" gives "lib/main.dart". A
// path that names a file gives just that path; a refused or absent one gives an empty list.
QCoro::Task<QStringList> ProjectWorkspaceHelper::listFilePathsRecursive(QString root, QString relativePath)
{
    const QString rel = ProjectDiskSyncHelper::normalizePath(relativePath);
    QString folder = root;
    if (!rel.isEmpty()) {
        const auto full = safeJoin(root, rel);
        if (!full)
            co_return QStringList{};
        if (isFile(*full))
            co_return QStringList{rel};
        folder = *full;
    }
    if (!isFolder(folder))
        co_return QStringList{};
    // Inside a coroutine the exception reaches whoever awaits the task, which sets an unreadable
    // folder apart from an empty one.
    if (!QDir(folder).isReadable())
        throw FileSystemException(QStringLiteral("Directory listing failed"), folder, EACCES);
    QStringList paths;
    // Links are neither listed nor followed. Hidden and system files are listed, and nothing is
    // left out for being build output.
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString relative = ProjectWorkspaceHelper::relativePath(it.next(), root);
        if (!relative.isEmpty())
            paths.append(relative);
    }
    std::sort(paths.begin(), paths.end());
    co_return paths;
}

std::optional<QString> ProjectWorkspaceHelper::pubspecName(const QString& text)
{
    // With MultilineOption "^" and "$" match at each line, so the name may stand on any line but
    // not indented. "name: my_app" gives "my_app"; a quoted value or a comment behind it gives
    // none.
    static const QRegularExpression line(QStringLiteral("^name:\\s*([A-Za-z0-9_]+)\\s*$"),
                                         QRegularExpression::MultilineOption);
    const QRegularExpressionMatch match = line.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    return match.captured(1);
}

std::optional<QString> ProjectWorkspaceHelper::packageJsonName(const QString& text)
{
    const std::optional<QVariantMap> document = CursorJson::decodeObject(text.toUtf8());
    if (!document)
        return std::nullopt;
    const QVariant name = document->value(QStringLiteral("name"));
    // A missing name gives an invalid QVariant, so it fails this test along with numbers and
    // lists.
    if (name.typeId() != QMetaType::QString)
        return std::nullopt;
    return name.toString();
}

// Looks for evidence against the folder first, then for it. Differing package names reject it at
// once; after that a single cloud source found at its path on disk accepts it. A name that cannot
// be read on either side is no evidence and rejects nothing.
bool ProjectWorkspaceHelper::diskPathMatchesProjectSources(const QString& diskPath, const QList<FileModel>& cloudFiles,
                                                           const std::optional<QString>& projectName)
{
    const QString folder = ProjectDiskSyncHelper::resolveSupportedProjectRoot(diskPath).value_or(diskPath);
    if (!isFolder(folder))
        return false;
    const auto cloudText = [&](const char* path) -> std::optional<QString> {
        for (const FileModel& file : cloudFiles)
            if (file.path == QLatin1String(path))
                return file.content;
        return std::nullopt;
    };
    const auto reject = [&](const char* what, const QString& disk, const char* against, const QString& other) {
        logWorkspaceDebug(QStringLiteral("ProjectWorkspaceHelper: linked folder %1 name \"%2\" != %3 \"%4\" \u2014 rejecting %5")
                              .arg(QLatin1String(what), disk, QLatin1String(against), other, folder));
        return false;
    };

    const auto cloudPubspec = cloudText("pubspec.yaml");
    const auto diskPubspec = readTextIfExists(folder + QStringLiteral("/pubspec.yaml"));
    if (cloudPubspec && diskPubspec) {
        const auto diskName = pubspecName(*diskPubspec);
        const auto cloudName = pubspecName(*cloudPubspec);
        if (diskName && cloudName && *diskName != *cloudName)
            return reject("pubspec", *diskName, "project package", *cloudName);
    } else if (diskPubspec && projectName) {
        // Used only when the cloud files hold no pubspec: the package name is derived from the
        // project's name instead.
        const QString expected = DartPackageNameHelper::fromProjectName(*projectName);
        const auto diskName = pubspecName(*diskPubspec);
        if (diskName && *diskName != expected)
            return reject("pubspec", *diskName, "expected", expected);
    }

    const auto cloudManifest = cloudText("package.json");
    const auto diskManifest = readTextIfExists(folder + QStringLiteral("/package.json"));
    if (cloudManifest && diskManifest) {
        const auto diskName = packageJsonName(*diskManifest);
        const auto cloudName = packageJsonName(*cloudManifest);
        if (diskName && cloudName && *diskName != *cloudName)
            return reject("package", *diskName, "project package", *cloudName);
    }

    int checks = 0;
    for (const FileModel& file : cloudFiles) {
        const QString path = file.path.trimmed();
        // Manifests are passed over because their names were compared above; finding one on disk
        // would say nothing about the sources.
        if (path.isEmpty() || path == QLatin1String("pubspec.yaml") || path == QLatin1String("package.json"))
            continue;
        ++checks;
        const auto probe = safeJoin(folder, path);
        if (probe && isFile(*probe))
            return true;
        if (checks >= sourceSampleLimit)
            break;
    }
    // With no source to look for, checks is 0 and the folder is accepted on the names alone. With
    // 3 sources and none on disk, checks is 3 and it is rejected.
    return checks == 0;
}

// Only adds and updates: files on disk that are not in the list stay. A failed write is printed by
// writeFileSync and does not stop the rest.
QCoro::Task<void> ProjectWorkspaceHelper::syncPreviewFilesToExistingProject(QList<FileModel> files, QString folder)
{
    const QString root = ProjectDiskSyncHelper::normalizePath(folder);
    for (const FileModel& file : files) {
        if (!isEditableTextPath(file.path))
            continue;
        const auto disk = readFileSync(root, file.path);
        // Equal files are not rewritten, so their modification time stays as it was.
        if (disk && *disk == file.content)
            continue;
        // Creates missing files, but by the rules of that method an empty text neither replaces a
        // filled file nor makes a new one.
        writeTextFileUnlessDestructiveSync(root, file.path, file.content, true);
    }
    co_return;
}

// Three ways to a folder: given files are written into the project's managed folder; without files
// a new Flutter or web project is created according to the type.
QCoro::Task<std::optional<QString>> ProjectWorkspaceHelper::ensureProjectExport(QList<FileModel> files,
                                                                                QString projectUid,
                                                                                QString projectName,
                                                                                QString projectTypeId)
{
    const ProjectType& type = ProjectType::fromId(projectTypeId);
    if (!files.isEmpty()) {
        // Thrown into the task, so it surfaces when the caller awaits it. Without files a blank id
        // is not checked here.
        if (projectUid.trimmed().isEmpty())
            throw std::invalid_argument("projectId is required for managed project export.");
        auto making = ProjectExportHelper::ensureEmptyProjectDirectory(projectUid);
        const QString folder = co_await making;
        auto syncing = syncPreviewFilesToExistingProject(std::move(files), folder);
        co_await syncing;
        co_return folder;
    }
    if (type.isFlutter) {
        QString packageName = DartPackageNameHelper::fromProjectName(projectName);
        if (packageName.isEmpty())
            packageName = QStringLiteral("my_app");
        auto creating =
            ProjectExportHelper::createFlutterProject(packageName, projectUid, projectName, type.id);
        const std::optional<ProjectExportResult> result = co_await creating;
        // Of the three ways only this one can answer with none.
        co_return result ? std::optional(result->path) : std::nullopt;
    }
    auto creating = ProjectExportHelper::createWebProject(projectName, std::nullopt,
                                                                     ProjectExportLocation::managed, projectUid);
    const ProjectExportResult result = co_await creating;
    co_return result.path;
}
