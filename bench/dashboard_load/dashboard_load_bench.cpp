// orvane_dashboard_load_bench [PROJECTS]
//
// Offscreen, with PROJECTS member projects (default 1,000) served in pages of
// ten by an in-memory store:
// - the dashboard screen at 1600x1000 loads every page through its paging, and
//   then scrolls from the top to the end one screen at a time; printed: the
//   whole time, the longest single page (load, rebuild and layout: the longest
//   the window is held up) and the longest scroll step, and how many cards
//   exist at the end;
// - the peer: the same pages fed to a grid that builds every card (the grid
//   told that all of it is visible), as a grid without lazy building does, in
//   a scroll area as wide and as high as the dashboard's grid and viewport (so
//   as many columns and rows), then scrolled the same way: the same steps of
//   the same distance;
// then the ratio of the two whole runs (paging and scrolling) first, and after
// it those of the paging times alone and of their longest pages.

#include "controller/dashboard_controller/controller_dashboard.h"
#include "controller/app_controllers/app_controllers.h"
#include "infra/locale/get_storage_helper.h"
#include "infra/settings/app_settings.h"
#include "view/dashboard_view/dashboard_view.h"
#include "widgets/dashboard_view/dashboard_grid_widget.h"
#include "widgets/dashboard_view/project_card_widget.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QHash>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>

#include <QCoro/QCoroTask>

#include <algorithm>
#include <cstdio>

