#include "controller/dashboard_controller/controller_dashboard.h"
#include "controller/app_controllers/app_controllers.h"
#include "infra/locale/get_storage_helper.h"
#include "support/coro_test.h"
#include "support/fake_clock.h"
#include "support/managed_projects_root.h"
#include "support/qt_printers.h"
#include "infra/async/shared_future.h"
#include "services/ide/ide_task_progress_helper.h"
#include "infra/pickers/native_chooser.h"
#include "services/project/project_import_helper.h"
#include "services/project/project_last_opened_helper.h"
#include "infra/theme_helper/theme_helper.h"
#include "view/dashboard_view/dashboard_view.h"
#include "widgets/dashboard_view/dashboard_grid_widget.h"
#include "widgets/dashboard_view/project_card_widget.h"
#include "widgets/dashboard_view/project_icon_widget.h"
#include "widgets/common/dialog/orvane_modal_route.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QTest>
#include <QTextDocumentFragment>
#include <QMenu>
#include <QPainter>
#include <QPaintEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

using Cursor = MemberProjectsFirestoreHelper::Cursor;

// The first member becomes the owner, and the role is given to "me" alone. Created and updated
// carry the same time, so a project's recency starts from one known value.
ProjectModel project(const QString& id, const QString& name, const QDateTime& created, const QStringList& members = {"me"},
                     const QString& role = "owner")
{
    ProjectModel p;
    p.uid = id;
    p.name = name;
    p.memberUids = members;
    // value(0) gives an empty id for an empty member list, where first() would not be allowed.
    p.ownerUid = members.value(0);
    p.memberRoles = {{"me", role}};
    p.createdAt = created;
    p.updatedAt = created;
    return p;
}

class Dashboard : public ::testing::Test {
protected:
    // Answers from the fixture's fields and records what the controller asks.
    class Neighbours final : public ProjectMember, public DashboardProjectStore, public DashboardNeighbours {
    public:
        // Keeps a reference to the fixture, so the controller that shares this object must be gone
        // before the fixture's fields are.
        explicit Neighbours(Dashboard& test) : m_test(test) {}

        QString memberUid() override { return m_test.uid; }
        std::optional<UserRole> userRole() override { return m_test.role; }

        QCoro::Task<MemberProjectsPageResult> fetchRecentPage(QString, Cursor cursor) override
        {
            // Logs the project id at which the page continues, or "none" for the first page.
            m_test.recentCursors << (cursor ? cursor->id : QString("none"));
            // The log has just grown, so the first request reads entry 0. A request past the end
            // of the list gets an empty page rather than a failure.
            co_return m_test.pages.value(int(m_test.recentCursors.size()) - 1);
        }
        QCoro::Task<MemberProjectsPageResult> searchByNamePrefix(QString, QString query, Cursor) override
        {
            m_test.searches << query;
            // The first use of a query creates its entry, which the test settles later. The handle
            // is copied out because another search may grow the hash and move its entries while
            // this one waits.
            SharedFuture<MemberProjectsPageResult> reply = m_test.searchReplies[query];
            auto waiting = reply.wait();
            // A wait that ends without a value counts as an empty page.
            co_return (co_await waiting).value_or(MemberProjectsPageResult{});
        }
        QCoro::Task<bool> updateProject(QString, QVariantMap fields) override
        {
            m_test.updates << fields;
            // Read at the time of the call, so a test can let one write fail and the next succeed.
            co_return m_test.writesSucceed;
        }
        QCoro::Task<bool> setProject(QString, QVariantMap) override { co_return m_test.writesSucceed; }
        // The same id each time, so tests can name the project before it exists.
        QString newProjectId() override { return QString("new-id"); }

        QCoro::Task<bool> linkProjectFromDisk(ProjectModel project, QString folder) override
        {
            m_test.links << project.uid + " " + folder;
            co_return true;
        }
        void setLastExportPath(QString folder) override { m_test.exportPaths << folder; }
        void onCreated(const ProjectModel&, const QString& type, const QString& source) override
        {
            // Type and source as handed over; an empty type gives "/new", for example.
            m_test.created << type + "/" + source;
        }
        void afterFirstPage(QList<ProjectModel>) override {}
        void ensureCloudSync() override { ++m_test.cloudSyncChecks; }

    private:
        Dashboard& m_test;
    };

    void SetUp() override
    {
        // The store belongs to the app container, not to this fixture, so an earlier test may have
        // set it up already.
        if (!appContainer().read(localKeyValueStore).isReady())
            runTask(appContainer().read(localKeyValueStore).init());
        clock.advance(std::chrono::hours(24 * 400));
        // One object fills three roles, so what the controller asks in any of them ends up in the
        // same fixture.
        auto neighbours = std::make_shared<Neighbours>(*this);
        ControllerDashboard::Dependencies d{neighbours, neighbours, neighbours, {}};
        controller = std::make_unique<ControllerDashboard>(std::move(d));
    }

