// Where project folders live.
#include "services/project/project_export_helper.h"

#include "model/project/project_type.h"
#include "infra/async/shared_future.h"
#include "infra/clock/app_clock.h"
#include "infra/file_system/safe_join.h"
#include "services/project/project_cloud_files.h"
#include "services/project/project_disk_sync_helper.h"
#include "services/project/project_workspace_helper.h"
#include "infra/settings/app_paths.h"
#include "infra/logging/log_categories.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUuid>

#include <pwd.h>
#include <unistd.h>

#include <stdexcept>

namespace {

const QLatin1String exportFolder("/Documents/OrvaneBuilder");

void logExportWarning(const QString& line)
{
    qCWarning(lcProject).noquote() << line;
}

void trace(const QString& line)
{
    qCDebug(lcProject).noquote() << line;
}

bool folderExists(const QString& path)
{
    const QFileInfo info(path);
    return info.exists() && info.isDir();
}

std::optional<QString> loginHome()
{
    const passwd* entry = ::getpwuid(::getuid());
    if (!entry || !entry->pw_dir || !*entry->pw_dir)
        return std::nullopt;
    const QString home = QFile::decodeName(entry->pw_dir);
    return folderExists(home) ? std::optional(home) : std::nullopt;
}

QHash<QString, QString> processEnvironment()
{
    QHash<QString, QString> environment;
    for (const char* name : {"HOME", "USERPROFILE", "ORVANE_HOME"})
        if (qEnvironmentVariableIsSet(name))
            environment.insert(QLatin1String(name), qEnvironmentVariable(name));
    return environment;
}

// A UUID names another project's folder in the id-named layout.
bool looksLikeProjectId(const QString& segment)
{
    return !QUuid::fromString(segment).isNull();
}

} // namespace

QString projectExportLocationText(ProjectExportLocation location)
{
    return location == ProjectExportLocation::managed ? QStringLiteral("ProjectExportLocation.managed")
                                                      : QStringLiteral("ProjectExportLocation.documents");
}

struct ProjectExportHelper::Roots {
    std::optional<QString> managed;
    std::optional<QString> documents;
    // An empty text: no candidate could be written.
    std::optional<SharedFuture<QString>> documentsPending;
};

ProjectExportHelper::Roots& ProjectExportHelper::roots()
{
    static Roots state;
    return state;
}

QString ProjectExportHelper::normalizeDirectoryPath(const QString& path)
{
    QString text = QString(path).replace(QLatin1Char('\\'), QLatin1Char('/'));
    while (text.size() > 1 && text.endsWith(QLatin1Char('/')))
        text.chop(1);
    return text;
}

QString ProjectExportHelper::managedProjectDirectoryName(const QString& projectId)
{
    static const QRegularExpression others(QStringLiteral("[^A-Za-z0-9_-]+"));
    QString text = projectId.trimmed();
    if (text.isEmpty())
        return QStringLiteral("project");
    text.replace(others, QStringLiteral("_"));
    if (text.startsWith(QLatin1Char('_')))
        text.remove(0, 1);
    if (text.endsWith(QLatin1Char('_')))
        text.chop(1);
    return text.isEmpty() ? QStringLiteral("project") : text;
}

QString ProjectExportHelper::safeName(const QString& name)
{
    static const QRegularExpression others(QStringLiteral("[^a-z0-9]+"));
    QString text = name.trimmed().toLower();
    text.replace(others, QStringLiteral("_"));
    if (text.startsWith(QLatin1Char('_')))
        text.remove(0, 1);
    if (text.endsWith(QLatin1Char('_')))
        text.chop(1);
    return text;
}

QString ProjectExportHelper::folderNameForLocation(ProjectExportLocation location,
                                                   const std::optional<QString>& projectId, const QString& projectName)
{
    if (location == ProjectExportLocation::documents)
        return safeName(projectName);
    const QString id = projectId.value_or(QString()).trimmed();
    if (id.isEmpty())
        throw std::invalid_argument("Invalid argument (projectId): Managed project exports require a project UID.");
    return managedProjectDirectoryName(id);
}

std::optional<QString> ProjectExportHelper::managedFolderSegmentUnderRoot(const QString& path, const QString& root)
{
    const QString normalPath = normalizeDirectoryPath(path);
    const QString normalRoot = normalizeDirectoryPath(root);
    const QString prefix = normalRoot + QLatin1Char('/');
    if (!normalPath.startsWith(prefix))
        return std::nullopt;
    const QString first = normalPath.mid(prefix.size()).section(QLatin1Char('/'), 0, 0);
    return first.isEmpty() ? std::nullopt : std::optional(first);
}

