#include "services/project/project_explorer_path_filter.h"

#include "services/project/ai_confidential_asset_catalog.h"
#include "services/project/orvane_cursor_skill_sync_helper.h"
#include "services/project/project_disk_walk_helper.h"

#include "infra/file_system/atomic_file_writer.h"
#include "model/project/project_type.h"

namespace {

QString normalize(const QString& path)
{
    QString text = QString(path).replace(QLatin1Char('\\'), QLatin1Char('/')).trimmed();
    while (text.size() > 1 && text.endsWith(QLatin1Char('/')))
        text.chop(1);
    return text;
}

bool isVisible(const QString& normal, const std::optional<QString>& content)
{
    if (normal.isEmpty())
        return false;
    if (OrvaneCursorSkillSyncHelper::isOrvaneLeakPath(normal) || AiConfidentialAssetCatalog::isConfidentialPath(normal))
        return false;
    if (normal == QLatin1String(".orvane") || normal.startsWith(QLatin1String(".orvane/")))
        return false;
    // A save's temporary file, there for an instant (or left by a save cut short).
    if (AtomicFileWriter::isTemporaryName(normal.mid(normal.lastIndexOf(QLatin1Char('/')) + 1)))
        return false;
    return !(content && OrvaneCursorSkillSyncHelper::isOrvaneLeakText(*content));
}

} // namespace

namespace ProjectExplorerPathFilter {

bool shouldShow(const QString& path)
{
    return isVisible(normalize(path), std::nullopt);
}

QStringList shownForProjectType(const QStringList& paths, const QString& projectTypeId)
{
    if (!ProjectType::isWebTypeId(projectTypeId))
        return paths;
    QStringList shown;
    shown.reserve(paths.size());
    for (const QString& path : paths) {
        const QString normal = normalize(path);
        if (normal != QLatin1String(".dart_tool") && !normal.startsWith(QLatin1String(".dart_tool/")))
            shown << path;
    }
    return shown;
}

bool shouldExposeToUser(const QString& path, const std::optional<QString>& content)
{
    const QString normal = normalize(path);
    return isVisible(normal, content) && !ProjectDiskWalkHelper::isHeavyGeneratedPath(normal);
}

} // namespace ProjectExplorerPathFilter