    // Builds projects numbered from firstIndex, each a minute older than the one before, so p0 is
    // the newest. The cursor names the last row: page(10, 0, true) ends at p9. Whether more follow
    // is taken from the caller, not worked out from the count.
    MemberProjectsPageResult page(int count, int firstIndex, bool full)
    {
        MemberProjectsPageResult result;
        for (int i = 0; i < count; ++i)
            result.projects << project(QString("p%1").arg(firstIndex + i), QString("Project %1").arg(firstIndex + i),
                                       clock.nowUtc().addSecs(-(firstIndex + i) * 60));
        result.hasMore = full;
        orvane::platform::firebase::DocumentSnapshot last;
        last.id = QString("p%1").arg(firstIndex + count - 1);
        result.lastDocument = last;
        return result;
    }

    FakeClock clock;
    // Declared after the clock it refers to, so it is destroyed before it.
    FakeClockScope scope{clock};
    QString uid = "me";
    UserRole role = UserRole::member;
    QStringList links;
    QStringList exportPaths;
    // Answers for the recent list, taken in the order of the requests.
    QList<MemberProjectsPageResult> pages;
    QStringList recentCursors;
    int cloudSyncChecks = 0;
    QStringList searches;
    // Replies by query. A test settles them when it wants, which lets an older search answer after
    // a newer one.
    QHash<QString, SharedFuture<MemberProjectsPageResult>> searchReplies;
    QList<QVariantMap> updates;
    QStringList created;
    bool writesSucceed = true;
    // Declared last, so it is destroyed first, while the fields its neighbours write to are still
    // there.
    std::unique_ptr<ControllerDashboard> controller;
};

QStringList ids(const QList<ProjectModel>& list)
{
    QStringList out;
    for (const ProjectModel& p : list)
        out << p.uid;
    return out;
}

} // namespace

// Ten rows come in and nine are shown, yet paging goes on from p9, the last row the store sent.
// Whether more exist also follows the store's answer and not the shorter list.
TEST_F(Dashboard, PagesCountBeforeTheMemberFilterAndSortByRecency)
{
    MemberProjectsPageResult first = page(10, 0, true);
    first.projects[3].memberUids = {"someone-else"}; // no longer a member: dropped, still counted
    pages << first << page(0, 10, false);
    runTask(controller->loadProjects());
    EXPECT_EQ(controller->recentProjects().size(), 9);
    EXPECT_TRUE(controller->hasMoreProjects());
    EXPECT_FALSE(ids(controller->recentProjects()).contains("p3"));
    runTask(controller->loadMoreProjects());
    EXPECT_EQ(recentCursors, (QStringList{"none", "p9"}));
    // Each recent page is followed by making sure cloud sync exists.
    EXPECT_EQ(cloudSyncChecks, 2);
    EXPECT_FALSE(controller->hasMoreProjects());
    EXPECT_FALSE(controller->isLoadingMore());

    // An opening moves a project before newer ones that were never opened;
    // a stored value that is no date is ignored.
    clock.advance(std::chrono::minutes(1));
    // p8 is eight minutes older than p0, but an opening now counts as its latest activity.
    controller->recordProjectOpened("p8");
    EXPECT_EQ(controller->recentProjects().first().uid, "p8");
    // Overwrites the opening just stored for p8. It falls back to its own date, so after p7 is
    // opened p0 comes second and not p8.
    appContainer().read(localKeyValueStore).setByKey(ProjectLastOpenedHelper::storageKeyPrefix("p8") + "me", "not a date");
    clock.advance(std::chrono::minutes(1));
    controller->recordProjectOpened("p7");
    EXPECT_EQ(ids(controller->recentProjects()).mid(0, 2), (QStringList{"p7", "p0"}));

    uid.clear();
    EXPECT_EQ(ProjectLastOpenedHelper::projectIdFromStorageKey("project_last_opened_p7_me", "me"), QString("p7"));
    // Nothing stands between the prefix and the member's id, so there is no project id to return.
    EXPECT_EQ(ProjectLastOpenedHelper::projectIdFromStorageKey("project_last_opened__me", "me"), std::nullopt);
}

TEST_F(Dashboard, SearchDebouncesAndOnlyTheNewestReplyCounts)
{
    controller->setSearchQuery("  ");
    EXPECT_TRUE(controller->isSearchActive());
    clock.advance(std::chrono::seconds(1));
    EXPECT_TRUE(searches.isEmpty()); // blanks only: active, nothing searched

    controller->setSearchQuery("sh");
    // Still within the debounce, so clearing the text cancels the search that was about to start.
    clock.advance(std::chrono::milliseconds(299));
    controller->setSearchQuery("");
    clock.advance(std::chrono::seconds(1));
    EXPECT_TRUE(searches.isEmpty()); // cleared within the debounce
    EXPECT_FALSE(controller->isSearchActive());

    controller->setSearchQuery("sh");
    // Each wait lasts exactly the debounce, so both searches are sent and neither has an answer
    // yet.
    clock.advance(ControllerDashboard::searchDebounce);
    controller->setSearchQuery("shop");
    clock.advance(ControllerDashboard::searchDebounce);
    ASSERT_EQ(searches, (QStringList{"sh", "shop"}));
    MemberProjectsPageResult newer;
    newer.projects << project("s2", "Shop", clock.nowUtc());
    MemberProjectsPageResult older;
    older.projects << project("s1", "Shelf", clock.nowUtc());
    // Settled in reverse order. If the last arrival won, the list would show s1, the result for
    // text no longer in the field.
    searchReplies["shop"].settle(newer);
    searchReplies["sh"].settle(older); // arrives last, but is stale
    // Lets the two waiting searches resume and hand over their results.
    QCoreApplication::processEvents();
    EXPECT_EQ(ids(controller->searchResults()), QStringList{"s2"});
    EXPECT_FALSE(controller->isSearching());
}

