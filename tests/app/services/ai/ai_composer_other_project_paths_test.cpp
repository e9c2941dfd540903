/*
 * Checks the two steps that find files of projects other than the open one: resolveRoots asks a
 * resolver for each candidate's root folder, and listPathsForRoots turns such roots into path
 * lists. Both are coroutines that runTask drives to their result, and both get their outside
 * access as callbacks, so no real folder is read.
 */
#include "services/ai/composer/ai_composer_other_project_paths_helper.h"
#include "support/coro_test.h"

#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>

namespace Paths = AiComposerOtherProjectPathsHelper;

namespace {

ProjectModel projectWithId(const QString& id)
{
    ProjectModel model;
    model.uid = id;
    model.name = id;
    return model;
}

} // namespace

TEST(AiComposerOtherProjectPaths, RootsAreAskedForOtherProjectsOfASignedInUserOnly)
{
    QStringList asked;
    // The parameters are taken by value because a coroutine keeps its own copies of those, while a
    // reference could dangle after a suspension. The captures live in the closure, which therefore
    // has to outlive the task.
    const Paths::RootResolver resolve = [&](QString, ProjectModel p) -> QCoro::Task<std::optional<QString>> {
        asked.append(p.uid);
        if (p.uid == QLatin1String("none"))
            co_return std::nullopt;
        co_return QStringLiteral("/work/") + p.uid;
    };
    const QList<ProjectModel> projects{projectWithId("open"), projectWithId("a"), projectWithId("none")};
    const QHash<QString, QString> roots = runTask(Paths::resolveRoots(QStringLiteral("open"), "u1", projects, resolve));
    // "open" is the current project and is not even asked for. "none" is asked for but has no
    // root, so it gets no entry in the map.
    EXPECT_EQ(asked, (QStringList{"a", "none"}));
    EXPECT_EQ(roots, (QHash<QString, QString>{{"a", "/work/a"}}));
    EXPECT_TRUE(runTask(Paths::resolveRoots(std::nullopt, QStringLiteral(" "), projects, resolve)).isEmpty());
}

TEST(AiComposerOtherProjectPaths, ListingsRunOffTheUiThreadAreCutAt200AndAFailureGivesAnEmptyList)
{
    // The lister is called from another thread than the test's, hence the atomic flags.
    std::atomic<bool> onUiThread{false};
    std::atomic<bool> normalizedRoot{false};
    QThread* ui = QThread::currentThread();
    const Paths::Lister list = [&](const QString& root) {
        if (root.endsWith(QLatin1String("broken")))
            throw std::runtime_error("unreadable");
        if (QThread::currentThread() == ui)
            onUiThread = true;
        if (root == QLatin1String("C:/work/a"))
            normalizedRoot = true;
        QStringList paths;
        for (int i = 0; i < 250; ++i)
            paths.append(QStringLiteral("lib/f%1.dart").arg(i));
        return paths;
    };
    const QHash<QString, QStringList> listed =
        runTask(Paths::listPathsForRoots({{"a", "C:\\work\\a"}, {"b", "/work/broken"}}, list));
    EXPECT_EQ(listed.value("a").size(), Paths::maxPathsPerProject);
    EXPECT_EQ(listed.value("a").first(), QStringLiteral("lib/f0.dart"));
    EXPECT_TRUE(normalizedRoot); // backslashes of a root become "/" first
    // value() also returns an empty list for a missing key, so only contains() proves that the
    // failed project kept its entry.
    ASSERT_TRUE(listed.contains("b"));
    EXPECT_TRUE(listed.value("b").isEmpty());
    EXPECT_FALSE(onUiThread);
}