QStringList ProjectExportHelper::documentsExportCandidates(const QHash<QString, QString>& environment,
                                                           const std::optional<QString>& realUserHome)
{
    QStringList candidates;
    const auto add = [&](const QString& path) {
        if (!candidates.contains(path))
            candidates.append(path);
    };
    // A private home (tests, portable installs) keeps exports inside it.
    const QString orvaneHome = environment.value(QStringLiteral("ORVANE_HOME"));
    if (!orvaneHome.isEmpty())
        add(orvaneHome + exportFolder);
    if (realUserHome && !realUserHome->isEmpty())
        add(*realUserHome + exportFolder);
    const QString home = environment.value(QStringLiteral("HOME"));
    if (!home.isEmpty() && !home.contains(QLatin1String("/Containers/")))
        add(home + exportFolder);
    const QString profile = environment.value(QStringLiteral("USERPROFILE"));
    if (!profile.isEmpty())
        add(profile + exportFolder);
    return candidates;
}

QCoro::Task<bool> ProjectExportHelper::canWriteToDirectory(QString folder)
{
    const QString probe = folder + QStringLiteral("/.orvane_write_probe_") +
                          QString::number(AppClock::instance().nowUtc().toMSecsSinceEpoch() * 1000);
    bool ok = false;
    QString error;
    if (!QDir().mkpath(folder)) {
        error = QStringLiteral("cannot create the folder");
    } else {
        QFile file(probe);
        if (!file.open(QIODevice::WriteOnly) || file.write("ok") != 2 || !file.flush()) {
            error = file.errorString();
        } else {
            file.close();
            QFile back(probe);
            if (!back.exists())
                error = QStringLiteral("the probe file vanished");
            else if (!back.open(QIODevice::ReadOnly))
                error = back.errorString();
            else
                ok = back.readAll() == "ok";
        }
    }
    if (QFile::exists(probe))
        QFile::remove(probe);
    if (!error.isEmpty())
        logExportWarning(QStringLiteral("ProjectExportHelper: cannot write to %1 \u2014 %2").arg(folder, error));
    co_return ok;
}

QCoro::Task<QString> ProjectExportHelper::managedProjectsRoot()
{
    Roots& state = roots();
    if (state.managed) {
        // A copy: g++ 12 may move out of a member named in co_return.
        const QString cached = *state.managed;
        co_return cached;
    }
    // Resolved without waiting, so concurrent first readers cannot interleave.
    const QString data = AppPaths::dataDir();
    if (data.isEmpty() || !QDir::isAbsolutePath(data))
        throw std::runtime_error("The application-data folder is unknown.");
    const QString root = data + QStringLiteral("/projects");
    QDir().mkpath(root);
    trace(QStringLiteral("ProjectExportHelper: using managed projects root ") + root);
    state.managed = root;
    co_return root;
}

QCoro::Task<QString> ProjectExportHelper::documentsExportRoot()
{
    Roots& state = roots();
    if (state.documents) {
        const QString cached = *state.documents;
        co_return cached;
    }
    if (state.documentsPending) {
        SharedFuture<QString> pending = *state.documentsPending;
        auto waiting = pending.wait();
        const std::optional<QString> root = co_await waiting;
        if (!root || root->isEmpty())
            throw std::runtime_error("Could not write to Documents/OrvaneBuilder. Check folder permissions or disable "
                                     "iCloud sync for Documents.");
        const QString found = *root;
        co_return found;
    }
    SharedFuture<QString> pending;
    state.documentsPending = pending;
    QString found;
    for (const QString& candidate : documentsExportCandidates(processEnvironment(), loginHome())) {
        auto probe = canWriteToDirectory(candidate);
        if (co_await probe) {
            found = candidate;
            break;
        }
    }
    Roots& after = roots();
    if (after.documentsPending && *after.documentsPending == pending) {
        after.documentsPending.reset();
        if (!found.isEmpty())
            after.documents = found;
    }
    pending.settle(found);
    if (found.isEmpty())
        throw std::runtime_error("Could not write to Documents/OrvaneBuilder. Check folder permissions or disable "
                                 "iCloud sync for Documents.");
    trace(QStringLiteral("ProjectExportHelper: using documents export root ") + found);
    co_return found;
}

QCoro::Task<QString> ProjectExportHelper::rootForLocation(ProjectExportLocation location)
{
    if (location == ProjectExportLocation::managed) {
        auto root = managedProjectsRoot();
        co_return co_await root;
    }
    auto root = documentsExportRoot();
    co_return co_await root;
}

void ProjectExportHelper::clearCachedRoots()
{
    roots() = Roots{};
}

QCoro::Task<QString> ProjectExportHelper::computeProjectPath(QString projectId)
{
    auto rootTask = managedProjectsRoot();
    const QString root = co_await rootTask;
    co_return root + QLatin1Char('/') + managedProjectDirectoryName(projectId);
}