// The controller changes its lists before the store has answered, so a failed write has to leave
// them as they were.
TEST_F(Dashboard, OptimisticRenameAndCreateRollBack)
{
    MemberProjectsPageResult first = page(2, 0, false);
    first.projects[1].memberRoles = {{"me", "view"}};
    pages << first;
    runTask(controller->loadProjects());

    // Writes still succeed at this point, so the refusal can come only from the view role.
    EXPECT_FALSE(runTask(controller->renameProject("X", "p1"))); // view role
    writesSucceed = false;
    EXPECT_FALSE(runTask(controller->renameProject("Renamed", "p0")));
    // The old name is back after the failed write.
    EXPECT_EQ(controller->projectById("p0")->name, "Project 0");
    writesSucceed = true;
    EXPECT_TRUE(runTask(controller->renameProject(" New Name", "p0")));
    EXPECT_EQ(controller->projectById("p0")->name, " New Name");
    // The name keeps its leading blank, but the sort key is trimmed and in lower case.
    EXPECT_EQ(updates.last().value("nameSortKey"), "new name");

    // A card that stands only in the search results renames too.
    controller->setSearchQuery("zz");
    clock.advance(ControllerDashboard::searchDebounce);
    // z1 is in none of the recent pages, so a rename that looked only there would not find it.
    MemberProjectsPageResult found;
    found.projects << project("z1", "Zz", clock.nowUtc());
    searchReplies["zz"].settle(found);
    QCoreApplication::processEvents();
    EXPECT_TRUE(runTask(controller->renameProject("Zed", "z1")));
    EXPECT_EQ(controller->searchResults().first().name, "Zed");

    writesSucceed = false;
    const int before = int(controller->recentProjects().size());
    EXPECT_EQ(runTask(controller->createProject("App", "", "")), std::nullopt);
    EXPECT_EQ(int(controller->recentProjects().size()), before);
    // The id of a failed creation goes into the hidden set, the one that also keeps removed
    // projects out of later loads.
    EXPECT_TRUE(controller->hiddenProjectIds().contains("new-id"));
    writesSucceed = true;
    controller->removeProjectLocally("z1");
    EXPECT_TRUE(controller->searchResults().isEmpty());
    // One page was used by the first load, so this one answers the second and the next one, which
    // holds z1, the third.
    pages << page(1, 0, false);
    MemberProjectsPageResult again;
    again.projects << project("z1", "Zed", clock.nowUtc());
    pages << again;
    runTask(controller->loadProjects());
    runTask(controller->loadProjects());
    EXPECT_FALSE(ids(controller->recentProjects()).contains("z1")); // hidden ids never come back
}

TEST_F(Dashboard, CreateStoresTheAppTypeByDefault)
{
    const std::optional<ProjectModel> made = runTask(controller->createProject("My App", "d", ""));
    ASSERT_TRUE(made);
    EXPECT_EQ(made->typeId, "flutter_app");
    EXPECT_EQ(made->memberRoles.value("me"), "owner");
    // The neighbour is told the type as it was asked for, here empty, although the project itself
    // got the default.
    EXPECT_EQ(created, QStringList{"/new"});
    EXPECT_EQ(controller->recentProjects().first().uid, "new-id");
}

