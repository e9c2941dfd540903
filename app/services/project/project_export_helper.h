#pragma once
// Where project folders live: the managed projects root below the
// application-data folder (one folder per project, named after its id), the
// export root in the user's Documents folder, and the move of older managed
// folders into the id-named one. Both roots are resolved once and shared by
// concurrent first readers.

#include "model/project/file_model.h"

#include <QCoro/QCoroTask>

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

class ProjectTaskProgress;

enum class ProjectExportLocation { managed, documents };

// What an export or scaffold wrote.
struct ProjectExportResult {
    QString path;
    int fileCount = 0;
    bool fullFlutter = false;
};

// What a package-import repair aligned the imports to; none when nothing
// changed or the project is not a Flutter project.
struct TemplateImportRepairResult {
    std::optional<QString> packageName;
};

QString projectExportLocationText(ProjectExportLocation location);

// Where and how a Flutter export writes.
struct ProjectExportOptions {
    // The folder the project folder goes into; the location's root when none.
    std::optional<QString> exportParentDirectory;
    ProjectExportLocation location = ProjectExportLocation::managed;
    // Required for the managed location: it names the folder.
    std::optional<QString> projectId;
    // The panel the export runs under ("Setting up project…"); none runs it
    // without one.
    std::shared_ptr<ProjectTaskProgress> progress;
    QString typeId = QStringLiteral("flutter_app");
};

class ProjectExportHelper {
public:
    static QString normalizeDirectoryPath(const QString& path);
    static QString managedProjectDirectoryName(const QString& projectId);
    static QString safeName(const QString& name);
    // Throws std::invalid_argument for `managed` without a project id.
    static QString folderNameForLocation(ProjectExportLocation location, const std::optional<QString>& projectId,
                                         const QString& projectName);
    static std::optional<QString> managedFolderSegmentUnderRoot(const QString& path, const QString& root);

    // The candidates of the Documents export root, in order, without repeats.
    // `environment` holds HOME, USERPROFILE and ORVANE_HOME; `realUserHome`
    // is the login's home from the user database.
    static QStringList documentsExportCandidates(const QHash<QString, QString>& environment,
                                                 const std::optional<QString>& realUserHome);

    static QCoro::Task<QString> managedProjectsRoot();
    // Throws std::runtime_error when no candidate can be written.
    static QCoro::Task<QString> documentsExportRoot();
    static QCoro::Task<QString> rootForLocation(ProjectExportLocation location);
    static QCoro::Task<bool> canWriteToDirectory(QString folder);
    // Forgets both roots (a failed export resolves them again).
    static void clearCachedRoots();

    static QCoro::Task<QString> computeProjectPath(QString projectId);
    static QString projectPathInParent(const QString& parentFolder, const QString& projectName);

    // Moves an older managed folder of the project into the id-named one.
    // Only a segment directly below the managed root moves, never one that is
    // a project id itself (another project's folder), and only when its
    // content matches this project.
    static QCoro::Task<std::optional<QString>> migrateManagedProjectToUidFolder(std::optional<QString> localDiskPath,
                                                                         QString projectId,
                                                                         std::optional<QString> projectName = std::nullopt,
                                                                         QStringList knownProjectIds = {});
    static QCoro::Task<std::optional<QString>> resolveManagedProjectPath(std::optional<QString> localDiskPath,
                                                                  QString projectId,
                                                                  std::optional<QString> projectName = std::nullopt,
                                                                  QStringList knownProjectIds = {});
    static QCoro::Task<QString> ensureEmptyProjectDirectory(QString projectId);

