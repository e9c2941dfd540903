/*
 * Checks the menu that opens on "/" or "@" in the composer: its rows and sections, its height, its
 * project search and its reports to the outside. The fixture puts the menu over a fake source
 * whose answers are plain fields and whose calls are recorded. Row and selection reports are read
 * after a frame has been pumped by hand, while searches and path lists finish in the event loop,
 * so those tests poll until loading ends.
 */
#include "widgets/project_editor_view/ai_assistant/composer/ai_composer_slash_menu_widget.h"

#include "services/scrivel/frame_scheduler.h"
#include "widgets/project_editor_view/ai_assistant/composer/ai_composer_slash_menu_source.h"

#include <QCoro/QCoroTimer>

#include <QApplication>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace {

ProjectModel project(const QString& id, const QString& name)
{
    ProjectModel model;
    model.uid = id;
    model.name = name;
    return model;
}

// The menu's neighbours with plain values; cloud answers wait `delayMs` when set.
class FakeMenuSource final : public AiComposerSlashMenuSource {
public:
    AiComposerSlashCatalogInputs inputs;
    QStringList pinned;
    std::optional<QString> uid = QStringLiteral("u1");
    QList<ProjectModel> cloud;
    QHash<QString, int> searchDelayMs;
    QStringList searches;
    QHash<QString, QString> roots;
    QHash<QString, QStringList> paths;
    QStringList prefetches;

    AiComposerSlashCatalogInputs projectInputs() const override { return inputs; }
    QList<ProjectModel> dashboardProjects() const override { return {}; }
    QStringList pinnedProjectIds() const override { return pinned; }
    void togglePinnedProject(const QString& id) override
    {
        if (pinned.contains(id))
            pinned.removeAll(id);
        else
            pinned.append(id);
    }
    std::optional<QString> signedInUserId() const override { return uid; }
    // The parameters are taken by value because a coroutine may outlive its caller's arguments;
    // copies live on in the coroutine's own frame.
    QCoro::Task<QList<ProjectModel>> fetchProjectsByIds(QString, QStringList ids) override
    {
        QList<ProjectModel> found;
        for (const ProjectModel& p : cloud)
            if (ids.contains(p.uid))
                found.append(p);
        co_return found;
    }
    QCoro::Task<QList<ProjectModel>> searchProjectsByName(QString, QString prefix) override
    {
        // Recorded before the delay, so a test can tell that a search has started while its answer
        // is still outstanding.
        searches.append(prefix);
        if (const int delay = searchDelayMs.value(prefix); delay > 0)
            co_await QCoro::sleepFor(std::chrono::milliseconds(delay));
        QList<ProjectModel> found;
        // Only the name is lowered, so the prefix has to arrive in lower case. It may match
        // anywhere in the name: "b" finds Blog and Backlog, "blo" finds Blog alone.
        for (const ProjectModel& p : cloud)
            if (p.name.toLower().contains(prefix))
                found.append(p);
        co_return found;
    }
    QCoro::Task<QHash<QString, QString>> resolveRoots(std::optional<QString>, QString,
                                                      QList<ProjectModel>) override
    {
        co_return roots;
    }
    // Answers for each project asked, with an empty list where no paths were set.
    QCoro::Task<QHash<QString, QStringList>> listPaths(QHash<QString, QString> given) override
    {
        QHash<QString, QStringList> listed;
        for (auto it = given.cbegin(); it != given.cend(); ++it)
            listed.insert(it.key(), paths.value(it.key()));
        co_return listed;
    }
    bool isSupportedProjectRoot(const QString& root) const override { return !root.isEmpty(); }
    // Notes the request and leaves the roots as they are, so a fetched project still counts as not
    // on disk when the menu opens again.
    QCoro::Task<void> prefetchProject(ProjectModel fetched) override
    {
        prefetches.append(fetched.uid);
        co_return;
    }
    // Changes in the fake are not announced. A test that alters the source calls setMenu again to
    // have them read.
    void watch(QObject*, std::function<void()>) override {}
};

// Describes a text made of the trigger character and the query alone, starting at 0. The end
// counts the character too, so "blo" ends at 4.
AiComposerSlashTrigger trigger(const QString& character, const QString& query)
{
    return {character, 0, int(query.size()) + 1, query};
}

// Polls with qWait, which runs the event loop so that timers and coroutines can go on. Running out
// of time is not reported here; the checks after the call fail instead.
void waitUntil(const std::function<bool()>& done, int ms = 2000)
{
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < ms)
        QTest::qWait(10);
}