TEST_F(Dashboard, ImportIsForAdminsAndInfersTheStack)
{
    QTemporaryDir flutter;
    QFile pubspec(flutter.filePath("pubspec.yaml"));
    ASSERT_TRUE(pubspec.open(QIODevice::WriteOnly));
    pubspec.write("name: cool_shop\n");
    pubspec.close();
    QTemporaryDir web;
    QFile index(web.filePath("index.html"));
    ASSERT_TRUE(index.open(QIODevice::WriteOnly));
    // Left empty: the file's presence is enough to make this a web project.
    index.close();

    // The import runs in the progress panel, which holds its last state a
    // moment: the clock moves while the task runs, and the titles are kept.
    QStringList titles;
    // Keeps each title once, in the order seen. Only the current state can be read, so this is
    // called when the panel opens and again in each step below.
    const auto seen = [&] {
        if (const auto shown = IdeTaskProgressHelper::currentSnapshot(); shown && !titles.contains(shown->title))
            titles << shown->title;
    };
    IdeTaskProgressHelper::DialogPresenter panel;
    panel.show = [&] {
        seen();
        return true;
    };
    // There is no real dialog, so closing is reported back as soon as it is asked for.
    panel.dismiss = [] { IdeTaskProgressHelper::dialogClosed(); };
    IdeTaskProgressHelper::setDialogPresenter(panel);
    // Runs one import to its end and leaves the titles it showed in the list above, cleared first
    // so runs don't mix.
    const auto import = [&](const QString& folder, std::optional<QString> name, const QString& type) {
        titles.clear();
        return runTaskWaiting(controller->importProjectFromDisk("", folder, name, type), [&](const bool& done) {
            // done turns true while events are processed. The limit of 100 steps of 100 ms allows
            // 10 seconds of fake time; after that the false result tells the caller the task did
            // not end.
            for (int step = 0; step < 100 && !done; ++step) {
                QCoreApplication::processEvents();
                seen();
                clock.advance(std::chrono::milliseconds(100));
            }
            return done;
        });
    };
    // The dev role is refused like the others. The titles show that the panel opens first and the
    // refusal is reported inside it.
    for (UserRole refused : {UserRole::member, UserRole::sales, UserRole::dev}) {
        role = refused;
        EXPECT_EQ(import(flutter.path(), std::nullopt, "flutter_game"), std::nullopt);
        EXPECT_EQ(titles, (QStringList{QString::fromUtf8("Importing project\u2026"), "Could not import project"}));
    }
    role = UserRole::admin;
    EXPECT_EQ(import(web.path() + "/missing", std::nullopt, ""), std::nullopt);
    // Neither the three refusals nor the missing folder left an export path behind.
    EXPECT_TRUE(exportPaths.isEmpty());
    // The name given wins over cool_shop from the pubspec and is trimmed. The requested type fits
    // a Flutter folder, so it is kept.
    const auto game = import(flutter.path(), QString(" Shop "), "flutter_game");
    EXPECT_EQ(titles, (QStringList{QString::fromUtf8("Importing project\u2026"), "Project imported"}));
    EXPECT_EQ(exportPaths, QStringList{flutter.path()});
    ASSERT_TRUE(game);
    EXPECT_EQ(game->typeId, "flutter_game");
    EXPECT_EQ(game->name, "Shop");
    EXPECT_EQ(game->localDiskPath, flutter.path());
    EXPECT_EQ(links, QStringList{"new-id " + flutter.path()});
    EXPECT_EQ(created.last(), "flutter_game/import");
    role = UserRole::superAdmin;
    // Asks for a Flutter type, but the folder holds only an index.html, so what is on disk
    // decides.
    const auto site = import(web.path(), std::nullopt, "flutter_app");
    ASSERT_TRUE(site);
    EXPECT_EQ(site->typeId, "web_premium");
    // The presenter is kept outside this test and its show callback refers to local variables
    // here, so it has to be taken out before they go.
    IdeTaskProgressHelper::setDialogPresenter(std::nullopt);
    IdeTaskProgressHelper::resetForTesting();
    // The root path has no folder name to use, so a fixed name steps in.
    EXPECT_EQ(ProjectImportHelper::displayNameForProject(std::nullopt, "/"), "Imported Project");
    // Backslashes separate folders too, and one at the end does not produce an empty name.
    EXPECT_EQ(ProjectImportHelper::folderNameFromPath("C:\\work\\shop\\"), "shop");
}

TEST(DashboardScreen, BodyToolbarPagingAndCardRules)
{
    using Body = DashboardView::Body;
    struct Row {
        bool banned, loading, empty, search, searching;
        Body body;
    };
    // Being banned comes before the rest, and an empty list that is loading shows the loader with
    // or without a search. No results needs a search that has ended; while it still runs, the
    // projects body stays.
    for (const Row row : {Row{true, false, false, false, false, Body::banned},
                          Row{false, true, true, false, false, Body::loading},
                          Row{false, true, true, true, false, Body::loading},
                          Row{false, false, true, true, false, Body::noResults},
                          Row{false, false, true, true, true, Body::projects},
                          Row{false, false, true, false, false, Body::projects}}) {
        EXPECT_EQ(DashboardView::chooseBody(row.banned, row.loading, row.empty, row.search, row.searching), row.body);
    }
    for (const auto& [role, users, sales] :
         {std::tuple{UserRole::member, false, false}, std::tuple{UserRole::sales, false, true},
          std::tuple{UserRole::salesManager, false, true}, std::tuple{UserRole::admin, true, true},
          std::tuple{UserRole::superAdmin, true, true}, std::tuple{UserRole::dev, false, false},
          std::tuple{UserRole::accountant, false, false}}) {
        EXPECT_EQ(DashboardView::showsUsersButton(role), users);
        EXPECT_EQ(DashboardView::showsSalesButton(role), sales);
    }
    EXPECT_EQ(DashboardView::heroSubtitle(0), "Create your first project");
    EXPECT_EQ(DashboardView::heroSubtitle(1), QString::fromUtf8("1 project \u00B7 recently updated"));
    EXPECT_EQ(DashboardView::heroSubtitle(12), QString::fromUtf8("12 projects \u00B7 recently updated"));
    // A range of 0 means there is nothing to scroll, so nothing is loaded. In a range of 1000,
    // loading starts at position 720 but not at 719. The last two calls stand at the very end and
    // are each refused by a single flag.
    EXPECT_FALSE(DashboardView::shouldLoadMore(0, 0, false, false, true));
    EXPECT_FALSE(DashboardView::shouldLoadMore(1000, 719, false, false, true));
    EXPECT_TRUE(DashboardView::shouldLoadMore(1000, 720, false, false, true));
    EXPECT_FALSE(DashboardView::shouldLoadMore(1000, 1000, false, true, true));
    EXPECT_FALSE(DashboardView::shouldLoadMore(1000, 1000, false, false, false));

    const auto values = [](const QList<ProjectCardWidget::MenuEntry>& entries) {
        QStringList out;
        for (const auto& entry : entries)
            out << entry.value;
        return out;
    };
    // The first flag adds "open" and the other two together add "rename" and "delete". Team access
    // needs none of them.
    EXPECT_EQ(values(ProjectCardWidget::menuEntries(true, false, false)), (QStringList{"open", "team_access"}));
    EXPECT_EQ(values(ProjectCardWidget::menuEntries(true, true, true)),
              (QStringList{"open", "team_access", "rename", "delete"}));
    EXPECT_EQ(values(ProjectCardWidget::menuEntries(false, false, false)), QStringList{"team_access"});
    EXPECT_FALSE(userRoleCanDeleteProject(UserRole::dev));
}