    // Writes the web scaffold (the file table of WebScaffoldHelper) into a new
    // project folder: `exportParentDirectory` when given, else the location's
    // root, plus the folder name of the location. Every file goes through
    // safeJoin. The scroll-world engine is loaded before anything is written,
    // so a missing engine leaves no folder behind. Throws on failure.
    static QCoro::Task<ProjectExportResult> createWebProject(QString projectName,
                                                      std::optional<QString> exportParentDirectory = std::nullopt,
                                                      ProjectExportLocation location = ProjectExportLocation::managed,
                                                      std::optional<QString> projectId = std::nullopt,
                                                      QString typeId = QStringLiteral("web_premium"));

    static inline const QString localDeletionWarning =
        QStringLiteral("Some local project files could not be removed. Close any preview or terminal using the "
                       "project folder and try again.");
    // Whether `path` lies strictly inside `root` (never the root itself):
    // decided on absolute paths with "." and ".." resolved, and again once
    // links are resolved, so a link that leads out is not inside.
    static bool liesStrictlyInside(const QString& root, const QString& path);

    // Removes the project's folders on this computer: its managed folder (an
    // older-named one first moves there), `localDiskPath` and the folder below
    // the managed root that holds it. A candidate goes only when it lies
    // strictly inside the managed root or the Documents export root, and never
    // when it lies in the folder of another project id. Running previews stop
    // first; each folder gets three tries, 180 and 360 ms apart. Answers the
    // warning when a folder that existed is still there, else none.
    static QCoro::Task<std::optional<QString>> deleteManagedLocalProject(std::optional<QString> localDiskPath, QString projectId);
    // The clean-up of a project this account no longer reaches: its managed
    // folder and `localPath`, each only strictly inside the managed root.
    static QCoro::Task<void> deleteManagedWorkspaceFolder(std::optional<QString> localPath, QString projectId);

    // What removes a folder: a seam for tests of the retries.
    class FolderRemover {
    public:
        virtual ~FolderRemover() = default;
        // False when the removal reported a failure.
        virtual bool removeRecursively(const QString& folder) = 0;
        // Previews and preview builds, whose processes may hold the folder's files.
        virtual QCoro::Task<void> stopPreviews() = 0;
    };
    struct Testing {
        // Null restores the real remover.
        static void setFolderRemover(FolderRemover* remover);
    };

    // Writes the files into a project folder and makes it a complete Flutter
    // project: platform folders from the Flutter tool (web files when it
    // fails), the default pubspec (only where the folder had none before the
    // export), the standard folders, logo seeds and local packages, the
    // bootstrap templates for an empty file list, `flutter pub get`, the
    // editor's module files and the README. Every file path goes through
    // safeJoin; a path that would leave the folder is skipped. Two attempts;
    // none after both failed.
    static QCoro::Task<std::optional<ProjectExportResult>> exportProject(QList<FileModel> files, QString packageName,
                                                                  QString projectName,
                                                                  ProjectExportOptions options = {});
    static QCoro::Task<std::optional<ProjectExportResult>> createFlutterProject(
        QString packageName, QString projectId, QString projectName, QString typeId,
        std::shared_ptr<ProjectTaskProgress> progress = nullptr);
    // Copies the files (no pubspec repair) and writes the web scaffold when no
    // web entry file came with them. The managed location is refused (it
    // needs a project id). Throws on failure.
    static QCoro::Task<ProjectExportResult> exportWebProject(QList<FileModel> files, QString projectName,
                                                      std::optional<QString> exportParentDirectory = std::nullopt,
                                                      ProjectExportLocation location = ProjectExportLocation::managed);
    static QCoro::Task<std::optional<ProjectExportResult>> exportProjectToDocuments(
        QString parentFolder, QList<FileModel> files, QString packageName, QString projectName, QString typeId,
        std::shared_ptr<ProjectTaskProgress> progress = nullptr);
    static QCoro::Task<std::optional<ProjectExportResult>> createFlutterProjectToDocuments(
        QString parentFolder, QString packageName, QString projectName, QString typeId,
        std::shared_ptr<ProjectTaskProgress> progress = nullptr);
    static QCoro::Task<ProjectExportResult> exportWebProjectToDocuments(QString parentFolder, QList<FileModel> files,
                                                                 QString projectName);
    static QCoro::Task<ProjectExportResult> createWebProjectToDocuments(QString parentFolder, QString projectName);