class SlashMenu : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The ids of fetched projects are kept by the class and not by one menu. Without the
        // reset, a fetch in one test would suppress the same fetch in a later one.
        AiComposerSlashMenuWidget::resetPrefetchedProjectIdsForTest();
        source.inputs.currentProjectId = QStringLiteral("p0");
        source.inputs.currentProjectName = QStringLiteral("Shop");
        source.inputs.projectPaths = {QStringLiteral("lib/main.dart"), QStringLiteral("index.html")};
        source.cloud = {project(QStringLiteral("p0"), QStringLiteral("Shop")),
                        project(QStringLiteral("p1"), QStringLiteral("Blog")),
                        project(QStringLiteral("p2"), QStringLiteral("Backlog"))};
        menu.resize(420, 320);
        menu.show();
    }

    // The order matters: the scheduler and the source are built before the menu, which is given
    // the source's address, and are destroyed after it.
    ManualFrameScheduler frames;
    FakeMenuSource source;
    AiComposerSlashMenuWidget menu{&source};
};

} // namespace

TEST(AiComposerSlashMenu, ListHeightIsClampedBetween120And320)
{
    // A row counts 42, a section title 28, and 12 are added once. One row with one title makes 82,
    // which is raised to 120.
    EXPECT_EQ(AiComposerSlashMenuWidget::listHeightFor(1, 1), 120);
    EXPECT_EQ(AiComposerSlashMenuWidget::listHeightFor(4, 2), 4 * 42 + 2 * 28 + 12);
    EXPECT_EQ(AiComposerSlashMenuWidget::listHeightFor(8, 2), 320); // 404 before the clamp
}

TEST_F(SlashMenu, SlashRowsStandInSectionsAndTheClampedSelectionIsReported)
{
    QSignalSpy items(&menu, &AiComposerSlashMenuWidget::itemsChanged);
    QSignalSpy selected(&menu, &AiComposerSlashMenuWidget::selectedIndexChanged);
    // Index 40 lies beyond the last row on purpose. The menu selects the last row instead and
    // reports that index, so the owner can correct its own.
    menu.setMenu(trigger("/", ""), {}, 40);
    EXPECT_EQ(menu.sectionTitles(),
              (QStringList{"Project", "Pages", "Files", "Folders", "Commands"}));
    EXPECT_EQ(menu.listHeight(), 320);
    EXPECT_TRUE(menu.isScrollBarShown());
    const int last = int(menu.items().size()) - 1;
    EXPECT_EQ(menu.selectedIndex(), last);
    frames.pumpFrames(1);
    ASSERT_EQ(selected.size(), 1);
    EXPECT_EQ(selected.first().first().toInt(), last);
    ASSERT_EQ(items.size(), 1);

    // Nothing new to report for the same rows; a narrower query reports again.
    menu.setMenu(trigger("/", ""), {}, last);
    frames.pumpFrames(1);
    EXPECT_EQ(items.size(), 1);
    menu.setMenu(trigger("/", "pol"), {}, 0);
    frames.pumpFrames(1);
    ASSERT_EQ(items.size(), 2);
    EXPECT_EQ(menu.items().size(), 1);
    // One row under one title comes to 82, so the lower bound of 120 applies and nothing needs
    // scrolling.
    EXPECT_EQ(menu.listHeight(), 120);
    EXPECT_FALSE(menu.isScrollBarShown());

    // A click on a row picks it.
    QSignalSpy chosen(&menu, &AiComposerSlashMenuWidget::itemChosen);
    QTest::mouseClick(&menu, Qt::LeftButton, {}, menu.rowRect(0).center());
    ASSERT_EQ(chosen.size(), 1);
    EXPECT_EQ(chosen.first().first().value<AiComposerSlashItem>().id, QStringLiteral("cmd:polish"));
}