TEST(DashboardScreen, RelativeTimeAndIconDecoding)
{
    const QDateTime now(QDate(2026, 3, 31), QTime(12, 0), Qt::UTC);
    struct Row {
        qint64 secondsAgo;
        QString text;
    };
    // Units are cut off, not rounded: 23 hours 59 minutes is still "23h ago", and 29 days are 4
    // weeks. A time 30 seconds ahead, as clocks that differ can produce, reads "just now".
    for (const Row& row : {Row{-30, "just now"}, Row{59, "just now"}, Row{60, "1m ago"}, Row{59 * 60, "59m ago"},
                           Row{23 * 3600 + 59 * 60, "23h ago"}, Row{24 * 3600, "1d ago"}, Row{6 * 86400, "6d ago"},
                           Row{7 * 86400, "1w ago"}, Row{29 * 86400, "4w ago"}}) {
        EXPECT_EQ(ProjectCardWidget::formatRelativeTime(now.addSecs(-row.secondsAgo), now), row.text) << row.secondsAgo;
    }
    // From 30 days on a date is shown. The expected text is built with the machine's locale and
    // time zone, so the test does not depend on either.
    EXPECT_EQ(ProjectCardWidget::formatRelativeTime(now.addDays(-30), now),
              QLocale().toString(now.addDays(-30).toLocalTime().date(), "MMM d"));

    // Twice the shown size, kept between 40 and 256: 64 gives 128, while 10 is raised to 40 and
    // 500 is cut to 256.
    EXPECT_EQ(ProjectIconWidget::decodeEdge(64), 128);
    EXPECT_EQ(ProjectIconWidget::decodeEdge(10), 40);
    EXPECT_EQ(ProjectIconWidget::decodeEdge(500), 256);
    QTemporaryDir dir;
    QImage big(3000, 2000, QImage::Format_RGB32);
    big.fill(Qt::red);
    ASSERT_TRUE(big.save(dir.filePath("big.png")));
    const std::optional<QImage> decoded = ProjectIconWidget::decodeScaled(dir.filePath("big.png"), 128);
    ASSERT_TRUE(decoded);
    // The shorter side gets the asked 128 and the longer follows in proportion, 3000 * 128 / 2000
    // = 192, so the picture can fill a square without being enlarged.
    EXPECT_EQ(decoded->size(), QSize(192, 128));
    EXPECT_FALSE(ProjectIconWidget::decodeScaled(dir.filePath("missing.png"), 128));
}

TEST(DashboardScreen, InlineRenameCommitRules)
{
    ProjectCardWidget::Inputs inputs;
    inputs.project.uid = "p";
    inputs.project.name = "Shop";
    QStringList calls;
    bool answer = true;
    // The name is noted before the first suspension, so calls can be read without turning the
    // event loop.
    inputs.onRename = [&](QString name) -> QCoro::Task<bool> {
        calls << name;
        co_return answer;
    };
    ProjectCardWidget card(inputs);
    // Unchanged, blank, and unchanged once trimmed: none of them is worth a write.
    for (const QString& text : {QString("Shop"), QString("   "), QString(" Shop ")})
        card.commitRename(text);
    EXPECT_TRUE(calls.isEmpty());
    card.startRename();
    EXPECT_TRUE(card.isRenaming());
    card.cancelRename();
    EXPECT_FALSE(card.isRenaming());
    card.commitRename("  Big Shop ");
    EXPECT_EQ(calls, QStringList{"Big Shop"});
    answer = false;
    card.commitRename("Other");
    // The refusal reaches the card through the waiting coroutine, so the event loop gets a turn
    // before the text is read.
    QCoreApplication::processEvents();
    EXPECT_EQ(card.failureText(), "Could not rename the project.");
}