    // Copies the files' bytes from one project folder into another (images and
    // other files that are not text); both sides through safeJoin, files the
    // user may not see and heavy generated paths left out. Answers the copies.
    static int copyFilesAsBytes(const QString& sourceRoot, const QString& destinationRoot,
                                const QStringList& relativePaths);

    // Writes the local packages again when a marker file is missing and adds
    // the scaffold's guaranteed dependencies to pubspec.yaml; resolves the
    // packages when either changed something.
    static QCoro::Task<void> repairVendoredScaffold(QString folder);
    // Gives pubspec.yaml the package form of the display name when its name
    // is unusable, and moves the project's package imports along.
    static QCoro::Task<void> repairPubspecName(QString projectDisplayName, QString folder);

    // The pubspec.yaml of a new project; "flutter_game" adds video_player.
    static QString defaultPubspec(const QString& packageName, const QString& typeId);
    // flutter_soloud, image_picker and firebase_app_check, each added once.
    static QString ensureScaffoldPubspecDepsContent(const QString& pubspec);
    // `insertion` goes before the "  # FireBase" line, else before
    // "dev_dependencies:"; without either the text stays.
    static QString insertBeforeFirebaseDeps(const QString& pubspec, const QString& insertion);
    // The pubspec's flutter_launcher_icons image paths, in order, each once.
    static QStringList launcherIconPathsFromPubspec(const QString& folder);
    static bool isImageFile(const QString& path);

    // Gives a seeded project its own name: package.json's "name" for web
    // types. Throws on read or write errors.
    static QCoro::Task<bool> personalizeSeededProject(QString projectName, QString root, QString typeId);
    static QCoro::Task<TemplateImportRepairResult> repairTemplatePackageImports(QString packageName, QString root,
                                                                       QString typeId);
    static std::optional<QString> packageNameFromPubspecContent(const QString& pubspec);
    // {"orvane_game", "my_app"} for "flutter_game", {"orvane_app", "my_app"}
    // for the other Flutter types, empty for web types.
    static QStringList templatePackageNamesForType(const QString& typeId);

    // The application icon of a project folder: the fixed names in
    // assets/logo, the pubspec's launcher icons, any image in assets/logo
    // (by path), then for web types app/icon.png and public/app-icon.png.
    static std::optional<QString> resolveAppIconPathInRoot(const QString& root, const QString& typeId);
    static QCoro::Task<std::optional<QString>> resolveAppIconPathForProject(QString projectId, QString typeId);

private:
    ProjectExportHelper() = delete;
    // The export's project folder, made with its parents: the given parent
    // (else the location's root) + "/" + `folderName`, through safeJoin.
    static QCoro::Task<QString> makeExportFolder(std::optional<QString> exportParentDirectory, ProjectExportLocation location,
                                          QString folderName);
    static QCoro::Task<ProjectExportResult> exportProjectOnce(QList<FileModel> files, QString packageName,
                                                       QString projectName, ProjectExportOptions options);
    static QCoro::Task<void> repairPubspecNameTo(QString packageName, QString folder);
    // Answers the project-relative paths of the Dart files below lib and test
    // whose "package:<old>/" imports now name the new package.
    static QStringList rewritePackageImports(const QString& newName, const QString& oldName, const QString& folder);
    static QStringList repairMisroutedVendoredImports(const QString& root);
    static QStringList repairBrokenFlutterDemoSyntax(const QString& root);
    static void ensureOrvaneLibFolders(const QString& folder);
    static bool ensureOrvaneAssetFolders(const QString& folder);
    static void ensureIntelliJProjectFiles(const QString& packageName, const QString& folder);
    struct Roots;
    static Roots& roots();
};