TEST_F(SlashMenu, AtSearchWaitsForTheQueryToRestAndDropsAnOlderAnswer)
{
    source.searchDelayMs = {{QStringLiteral("b"), 400}};
    menu.setMenu(trigger("@", "b"), {}, 0);
    EXPECT_TRUE(menu.isLoadingProjects());
    // Lets the first search really start before the query changes. Otherwise "b" would be replaced
    // while still waiting, and there would be no late answer to drop.
    waitUntil([&] { return !source.searches.isEmpty(); });
    ASSERT_EQ(source.searches, QStringList{"b"}); // the slow search is under way
    // No event loop runs between these two calls, so the wait for "bl" cannot end before "blo"
    // takes its place.
    menu.setMenu(trigger("@", "bl"), {}, 0);
    menu.setMenu(trigger("@", "blo"), {}, 0);
    waitUntil([&] { return !menu.isLoadingProjects() && !menu.isLoadingPaths(); });
    EXPECT_EQ(source.searches, (QStringList{"b", "blo"})); // "bl" never searched
    // Longer than the 400 ms delay of "b". That answer holds Blog and Backlog, so letting it
    // through would show in the names below.
    QTest::qWait(500); // the answer for "b" arrives now and is dropped
    QStringList names;
    for (const ProjectModel& p : menu.mentionProjects())
        names.append(p.name);
    EXPECT_EQ(names, QStringList{"Blog"});
}

TEST_F(SlashMenu, ProjectsExpandedByTheQueryStayExpandedAndPinsAreSaved)
{
    source.roots = {{QStringLiteral("p1"), QStringLiteral("/work/blog")}};
    source.paths = {{QStringLiteral("p1"), {QStringLiteral("lib/post.dart")}}};
    menu.setMenu(trigger("@", "blog:"), {}, 0);
    waitUntil([&] { return !menu.isLoadingProjects() && !menu.isLoadingPaths() && !menu.mentionProjects().isEmpty(); });
    // Setting the query again syncs the expanded set from the projects found.
    menu.setMenu(trigger("@", "blog:p"), {}, 0);
    EXPECT_TRUE(menu.expandedProjectIds().contains(QStringLiteral("p1")));
    // An empty query names no project, yet the one opened by "blog:" stays expanded.
    menu.setMenu(trigger("@", ""), {}, 0);
    EXPECT_TRUE(menu.expandedProjectIds().contains(QStringLiteral("p1")));

    menu.setMenu(trigger("@", "blog:"), {}, 0);
    waitUntil([&] { return !menu.isLoadingProjects() && !menu.isLoadingPaths(); });
    int blogRow = -1;
    for (int i = 0; i < menu.items().size(); ++i)
        if (menu.items()[i].id == QLatin1String("other:p1:all"))
            blogRow = i;
    // Stops here if the row wasn't found, since -1 would be used as an index below.
    ASSERT_GE(blogRow, 0);
    EXPECT_TRUE(menu.chevronRect(blogRow).isValid());
    QTest::mouseClick(&menu, Qt::LeftButton, {}, menu.pinRect(blogRow).center());
    EXPECT_EQ(source.pinned, QStringList{"p1"});
    // The open project never gets a pin.
    for (int i = 0; i < menu.items().size(); ++i)
        if (menu.items()[i].projectId == QStringLiteral("p0"))
            ADD_FAILURE() << "the open project is listed";
}

TEST_F(SlashMenu, AProjectNotOnDiskIsFetchedOncePerRun)
{
    // A pinned project is listed without a query, and with no root set for it the menu has to
    // fetch it.
    source.pinned = {QStringLiteral("p1")};
    menu.setMenu(trigger("@", ""), {}, 0);
    waitUntil([&] { return !source.prefetches.isEmpty() && !menu.isLoadingPaths(); });
    EXPECT_EQ(source.prefetches, QStringList{"p1"});
    // Closes the menu, so that the next call is a new opening and not an update of the same one.
    menu.setMenu(std::nullopt, {}, 0);
    menu.setMenu(trigger("@", ""), {}, 0);
    waitUntil([&] { return !menu.isLoadingProjects() && !menu.isLoadingPaths(); });
    // Loading may end before a wrong second fetch would start, so it gets a little more time to
    // appear.
    QTest::qWait(50);
    EXPECT_EQ(source.prefetches, QStringList{"p1"});
}

TEST(AiComposerSlashMenu, WithoutASourceTheBarsRowsAreShownAndNotReported)
{
    ManualFrameScheduler frames;
    AiComposerSlashMenuWidget menu;
    QSignalSpy items(&menu, &AiComposerSlashMenuWidget::itemsChanged);
    AiComposerSlashItem row;
    row.id = QStringLiteral("cmd:polish");
    row.category = AiComposerSlashCategory::commands;
    menu.setMenu(trigger("/", ""), {row}, 0);
    // Gives a report the chance to go out, which is what makes the count of 0 below mean
    // something.
    frames.pumpFrames(1);
    EXPECT_EQ(menu.items().size(), 1);
    EXPECT_EQ(items.size(), 0);
    EXPECT_EQ(menu.sectionTitles(), QStringList{"Commands"});
}