namespace {

// Shows the grid to one signed-in member; the rest of the screen's neighbours are left out.
class MemberAccount final : public DashboardAccount {
public:
    Viewer viewer() override { return {QStringLiteral("me"), QStringLiteral("Me"), UserRole::member, false}; }
    bool needsProfileSetup() override { return false; }
    QWidget* makeBannedPage() override { return nullptr; }
};

// A signed-in viewer whose role the test changes.
class RoleAccount final : public DashboardAccount {
public:
    // Read anew at each viewer() call, so a change counts the next time the screen asks.
    UserRole role = UserRole::member;
    Viewer viewer() override { return {QStringLiteral("me"), QStringLiteral("Me"), role, false}; }
    bool needsProfileSetup() override { return false; }
    QWidget* makeBannedPage() override { return nullptr; }
};

// Badge flags the test sets.
class FlagBadges final : public DashboardBadges {
public:
    bool invitation = false;
    bool unread = false;
    bool hasPendingInvitation() override { return invitation; }
    bool hasSupportUnread() override { return unread; }
    // Nothing is watched here: changing a flag sends no notice, and the tests reload the list to
    // make the screen look again.
    void start() override {}
    void stop() override {}
};

// The colour of an icon's most covered pixel (inside its glyph).
QColor inkOf(const QIcon& icon)
{
    const QImage image = icon.pixmap(20, 20).toImage().convertToFormat(QImage::Format_ARGB32);
    // Pixels at the glyph's edge are only partly covered, so the one with the highest alpha gives
    // the truest colour. An icon with nothing drawn returns transparent.
    QColor ink = Qt::transparent;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixelColor(x, y).alpha() > ink.alpha())
                ink = image.pixelColor(x, y);
    return ink;
}

bool near(const QColor& a, const QColor& b)
{
    // Allows each channel to be 8 off, since drawing and converting an icon may shift a colour
    // slightly.
    return std::abs(a.red() - b.red()) <= 8 && std::abs(a.green() - b.green()) <= 8 && std::abs(a.blue() - b.blue()) <= 8;
}

} // namespace

// A pending invitation puts the dot on Notifications and draws its icon in
// the accent colour, unread support messages do so for Support, and both go
// back once read.
TEST_F(Dashboard, TheRailMarksInvitationsAndUnreadSupport)
{
    auto badges = std::make_shared<FlagBadges>();
    DashboardView view(*controller, {std::make_shared<RoleAccount>(), nullptr, nullptr, badges});
    auto* notifications = static_cast<QToolButton*>(view.toolbarButton("Notifications"));
    auto* support = static_cast<QToolButton*>(view.toolbarButton("Support"));
    ASSERT_TRUE(notifications && support);
    // The dot is a direct child of the button. isHidden() is asked because this view is never
    // shown: isVisible() would be false for every child, dot or not.
    const auto dotShown = [](QWidget* button) {
        for (QWidget* child : button->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            if (!child->isHidden())
                return true;
        return false;
    };
    const QColor unlit = ThemeHelper::textSecondary.toQColor();
    const QColor lit = ThemeHelper::primary.toQColor();
    const struct {
        bool invitation;
        bool unread;
    } steps[] = {{false, false}, {true, false}, {true, true}, {false, true}, {false, false}};
    for (const auto& step : steps) {
        badges->invitation = step.invitation;
        badges->unread = step.unread;
        pages = {page(1, 0, false)};
        // With the log empty the next load is request 1 again and gets the page just set.
        recentCursors.clear();
        runTask(controller->loadProjects());
        // Names the step in a failure: "1/0" is an invitation with nothing unread.
        const std::string at = std::to_string(step.invitation) + "/" + std::to_string(step.unread);
        EXPECT_EQ(dotShown(notifications), step.invitation) << at;
        EXPECT_EQ(dotShown(support), step.unread) << at;
        EXPECT_TRUE(near(inkOf(notifications->icon()), step.invitation ? lit : unlit)) << at;
        EXPECT_TRUE(near(inkOf(support->icon()), step.unread ? lit : unlit)) << at;
    }
}

// The rail shows the buttons the viewer's role calls for, in its own order,
// also when the role changes after the screen is built; the load-more row
// shows right below the grid while the list has more.
TEST_F(Dashboard, TheRailAndTheLoadMoreRowFollowTheRoleAndTheList)
{
    auto account = std::make_shared<RoleAccount>();
    DashboardView view(*controller, {account});
    // Reads the buttons from the layout, which gives their order on screen, and skips hidden ones
    // as well as items that hold no widget, such as spacers.
    const auto rail = [&] {
        QStringList shown;
        QLayout* row = view.findChild<QFrame*>("DashboardToolbarRail")->layout();
        for (int i = 0; i < row->count(); ++i)
            if (QWidget* button = row->itemAt(i)->widget(); button && !button->isHidden())
                shown << button->toolTip();
        return shown;
    };
    // The button may not exist yet, which counts as nothing offered. Otherwise the row around it
    // is what is shown or hidden.
    const auto offersMore = [&] {
        return view.loadMoreButton() && !view.loadMoreButton()->parentWidget()->isHidden();
    };
    EXPECT_EQ(rail(), (QStringList{"Notifications", "Support", "Settings"}));
    EXPECT_FALSE(offersMore());

    const struct {
        UserRole role;
        bool more;
        QStringList rail;
    } steps[] = {
        {UserRole::sales, true, {"Notifications", "Sales", "Support", "Settings"}},
        {UserRole::admin, true, {"Notifications", "Users", "Sales", "Support", "Settings"}},
        {UserRole::member, false, {"Notifications", "Support", "Settings"}},
        {UserRole::superAdmin, true, {"Notifications", "Users", "Sales", "Support", "Settings"}},
    };
    for (const auto& step : steps) {
        account->role = step.role;
        pages = {page(3, 0, step.more)};
        recentCursors.clear();
        runTask(controller->loadProjects());
        EXPECT_EQ(rail(), step.rail) << int(step.role);
        EXPECT_EQ(offersMore(), step.more) << int(step.role);
    }
    QLayout* column = view.grid()->parentWidget()->layout();
    ASSERT_TRUE(view.loadMoreButton());
    // Both sit in the same column, and the next index means nothing lies between them.
    EXPECT_EQ(column->indexOf(view.loadMoreButton()->parentWidget()), column->indexOf(view.grid()) + 1);
}

// The first frame shows the list the start-up loaded; the screen's own load
// (its bootstrap) begins once that frame is drawn, and only once.
TEST_F(Dashboard, TheScreensLoadWaitsForItsFirstFrame)
{
    // The first page answers the start-up's load and the second the screen's own. With 3 and then
    // 4 projects, the tile count tells which one is on show.
    pages << page(3, 0, false) << page(4, 0, false);
    runTask(controller->loadProjects());
    DashboardView view(*controller, {std::make_shared<MemberAccount>()});
    view.resize(1200, 800);
    // Notes how many loads had been asked for, and how many tiles there were, when the view first
    // paints.
    struct FirstPaint final : QObject {
        QStringList* cursors = nullptr;
        std::optional<qsizetype> loadsAtPaint;
        int tilesAtPaint = 0;
        DashboardView* view = nullptr;
        bool eventFilter(QObject*, QEvent* event) override
        {
            // An empty loadsAtPaint marks the first paint; later ones must not overwrite what it
            // noted.
            if (event->type() == QEvent::Paint && !loadsAtPaint) {
                loadsAtPaint = cursors->size();
                tilesAtPaint = view->grid()->tileCount();
            }
            // Returning false passes the event on, so the view still paints.
            return false;
        }
    } paint;
    paint.cursors = &recentCursors;
    paint.view = &view;
    // The filter is declared after the view and destroyed before it; Qt drops an event filter
    // along with its object.
    view.installEventFilter(&paint);
    view.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return recentCursors.size() == 2; }, 5000));
    ASSERT_TRUE(paint.loadsAtPaint);
    EXPECT_EQ(*paint.loadsAtPaint, 1) << "no load before the first frame";
    EXPECT_EQ(paint.tilesAtPaint, 4) << "the loaded list and the new-project tile";
    // Gives an unwanted further load time to show up, before and after the view is hidden and
    // shown again.
    QTest::qWait(50);
    view.hide();
    view.show();
    QTest::qWait(50);
    EXPECT_EQ(recentCursors.size(), 2);
    // Four projects from the second page and the new-project tile.
    EXPECT_EQ(view.grid()->tileCount(), 5);
}

