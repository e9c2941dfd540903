#pragma once
// Where project folders live: the managed projects root below the
// application-data folder (one folder per project, named after its id), the
// export root in the user's Documents folder, and the move of older managed
// folders into the id-named one. Both roots are resolved once and shared by
// concurrent first readers.

#include <QCoro/QCoroTask>

#include <QHash>
#include <QString>
#include <QStringList>

#include <optional>

enum class ProjectExportLocation { managed, documents };

QString projectExportLocationText(ProjectExportLocation location);

class ProjectExportHelper {
public:
    static ProjectExportHelper& instance();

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

    QCoro::Task<QString> managedProjectsRoot();
    // Throws std::runtime_error when no candidate can be written.
    QCoro::Task<QString> documentsExportRoot();
    QCoro::Task<QString> rootForLocation(ProjectExportLocation location);
    static QCoro::Task<bool> canWriteToDirectory(QString folder);
    // Forgets both roots (a failed export resolves them again).
    void clearCachedRoots();

    QCoro::Task<QString> computeProjectPath(QString projectId);
    QString projectPathInParent(const QString& parentFolder, const QString& projectName) const;

    // Moves an older managed folder of the project into the id-named one.
    // Only a segment directly below the managed root moves, never one that is
    // a project id itself (another project's folder), and only when its
    // content matches this project.
    QCoro::Task<std::optional<QString>> migrateManagedProjectToUidFolder(std::optional<QString> localDiskPath,
                                                                         QString projectId,
                                                                         std::optional<QString> projectName = std::nullopt,
                                                                         QStringList knownProjectIds = {});
    QCoro::Task<std::optional<QString>> resolveManagedProjectPath(std::optional<QString> localDiskPath,
                                                                  QString projectId,
                                                                  std::optional<QString> projectName = std::nullopt,
                                                                  QStringList knownProjectIds = {});
    QCoro::Task<QString> ensureEmptyProjectDirectory(QString projectId);

    // The application icon of a project folder. The export issue owns the
    // full rules (launcher icon sets, manifest icons); until then the usual
    // icon files of each stack are looked up.
    static std::optional<QString> resolveAppIconPathInRoot(const QString& root, const QString& typeId);
    QCoro::Task<std::optional<QString>> resolveAppIconPathForProject(QString projectId, QString typeId);

private:
    ProjectExportHelper() = default;
    struct Roots;
    Roots& roots();
};