QString ProjectExportHelper::projectPathInParent(const QString& parentFolder, const QString& projectName)
{
    return normalizeDirectoryPath(parentFolder) + QLatin1Char('/') + safeName(projectName);
}

QCoro::Task<std::optional<QString>> ProjectExportHelper::migrateManagedProjectToUidFolder(
    std::optional<QString> localDiskPath, QString projectId, std::optional<QString> projectName,
    QStringList knownProjectIds)
{
    auto rootTask = managedProjectsRoot();
    const QString root = co_await rootTask;
    // Folders move only below an absolute managed root, never anywhere else.
    if (root.isEmpty() || !QDir::isAbsolutePath(root) || !folderExists(root))
        co_return std::nullopt;
    const QString targetName = managedProjectDirectoryName(projectId);
    const QString target = normalizeDirectoryPath(root + QLatin1Char('/') + targetName);
    if (folderExists(target))
        co_return target;
    if (!localDiskPath || localDiskPath->trimmed().isEmpty())
        co_return std::nullopt;
    const std::optional<QString> segment = managedFolderSegmentUnderRoot(*localDiskPath, root);
    if (!segment || *segment == targetName)
        co_return std::nullopt;
    // Another project's folder never moves into this one.
    if (knownProjectIds.contains(*segment) || looksLikeProjectId(*segment))
        co_return std::nullopt;
    const QString source = normalizeDirectoryPath(root + QLatin1Char('/') + *segment);
    if (!folderExists(source) || !SafeJoin::isInside(root, source) || !SafeJoin::isInside(root, target))
        co_return std::nullopt;
    auto listing = ProjectCloudFiles::sourceFiles(projectId);
    const QList<FileModel> files = co_await listing;
    if (!ProjectWorkspaceHelper::diskPathMatchesProjectSources(source, files, projectName))
        co_return std::nullopt;
    if (!QDir().rename(source, target)) {
        logExportWarning(QStringLiteral("ProjectExportHelper.migrateManagedProjectToUidFolder: %1 -> %2 failed \u2014 %3\n")
                             .arg(source, target, QStringLiteral("rename refused")));
        co_return std::nullopt;
    }
    trace(QStringLiteral("ProjectExportHelper: migrated managed project %1 -> %2").arg(source, target));
    co_return target;
}

QCoro::Task<std::optional<QString>> ProjectExportHelper::resolveManagedProjectPath(std::optional<QString> localDiskPath,
                                                                                   QString projectId,
                                                                                   std::optional<QString> projectName,
                                                                                   QStringList knownProjectIds)
{
    auto migration = migrateManagedProjectToUidFolder(localDiskPath, projectId, projectName, knownProjectIds);
    const std::optional<QString> migrated = co_await migration;
    auto rootTask = managedProjectsRoot();
    const QString root = normalizeDirectoryPath(co_await rootTask);
    if (root.isEmpty() || root == QLatin1String("/"))
        co_return std::nullopt;
    auto computed = computeProjectPath(projectId);
    const QString own = normalizeDirectoryPath(co_await computed);
    QStringList candidates;
    if (migrated)
        candidates << *migrated;
    if (localDiskPath && !localDiskPath->trimmed().isEmpty())
        candidates << normalizeDirectoryPath(*localDiskPath);
    candidates << own;
    for (const QString& candidate : candidates) {
        // Paths outside the managed root never resolve here; a link inside it
        // that leads out does not count as inside.
        if (candidate == root || !candidate.startsWith(root + QLatin1Char('/')) || !SafeJoin::isInside(root, candidate))
            continue;
        const std::optional<QString> project = ProjectDiskSyncHelper::resolveSupportedProjectRoot(candidate);
        if (project && folderExists(*project))
            co_return project;
        if (folderExists(candidate))
            co_return candidate;
    }
    co_return std::nullopt;
}

QCoro::Task<QString> ProjectExportHelper::ensureEmptyProjectDirectory(QString projectId)
{
    auto path = computeProjectPath(projectId);
    const QString folder = co_await path;
    if (!QDir().mkpath(folder))
        throw std::runtime_error(QStringLiteral("Cannot create the project folder %1").arg(folder).toStdString());
    co_return folder;
}

QCoro::Task<std::optional<QString>> ProjectExportHelper::resolveAppIconPathForProject(QString projectId, QString typeId)
{
    auto resolving = resolveManagedProjectPath(std::nullopt, projectId);
    const std::optional<QString> folder = co_await resolving;
    if (!folder)
        co_return std::nullopt;
    co_return resolveAppIconPathInRoot(*folder, typeId);
}
