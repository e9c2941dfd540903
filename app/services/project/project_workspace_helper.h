#pragma once
// Reads, writes, copies, renames, deletes and lists the files of a project
// folder by project-relative path; the one home of those decisions for the
// editor, the explorer, the assistant, source control and the previews.
//
// Every relative path is normalised (backslashes to "/") and then joined to
// the root through safeJoin: empty, absolute and ".." paths, and paths that
// leave the root through a link, are refused (printed, answered false or
// none). Disk-changing operations never throw: failures are printed as
// "ProjectWorkspaceHelper.<operation>: " and the error, and answer false.
// Writes go through a temporary file and a rename, so a failed write leaves
// the old file whole.

#include "kernels/text_store/text_snapshot.h"
#include "model/project/file_model.h"

#include <QCoro/QCoroTask>

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class ProjectWorkspaceHelper {
public:
    // --- file kinds ---------------------------------------------------------
    static bool isEditableTextPath(const QString& path);
    static bool isImageAssetPath(const QString& path);
    static bool isVideoAssetPath(const QString& path);
    static bool isAudioAssetPath(const QString& path);
    static bool isMediaPreviewPath(const QString& path);
    static bool isBinaryAssetPath(const QString& path);
    // The lower-cased extension of the last segment ("" for .env, Makefile).
    static QString extensionOf(const QString& path);
    static QString languageForPath(const QString& path);

    // --- paths --------------------------------------------------------------
    // The project-relative form of an absolute path below root; empty when the
    // path is not below the root (the prefix must end at a "/").
    static QString relativePath(const QString& absolutePath, const QString& root);
    static bool shouldTrackInAiSession(const QString& path);
    // Maps any spelling of a project file's path to the project-relative path.
    // `forWrite`: the target of a write, which keeps its own name instead of
    // being matched onto an existing file by tail, anchor or bare name.
    static std::optional<QString> resolveProjectRelativePath(const QString& path, const QStringList& knownPaths = {},
                                                            const std::optional<QString>& projectRoot = std::nullopt,
                                                            bool forWrite = false);

    static QString joinPath(const QString& parentFolder, const QString& name);
    static QString parentFolderForPath(const QString& path);
    static QString fileNameForPath(const QString& path);
    // Whether a typed name holds a control character (NUL, a line break, a
    // tab, DEL, the C1 range): no name the user makes may hold one.
    static bool holdsControlCharacter(const QString& name);

    // --- reading ------------------------------------------------------------
    // Strict UTF-8, or UTF-16 after a byte-order mark; throws
    // FileSystemException when the file cannot be read or decoded.
    static QString readTextFileSync(const QString& absolutePath);
    static std::optional<QString> readFileSync(const QString& root, const QString& relativePath);
    // The same read as a snapshot: well-formed UTF-8 is read straight into a
    // rope (about a byte a character for source text, where a string takes
    // two) that an editor opened on it shares; other text as read above.
    static TextSnapshot readTextSnapshotSync(const QString& absolutePath);
    static std::optional<TextSnapshot> readFileSnapshotSync(const QString& root, const QString& relativePath);
    static QCoro::Task<std::optional<QString>> readFile(QString root, QString relativePath);
    static bool projectRelativeFileExists(const QString& root, const QString& relativePath);
    static std::optional<QString> absoluteFilePath(const QString& root, const QString& relativePath);

    // --- writing ------------------------------------------------------------
    static bool writeFileSync(const QString& root, const QString& relativePath, const QString& content, bool create,
                              bool createEmpty, bool flushToDisk = true);
    static QCoro::Task<bool> writeFile(QString root, QString relativePath, QString content, bool create,
                                       bool createEmpty, bool flushToDisk = true);
    static bool wouldWipeDiskText(const QString& content, const QString& root, const QString& relativePath);
    static bool writeTextFileUnlessDestructiveSync(const QString& root, const QString& relativePath,
                                                   const QString& content, bool create,
                                                   bool allowEmptyOverwrite = false, bool flushToDisk = true);
    static QCoro::Task<bool> writeTextFileUnlessDestructive(QString root, QString relativePath, QString content,
                                                            bool create, bool allowEmptyOverwrite = false,
                                                            bool flushToDisk = true);
    // The editor's save of an existing file's text: never creates the file and
    // never empties one that has text (unless `allowEmptyOverwrite`). Answers
    // why it was not written, in the words shown to the user (the system's own
    // where it refused, as "No space left on device"); none when it was.
    static std::optional<QString> saveExistingTextFileSync(const QString& root, const QString& relativePath,
                                                           const QString& content, bool allowEmptyOverwrite = true);
    static QCoro::Task<bool> createEmptyFile(QString root, QString relativePath, QString content = {});
    static QCoro::Task<bool> createDirectory(QString root, QString relativePath);

    // --- moving and removing ------------------------------------------------
    static QCoro::Task<bool> deletePath(QString root, QString relativePath);
    static QCoro::Task<bool> renamePath(QString root, QString fromPath, QString toPath);
    static QCoro::Task<bool> copyPath(QString root, QString fromPath, QString toPath);
    static QString uniqueSiblingPath(const QString& root, const QString& parentFolder, const QString& name);

    // --- listing and matching -----------------------------------------------
    // Throws FileSystemException when a folder cannot be listed.
    static QCoro::Task<QStringList> listFilePathsRecursive(QString root, QString relativePath);
    static bool diskPathMatchesProjectSources(const QString& diskPath, const QList<FileModel>& cloudFiles,
                                              const std::optional<QString>& projectName);
    static QCoro::Task<void> syncPreviewFilesToExistingProject(QList<FileModel> files, QString folder);
    // The folder of a project the editor found no usable folder for: the
    // managed folder with the files written there (a blank id throws
    // std::invalid_argument), else a new Flutter or web project of the type.
    static QCoro::Task<std::optional<QString>> ensureProjectExport(QList<FileModel> files, QString projectUid,
                                                                   QString projectName, QString projectTypeId);

    // --- collections (used by the disk read cache) ---------------------------
    // All text files the assistant and exports may read, sorted by path.
    static QList<FileModel> textFilesFromDisk(const QString& projectId, const QString& root);
    // The ".dart" files below "lib", sorted by path. Throws FileSystemException
    // when "lib" exists but cannot be listed.
    static QList<FileModel> dartFilesFromDisk(const QString& projectId, const QString& root);
    static QList<FileModel> mergeFileModelsByPath(const QList<FileModel>& base, const QList<FileModel>& overlay);
    using ContentOverride = std::function<std::optional<QString>(const QString& relativePath)>;
    static QCoro::Task<QList<FileModel>> runtimePreviewFiles(QList<FileModel> files, int revision,
                                                             ContentOverride contentOverride,
                                                             std::optional<QString> root, QString projectId,
                                                             QString typeId);
    // What the user may take away: the folder's text files (every project
    // type: a Flutter export needs its pubspec, tests and text assets too)
    // merged with the given ones and the unsaved text applied, without
    // confidential documents, secrets and generated folders.
    static QCoro::Task<QList<FileModel>> filesForExport(QList<FileModel> files, int revision,
                                                        ContentOverride contentOverride, std::optional<QString> root,
                                                        QString projectId);
    // The export's files that are not text (images, fonts, sounds), from the
    // cached listing: the same folders and the same refusals as the text set.
    static QCoro::Task<QStringList> binaryPathsForExport(int revision, QString root);
    // The document id of a file model built from disk: "/" becomes "__".
    static QString fileDocIdFromPath(const QString& relativePath);

    static std::optional<QString> pubspecName(const QString& text);
    static std::optional<QString> packageJsonName(const QString& text);
};