// The page covers what lies under it: a frame paints no pixel twice there.
TEST_F(Dashboard, TheWindowUnderThePageIsNotPainted)
{
    // Adds up the areas it is asked to paint. Its red would also stand out in the grabbed frame.
    struct Under final : QWidget {
        QRegion painted;
        void paintEvent(QPaintEvent* event) override
        {
            painted += event->region();
            QPainter(this).fillRect(event->rect(), Qt::red);
        }
    } window;
    window.resize(1200, 800);
    // The window is its parent and deletes it.
    auto* view = new DashboardView(*controller, {std::make_shared<MemberAccount>()}, &window);
    // Leaves 40 pixels of the window free at the bottom, where the window does have to paint
    // itself.
    view->setGeometry(0, 0, 1200, 760);
    window.show();
    const QImage frame = window.grab().toImage();
    EXPECT_FALSE(window.painted.intersects(QRect(0, 0, 1200, 760))) << "painted under the page";
    // Proves that the recording works; without it, a window that never painted would pass the
    // check above.
    EXPECT_TRUE(window.painted.contains(QPoint(600, 780))) << "the window itself, below the page";
    EXPECT_EQ(frame.pixelColor(10, 400), ThemeHelper::surface.toQColor());
}

TEST_F(Dashboard, GridBuildsOnlyTheTilesNearTheVisibleArea)
{
    // The screen's bootstrap loads the first page after its first frame.
    pages << page(200, 0, false);
    DashboardView view(*controller, {std::make_shared<MemberAccount>()});
    view.resize(1200, 800);
    view.show();
    // 200 projects and the new-project tile make 201. The scroll range is awaited too, because the
    // layout may settle after the tiles are counted.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return view.grid()->tileCount() == 201 && view.scrollArea()->verticalScrollBar()->maximum() > 0; }, 5000));
    const auto builtIds = [&] {
        QStringList out;
        for (const ProjectCardWidget* card : view.cards())
            out << card->inputs().project.uid;
        return out;
    };
    EXPECT_EQ(view.grid()->tileCount(), 201);
    const QStringList top = builtIds();
    ASSERT_FALSE(top.isEmpty());
    EXPECT_TRUE(top.contains("p0"));
    // 40 is a loose upper limit that leaves room for tiles near the visible area but is far below
    // 200.
    EXPECT_LT(top.size(), 40);
    EXPECT_FALSE(top.contains("p199"));

    // Scrolled to the end: the last cards are built and the first released.
    QScrollBar* bar = view.scrollArea()->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    bar->setValue(bar->maximum());
    // Outside a running event loop, processEvents() does not carry out deferred deletes, so they
    // are sent by hand. Otherwise released cards would still be among the children counted below.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
    const QStringList bottom = builtIds();
    EXPECT_TRUE(bottom.contains("p199"));
    EXPECT_FALSE(bottom.contains("p0"));
    // Counts the widgets that really exist, so a card that was dropped from cards() but not
    // deleted would show up here.
    EXPECT_LT(view.findChildren<ProjectCardWidget*>().size(), 40);

    // Back at the top, and after a change of the list, an unchanged project
    // keeps its card; a renamed one gets a new card.
    bar->setValue(0);
    QCoreApplication::processEvents();
    // Returns null for a project whose card is not built at the moment.
    const auto cardOf = [&](const QString& id) -> const ProjectCardWidget* {
        for (const ProjectCardWidget* card : view.cards())
            if (card->inputs().project.uid == id)
                return card;
        return nullptr;
    };
    const ProjectCardWidget* kept = cardOf("p1");
    const ProjectCardWidget* renamed = cardOf("p0");
    ASSERT_TRUE(kept && renamed);
    EXPECT_TRUE(runTask(controller->renameProject("Renamed", "p0")));
    QCoreApplication::processEvents();
    // The same pointer means the same widget, so the card was not rebuilt for a change in its
    // neighbour.
    EXPECT_EQ(cardOf("p1"), kept);
    // Looked up again, since the card found before the rename may be deleted by now.
    ASSERT_TRUE(cardOf("p0"));
    EXPECT_EQ(cardOf("p0")->inputs().project.name, "Renamed");
}

