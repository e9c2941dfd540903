// The file paths of the user's other projects for the composer's "@" menu.
#include "services/ai/composer/ai_composer_other_project_paths_helper.h"

#include "infra/background/background_isolate_helper.h"
#include "services/project/flutter_project_scaffold_helper.h"

#include <QDebug>

#include <exception>

namespace AiComposerOtherProjectPathsHelper {

// Each project is awaited before the next is asked. The arguments are taken by value so that they
// outlive these waits.
QCoro::Task<QHash<QString, QString>> resolveRoots(std::optional<QString> currentProjectId, QString userId,
                                                  QList<ProjectModel> projects, RootResolver resolve)
{
    QHash<QString, QString> roots;
    if (userId.trimmed().isEmpty() || !resolve)
        co_return roots;
    for (const ProjectModel& project : projects) {
        // Without a current project nothing equals the empty optional, so no project is skipped.
        if (project.uid == currentProjectId)
            continue;
        std::optional<QString> root;
        // Caught per project, so one failing folder lookup leaves only that project out.
        try {
            auto resolving = resolve(userId, project);
            root = co_await std::move(resolving);
        } catch (const std::exception& error) {
            qWarning().noquote() << "AiComposerOtherProjectPathsHelper.resolveRoots failed:" << error.what();
        }
        if (root && !root->isEmpty())
            roots.insert(project.uid, *root);
    }
    co_return roots;
}

QCoro::Task<QHash<QString, QStringList>> listPathsForRoots(QHash<QString, QString> roots, Lister list)
{
    if (!list)
        list = [](const QString& root) { return FlutterProjectScaffoldHelper::listDiskPathsSync(root); };
    QHash<QString, QStringList> paths;
    for (auto it = roots.cbegin(); it != roots.cend(); ++it) {
        // Gives the lister one separator: "C:\work\app" becomes "C:/work/app".
        const QString root = QString(it.value()).replace(QLatin1Char('\\'), QLatin1Char('/'));
        QStringList listed;
        // Named, not a lambda temporary inside the co_await (GCC 12 destroys those twice).
        const auto cut = [list](const QString& folder) { return list(folder).mid(0, maxPathsPerProject); };
        try {
            // The cut is part of the job, so at most 200 paths per project come back from the
            // worker. The job holds its own copy of the lister.
            auto listing = BackgroundIsolateHelper::run(cut, root, {.force = true});
            listed = co_await std::move(listing);
        } catch (const std::exception& error) {
            qWarning().noquote() << "AiComposerOtherProjectPathsHelper.listPathsForRoots failed:" << error.what();
        }
        // Stands outside the try, so a failed listing still leaves its project in the result, with
        // no paths.
        paths.insert(it.key(), listed);
    }
    co_return paths;
}

} // namespace AiComposerOtherProjectPathsHelper
