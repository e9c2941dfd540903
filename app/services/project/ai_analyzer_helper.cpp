// Which verification command fits a project.
#include "services/project/ai_analyzer_helper.h"

#include "model/project/project_type.h"
#include "services/preview/next_project_helper.h"
#include "services/project/project_disk_sync_helper.h"

namespace AiAnalyzerHelper {

namespace {

// A blank root counts as no root, so no disk test is run on it.
bool hasRoot(const std::optional<QString>& projectRoot)
{
    return projectRoot && !projectRoot->trimmed().isEmpty();
}

} // namespace

bool isWebProject(const std::optional<QString>& projectTypeId, const std::optional<QString>& projectRoot)
{
    // Only a web type settles the question. With any other type id the root on disk is still
    // looked at, so a project can count as web despite its type.
    if (projectTypeId && ProjectType::isWebTypeId(ProjectType::fromId(*projectTypeId).id))
        return true;
    if (hasRoot(projectRoot))
        return ProjectDiskSyncHelper::isWebProjectRoot(ProjectDiskSyncHelper::normalizePath(projectRoot->trimmed()));
    return false;
}

QString verifyCommandFor(const std::optional<QString>& projectTypeId, bool includeNextProductionBuild,
                         const std::optional<QString>& projectRoot)
{
    if (!isWebProject(projectTypeId, projectRoot))
        return QStringLiteral("dart analyze");
    const bool next = hasRoot(projectRoot) && NextProjectHelper::isNextProjectPath(*projectRoot);
    // Tested before the plain Next.js case, because the production build takes the place of tsc
    // and is not added to it. For other web projects the flag changes nothing.
    if (next && includeNextProductionBuild)
        return QStringLiteral("web check + next build");
    if (next)
        return QStringLiteral("web check + tsc");
    return QStringLiteral("web check");
}

} // namespace AiAnalyzerHelper