TEST(DashboardScreen, DeleteEntryIsDrawnInThePrimaryColour)
{
    ProjectCardWidget::Inputs inputs;
    inputs.project.uid = "p";
    inputs.project.name = "Shop";
    inputs.canOpen = true;
    inputs.onDelete = [](bool, bool) -> QCoro::Task<void> { co_return; };
    ProjectCardWidget card(inputs);
    QMenu* menu = card.buildMenu();
    // The menu is never opened, so it needs its size set before it can be drawn and its entries
    // measured.
    menu->adjustSize();
    const QImage image = menu->grab().toImage();
    const QColor primary = ThemeHelper::primary.toQColor();
    // Counts pixels close to the primary colour in one entry's area. An entry that is not in the
    // menu gives -1, so the check for 0 on "open" also proves that the entry exists.
    const auto primaryPixels = [&](const QString& value) {
        for (QAction* action : menu->actions()) {
            if (action->data().toString() != value)
                continue;
            int count = 0;
            // Cut to the image, so that no pixel is read outside it.
            const QRect box = menu->actionGeometry(action).intersected(image.rect());
            for (int y = box.top(); y <= box.bottom(); ++y)
                for (int x = box.left(); x <= box.right(); ++x) {
                    const QColor pixel = image.pixelColor(x, y);
                    // The comparison adds 1 or 0: a pixel counts when its three channel
                    // differences add up to less than 60, which takes in slightly blended ones.
                    count += std::abs(pixel.red() - primary.red()) + std::abs(pixel.green() - primary.green()) +
                                 std::abs(pixel.blue() - primary.blue()) < 60;
                }
            return count;
        }
        return -1;
    };
    EXPECT_GT(primaryPixels("delete"), 10);
    EXPECT_EQ(primaryPixels("open"), 0);
    delete menu;
}

namespace {

// Keeps the requests it gets and gives the prepared answer in place of a system dialog. An empty
// answer stands for a dialog closed without a choice.
class RecordingChooser final : public NativeChooser {
public:
    QCoro::Task<std::optional<QStringList>> choose(NativeChooserRequest request) override
    {
        requests.push_back(request);
        co_return answer;
    }
    std::vector<NativeChooserRequest> requests;
    std::optional<QStringList> answer;
};

} // namespace

TEST(DashboardScreen, ImportAsksForTheProjectFolder)
{
    auto chooser = std::make_shared<RecordingChooser>();
    // Installed for the whole process, so it is taken out again at the end of the test.
    NativeChooser::install(chooser);
    chooser->answer = QStringList{"/work/shop"};
    EXPECT_EQ(runTask(ProjectImportHelper::pickProjectDirectory()), std::optional<QString>("/work/shop"));
    // Checked with ASSERT, because at(0) below needs an entry.
    ASSERT_EQ(chooser->requests.size(), 1u);
    EXPECT_EQ(chooser->requests.at(0).kind, NativeChooserRequest::Kind::folder);
    EXPECT_EQ(chooser->requests.at(0).prompt, "Select project folder");
    // No choice has to come back as no folder rather than an empty path.
    chooser->answer.reset();
    EXPECT_EQ(runTask(ProjectImportHelper::pickProjectDirectory()), std::nullopt);
    NativeChooser::install(nullptr);
}