namespace {

constexpr int rounds = 3;

QList<ProjectModel> makeProjects(int count)
{
    static const char* const types[] = {"flutter_app", "flutter_game", "web_basic", "web_premium"};
    const QDateTime now = QDateTime::currentDateTimeUtc();
    QList<ProjectModel> projects;
    for (int i = 0; i < count; ++i) {
        ProjectModel p;
        p.uid = QStringLiteral("project-%1").arg(i, 4, 10, QLatin1Char('0'));
        p.name = QStringLiteral("Project %1").arg(i);
        p.typeId = QLatin1String(types[i % 4]);
        p.ownerUid = i % 3 == 0 ? QStringLiteral("me") : QStringLiteral("other");
        p.memberUids = {QStringLiteral("me"), QStringLiteral("other")};
        p.memberRoles = {{QStringLiteral("me"), i % 3 == 0 ? QStringLiteral("owner") : QStringLiteral("edit")}};
        p.supportTier = i % 7 == 0 ? SupportTier::premium : SupportTier::free;
        p.createdAt = now.addSecs(-qint64(i) * 3600);
        p.updatedAt = p.createdAt;
        projects << p;
    }
    return projects;
}

void settle()
{
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

struct Scrolled {
    int steps = 0;
    int step = 0;
    qint64 longestStep = 0;
};

// From the top one step at a time (by default one screen at a time to the
// end), the events settled each step.
Scrolled scrollThrough(QScrollBar* bar, int step = 0, int steps = 0)
{
    Scrolled scrolled;
    scrolled.step = step > 0 ? step : bar->pageStep();
    if (steps <= 0)
        steps = bar->maximum() / scrolled.step + 1;
    for (int value = 0; scrolled.steps < steps; value += scrolled.step) {
        QElapsedTimer one;
        one.start();
        bar->setValue(value);
        settle();
        scrolled.longestStep = std::max(scrolled.longestStep, one.nsecsElapsed());
        ++scrolled.steps;
    }
    return scrolled;
}

// One whole run of a side: the paging, the longest page, the whole run with
// the scrolling, the scroll steps and the cards that exist at the end.
struct Run {
    qint64 paging = 0;
    qint64 longestPage = 0;
    qint64 whole = 0;
    Scrolled scrolled;
    int pages = 0;
    int cards = 0;
    // The dashboard's grid width and viewport height, which the peer takes.
    int gridWidth = 0;
    int viewportHeight = 0;
};

// The member's projects ten to a page, as the store pages them.
class PagedProjects final : public ProjectMember, public DashboardProjectStore {
public:
    explicit PagedProjects(const QList<ProjectModel>& projects) : m_projects(projects) {}

    QString memberUid() override { return QStringLiteral("me"); }
    std::optional<UserRole> userRole() override { return UserRole::member; }

    QCoro::Task<MemberProjectsPageResult> fetchRecentPage(QString,
                                                          MemberProjectsFirestoreHelper::Cursor cursor) override
    {
        qsizetype start = 0;
        if (cursor)
            start = QStringView(cursor->id).mid(8).toInt() + 1;
        MemberProjectsPageResult page;
        page.projects = m_projects.mid(start, 10);
        page.hasMore = start + 10 < m_projects.size();
        if (!page.projects.isEmpty()) {
            orvane::platform::firebase::DocumentSnapshot last;
            last.id = page.projects.last().uid;
            page.lastDocument = last;
        }
        co_return page;
    }
    QCoro::Task<MemberProjectsPageResult> searchByNamePrefix(QString, QString,
                                                             MemberProjectsFirestoreHelper::Cursor) override
    {
        co_return MemberProjectsPageResult{};
    }
    QCoro::Task<bool> updateProject(QString, QVariantMap) override { co_return true; }
    QCoro::Task<bool> setProject(QString, QVariantMap) override { co_return true; }
    QString newProjectId() override { return QStringLiteral("new"); }

private:
    const QList<ProjectModel>& m_projects;
};

// Shows the grid to one signed-in member; the rest of the screen's neighbours are left out.
class MemberAccount final : public DashboardAccount {
public:
    Viewer viewer() override { return {QStringLiteral("me"), QStringLiteral("Me"), UserRole::member, false}; }
    bool needsProfileSetup() override { return false; }
    QWidget* makeBannedPage() override { return nullptr; }
};

Run runDashboard(const QList<ProjectModel>& projects)
{
    auto paged = std::make_shared<PagedProjects>(projects);
    ControllerDashboard controller({paged, paged, nullptr, {}});

    QElapsedTimer total;
    total.start();
    DashboardView view(controller, {std::make_shared<MemberAccount>()});
    view.resize(1600, 1000);
    view.show();
    settle();
    qint64 longestPage = 0;
    int pages = 1;
    while (controller.hasMoreProjects()) {
        QElapsedTimer one;
        one.start();
        QCoro::waitFor(controller.loadMoreProjects());
        settle();
        longestPage = std::max(longestPage, one.nsecsElapsed());
        ++pages;
    }
    const qint64 loaded = total.nsecsElapsed();
    const Scrolled scrolledOurs = scrollThrough(view.scrollArea()->verticalScrollBar());
    const qint64 lazy = total.nsecsElapsed();
    const int cardsAtEnd = int(view.findChildren<ProjectCardWidget*>().size());
    Run run{loaded, longestPage, lazy, scrolledOurs, pages, cardsAtEnd,
            view.findChild<DashboardGridWidget*>()->width(), view.scrollArea()->viewport()->height()};
    if (int(controller.projectModels().size()) != projects.size())
        std::fprintf(stderr, "the dashboard listed %d of %d projects\n", int(controller.projectModels().size()),
                     int(projects.size()));
    return run;
}

// The peer: the same pages fed to a grid that builds every card (told that all
// of it is visible), keeping a project's card from page to page; its grid as
// wide and its viewport as high as `ours`, scrolled by the same steps.
Run runEagerGrid(const QList<ProjectModel>& projects, const Run& ours)
{
    const int count = int(projects.size());
    QWidget window;
    window.resize(ours.gridWidth, ours.viewportHeight);
    auto* scroll = new QScrollArea(&window);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setGeometry(0, 0, ours.gridWidth, ours.viewportHeight);
    scroll->setWidgetResizable(true);
    auto* grid = new DashboardGridWidget;
    scroll->setWidget(grid);
    grid->setVisibleArea(QRect(0, 0, 1600, 1 << 24));
    window.show();
    settle();
    QHash<QString, QWidget*> built;
    const auto builder = [&](int index) -> QWidget* {
        const ProjectModel& project = projects.at(index);
        if (QWidget* card = built.value(project.uid))
            return card;
        ProjectCardWidget::Inputs inputs;
        inputs.project = project;
        inputs.viewerUid = QStringLiteral("me");
        inputs.canOpen = true;
        QWidget* card = new ProjectCardWidget(std::move(inputs));
        built.insert(project.uid, card);
        return card;
    };
    QElapsedTimer eagerTimer;
    eagerTimer.start();
    Run run;
    for (int listed = 10; listed < count + 10; listed += 10) {
        QElapsedTimer one;
        one.start();
        grid->setTiles(std::min(listed, count), builder, [](QWidget* tile) { tile->deleteLater(); });
        settle();
        run.longestPage = std::max(run.longestPage, one.nsecsElapsed());
        ++run.pages;
    }
    run.paging = eagerTimer.nsecsElapsed();
    run.scrolled = scrollThrough(scroll->verticalScrollBar(), ours.scrolled.step, ours.scrolled.steps);
    run.whole = eagerTimer.nsecsElapsed();
    run.cards = int(grid->builtTiles().size());
    return run;
}

// The run whose whole time is the median of the rounds.
Run medianRun(QList<Run> runs)
{
    std::sort(runs.begin(), runs.end(), [](const Run& a, const Run& b) { return a.whole < b.whole; });
    return runs[runs.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    if (qgetenv("QT_QPA_PLATFORM").isEmpty())
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir home;
    qputenv("ORVANE_HOME", home.path().toUtf8());
    QApplication app(argc, argv);
    AppSettings::reload();
    QCoro::waitFor(appContainer().read(localKeyValueStore).init());
    const int count = argc > 1 ? std::max(1, QString::fromLocal8Bit(argv[1]).toInt()) : 1000;
    const QList<ProjectModel> projects = makeProjects(count);

    // The two take turns, round by round, so that both meet the same load.
    QList<Run> oursRuns;
    QList<Run> peerRuns;
    for (int round = 0; round < rounds; ++round) {
        oursRuns << runDashboard(projects);
        peerRuns << runEagerGrid(projects, oursRuns.last());
    }
    const Run ours = medianRun(oursRuns);
    const Run peer = medianRun(peerRuns);
    std::printf("projects: %d, window 1600x1000 (offscreen); the run with the median whole time of %d alternating "
                "rounds each; both sides a grid %d px wide in a viewport %d px high, scrolled the same %d steps of "
                "%d px\n",
                count, rounds, ours.gridWidth, ours.viewportHeight, ours.scrolled.steps, ours.scrolled.step);
    std::printf("  dashboard, tiles built near the view: %8.1f ms for %d pages (longest page %.1f ms), "
                "then %d scroll steps: %.1f ms in all (longest step %.1f ms); %d cards exist at the end\n",
                ours.paging / 1e6, ours.pages, ours.longestPage / 1e6, ours.scrolled.steps, ours.whole / 1e6,
                ours.scrolled.longestStep / 1e6, ours.cards);
    std::printf("  peer, every card built:                %8.1f ms for %d pages (longest page %.1f ms), "
                "then %d scroll steps: %.1f ms in all (longest step %.1f ms); %d cards exist\n",
                peer.paging / 1e6, peer.pages, peer.longestPage / 1e6, peer.scrolled.steps, peer.whole / 1e6,
                peer.scrolled.longestStep / 1e6, peer.cards);
    std::printf("  ratio ours / peer, the whole run (paging and scrolling): %.2f\n",
                peer.whole > 0 ? double(ours.whole) / double(peer.whole) : 0.0);
    std::printf("  ratio ours / peer, paging alone: %.2f; longest page: %.2f; longest scroll step: %.2f\n",
                peer.paging > 0 ? double(ours.paging) / double(peer.paging) : 0.0,
                peer.longestPage > 0 ? double(ours.longestPage) / double(peer.longestPage) : 0.0,
                peer.scrolled.longestStep > 0 ? double(ours.scrolled.longestStep) / double(peer.scrolled.longestStep)
                                              : 0.0);
    return 0;
}
