// Whether a project's folder can be opened, and the warm-up that readies its caches and services for the editor.
#include "services/project/project_open_warmup_helper.h"

#include "services/project/project_cloud_template_helper.h"
#include "services/project/project_disk_read_cache.h"
#include "services/project/project_disk_sync_helper.h"

#include <QCoro/QCoroFuture>

#include <QFileInfo>

namespace ProjectOpenReadinessHelper {

bool ensureReadyForEditor(const QString& folder, const QString& typeId)
{
    const QString root = QString(folder).replace(QLatin1Char('\\'), QLatin1Char('/'));
    const QFileInfo info(root);
    if (root.isEmpty() || !info.exists() || !info.isDir())
        return false;
    for (const QString& marker : ProjectCloudTemplateHelper::requiredMarkerPathsForType(typeId)) {
        const QFileInfo file(root + QLatin1Char('/') + marker);
        if (!file.exists() || !file.isFile())
            return false;
    }
    return ProjectDiskSyncHelper::isSupportedProjectRoot(root);
}

} // namespace ProjectOpenReadinessHelper

namespace ProjectOpenWarmupHelper {

QCoro::Task<void> warmupForEditor(std::shared_ptr<ProjectWarmupTargets> targets, int diskRevision,
                                  Progress onProgress, ProjectModel project, QString projectId, QString folder)
{
    const QString root = QString(folder).replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (root.isEmpty() || projectId.isEmpty())
        co_return;
    const auto report = [&](double fraction, const QString& detail) {
        if (onProgress)
            onProgress(fraction, detail);
    };
    report(0.05, QString::fromUtf8("Loading project files\u2026"));
    // The reads only fill the caches. The explorer's listing goes first, on
    // its own: the editor's explorer shares it and shows nothing before it
    // ends. The other two then run side by side.
    auto explorer = ProjectDiskReadCache::explorerDiskPaths(diskRevision, root);
    co_await explorer;
    auto text = ProjectDiskReadCache::textFilesAsync(diskRevision, projectId, root);
    auto paths = ProjectDiskReadCache::diskPaths(diskRevision, root);
    co_await text;
    co_await paths;
    if (!targets->stillWanted(root))
        co_return;

    report(0.7, QString::fromUtf8("Preparing workspace\u2026"));
    targets->attachCodebaseIndex(root);
    auto refresh = targets->refreshCodebaseIndex();
    co_await refresh;

    if (project.uid == projectId) {
        report(0.85, QString::fromUtf8("Analysing project\u2026"));
        targets->attachLanguageServices(root, project.typeId);
    }
    report(1.0, QStringLiteral("Ready"));
}

} // namespace ProjectOpenWarmupHelper
