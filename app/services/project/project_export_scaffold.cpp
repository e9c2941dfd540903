// The scaffold side of ProjectExportHelper: the web scaffold and the
// personalisation of a seeded project.

#include "services/project/project_export_helper.h"

#include "model/project/project_type.h"
#include "services/project/ai_project_readme_helper.h"
#include "services/project/orvane_stack_meta_helper.h"
#include "infra/file_system/atomic_file_writer.h"
#include "infra/file_system/safe_join.h"
#include "services/project/scaffold/web_scaffold_helper.h"
#include "services/project/orvane_scroll_world_scaffold.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <stdexcept>

namespace {

QString joinedOrThrow(const QString& root, const QString& relative)
{
    const std::optional<QString> path = safeJoin(root, relative);
    if (!path)
        throw std::runtime_error(QStringLiteral("Refused path %1 below %2").arg(relative, root).toStdString());
    return *path;
}

void mkpathOrThrow(const QString& folder)
{
    if (!QDir().mkpath(folder))
        throw std::runtime_error(QStringLiteral("Cannot create the folder %1").arg(folder).toStdString());
}

QString readText(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error(QStringLiteral("Cannot read %1").arg(path).toStdString());
    return QString::fromUtf8(file.readAll());
}

} // namespace

QCoro::Task<ProjectExportResult> ProjectExportHelper::createWebProject(QString projectName,
                                                                       std::optional<QString> exportParentDirectory,
                                                                       ProjectExportLocation location,
                                                                       std::optional<QString> projectId,
                                                                       QString typeId)
{
    const QString resolvedType = WebScaffoldHelper::resolveWebTypeId(typeId);
    // Everything that can fail without touching the disk comes first: the
    // folder name (the managed location needs an id) and the engine.
    const QString folderName = folderNameForLocation(location, projectId, projectName);
    QString engine;
    if (resolvedType == QLatin1String("web_scroll")) {
        auto loading = OrvaneScrollWorldScaffold::loadScrubEngineJs();
        engine = co_await loading;
    }
    const QString motionPack = OrvaneScrollWorldScaffold::cinematicMotionPack();
    const QList<WebScaffoldHelper::File> files = WebScaffoldHelper::fileTable(
        projectName, resolvedType, motionPack, engine, AiProjectReadmeHelper::scaffoldContent(projectName, resolvedType));

    QString parent;
    if (exportParentDirectory && !exportParentDirectory->trimmed().isEmpty()) {
        parent = normalizeDirectoryPath(*exportParentDirectory);
    } else {
        auto root = rootForLocation(location);
        parent = co_await root;
    }
    mkpathOrThrow(parent);
    const QString folder = joinedOrThrow(parent, folderName);
    mkpathOrThrow(folder);
    mkpathOrThrow(folder + QStringLiteral("/app"));
    mkpathOrThrow(folder + QStringLiteral("/public"));

    int written = 0;
    for (const WebScaffoldHelper::File& file : files) {
        const QString path = joinedOrThrow(folder, file.path);
        mkpathOrThrow(QFileInfo(path).absolutePath());
        AtomicFileWriter::write(path, file.content);
        ++written;
    }
    OrvaneStackMetaHelper::write(OrvaneStackMetaHelper::resolve(folder, resolvedType), folder);
    co_return ProjectExportResult{folder, written, false};
}

QCoro::Task<bool> ProjectExportHelper::personalizeSeededProject(QString projectName, QString root, QString typeId)
{
    if (ProjectType::fromId(typeId).isFlutter) {
        auto repairing = repairTemplatePackageImports(projectName, root, typeId);
        co_await repairing;
        co_return true;
    }
    const QString path = normalizeDirectoryPath(root) + QStringLiteral("/package.json");
    if (!QFileInfo::exists(path))
        co_return false;
    QString wanted = safeName(projectName);
    wanted.replace(QLatin1Char('_'), QLatin1Char('-'));
    const QString text = readText(path);
    static const QRegularExpression member(QStringLiteral(R"re("name"\s*:\s*"([^"]*)")re"));
    const QRegularExpressionMatch match = member.match(text);
    if (!match.hasMatch() || match.captured(1) == wanted)
        co_return false;
    QString changed = text;
    changed.replace(match.capturedStart(0), match.capturedLength(0), QStringLiteral("\"name\": \"%1\"").arg(wanted));
    AtomicFileWriter::write(path, changed.toUtf8());
    co_return true;
}

QCoro::Task<TemplateImportRepairResult> ProjectExportHelper::repairTemplatePackageImports(QString packageName,
                                                                                         QString root, QString typeId)
{
    // The Flutter import repair comes with the Flutter templates; web types
    // have nothing to repair.
    (void)packageName;
    (void)root;
    (void)typeId;
    co_return TemplateImportRepairResult{};
}

std::optional<QString> ProjectExportHelper::packageNameFromPubspecContent(const QString& pubspec)
{
    static const QRegularExpression name(QStringLiteral(R"(^name:\s*(\S+))"),
                                         QRegularExpression::MultilineOption);
    const QRegularExpressionMatch match = name.match(pubspec);
    if (!match.hasMatch())
        return std::nullopt;
    return match.captured(1);
}
