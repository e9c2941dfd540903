#include "view/dashboard_view/dashboard_screenshots.h"

#include "controller/dashboard_controller/controller_dashboard.h"
#include "utils/helper/clock/app_clock.h"
#include "view/dashboard_view/dashboard_view.h"
#include "widgets/common/text_input/orvane_search_text_field.h"
#include "widgets/dashboard_view/project_card_widget.h"

#include <QMenu>
#include <QTimer>

namespace {

const QString sampleUid = QStringLiteral("sample-user");

QList<ProjectModel> sampleProjects()
{
    struct Row {
        const char* name;
        const char* type;
        const char* role;
        int daysOld;
        bool premium;
    };
    const Row rows[] = {
        {"Harbor Coffee", "flutter_app", "owner", 0, true},    {"Pixel Quest", "flutter_game", "owner", 1, false},
        {"Lumen Studio", "web_premium", "edit", 2, false},      {"Green Thumb", "flutter_app", "view", 3, false},
        {"Atlas Travel", "web_basic", "owner", 5, false},        {"Nova Fitness", "flutter_app", "edit", 8, true},
        {"Block Drop", "flutter_game", "view", 12, false},       {"Maple Bakery", "web_basic", "owner", 20, false},
        {"Orbit Notes", "flutter_app", "owner", 33, false},      {"Sky Villas", "web_premium", "edit", 40, false},
        {"Tide Tracker", "flutter_app", "owner", 61, false},     {"Quiet Rooms", "web_basic", "view", 90, false},
    };
    const QDateTime now = AppClock::instance().nowUtc();
    QList<ProjectModel> projects;
    int index = 0;
    for (const Row& row : rows) {
        ProjectModel project;
        project.uid = QStringLiteral("sample-%1").arg(index++);
        project.name = QString::fromUtf8(row.name);
        project.typeId = QString::fromUtf8(row.type);
        const QString owner = QLatin1String(row.role) == QLatin1String("owner") ? sampleUid : QStringLiteral("someone");
        project.ownerUid = owner;
        project.memberUids = {owner};
        if (owner != sampleUid)
            project.memberUids.append(sampleUid);
        project.memberRoles = {{owner, QStringLiteral("owner")}};
        project.memberRoles.insert(sampleUid, QString::fromUtf8(row.role));
        project.createdAt = now.addSecs(-qint64(row.daysOld) * 86400 - 3600 * index);
        project.updatedAt = project.createdAt;
        project.supportTier = row.premium ? SupportTier::premium : SupportTier::free;
        projects.append(project);
    }
    return projects;
}

ControllerDashboard* sampleController(QList<ProjectModel> projects, QObject* parent)
{
    ControllerDashboard::Dependencies d;
    d.memberUid = [] { return sampleUid; };
    d.fetchRecentPage = [projects](QString, MemberProjectsFirestoreHelper::Cursor) -> QCoro::Task<MemberProjectsPageResult> {
        co_return MemberProjectsPageResult{projects, false, std::nullopt};
    };
    d.searchByNamePrefix = [projects](QString, QString query,
                                      MemberProjectsFirestoreHelper::Cursor) -> QCoro::Task<MemberProjectsPageResult> {
        QList<ProjectModel> found;
        for (const ProjectModel& project : projects)
            if (project.name.toLower().startsWith(query.toLower()))
                found.append(project);
        co_return MemberProjectsPageResult{found, false, std::nullopt};
    };
    d.updateProject = [](QString, QVariantMap) -> QCoro::Task<bool> { co_return true; };
    d.setProject = [](QString, QVariantMap) -> QCoro::Task<bool> { co_return true; };
    d.deleteProjectDocument = [](QString) -> QCoro::Task<bool> { co_return true; };
    d.newProjectId = [] { return QStringLiteral("sample-new"); };
    auto* controller = new ControllerDashboard(std::move(d));
    controller->setParent(parent);
    return controller;
}

DashboardView::Hooks sampleHooks()
{
    DashboardView::Hooks hooks;
    hooks.viewer = [] {
        return DashboardView::Viewer{sampleUid, QStringLiteral("Sam Rivera"), UserRole::admin, false};
    };
    hooks.needsProfileSetup = [] { return false; };
    hooks.hasPendingInvitation = [] { return true; };
    hooks.hasSupportUnread = [] { return false; };
    hooks.deleteProject = [](QString, bool, bool) -> QCoro::Task<void> { co_return; };
    return hooks;
}

} // namespace

namespace DashboardScreenshots {

QStringList names()
{
    return {QStringLiteral("dashboard-empty"), QStringLiteral("dashboard-projects"), QStringLiteral("dashboard-search"),
            QStringLiteral("dashboard-card-menu")};
}

QWidget* create(const QString& name)
{
    if (!names().contains(name))
        return nullptr;
    auto* holder = new QObject;
    const QList<ProjectModel> projects = name == QLatin1String("dashboard-empty") ? QList<ProjectModel>{} : sampleProjects();
    ControllerDashboard* controller = sampleController(projects, holder);
    auto* view = new DashboardView(*controller, sampleHooks());
    holder->setParent(view);
    view->bootstrap();
    if (name == QLatin1String("dashboard-search")) {
        // Typed into the field: the search runs after its debounce.
        view->searchField()->setText(QStringLiteral("a"));
        controller->setSearchQuery(QStringLiteral("a"));
    }
    if (name == QLatin1String("dashboard-card-menu")) {
        QTimer::singleShot(50, view, [view] {
            const QList<ProjectCardWidget*> cards = view->cards();
            if (cards.isEmpty())
                return;
            ProjectCardWidget* card = cards.first();
            for (ProjectCardWidget* candidate : cards)
                if (candidate->inputs().project.name == QLatin1String("Harbor Coffee"))
                    card = candidate;
            // Shown inside the window so the picture holds it.
            QMenu* menu = card->buildMenu();
            menu->setParent(view);
            menu->setWindowFlags(Qt::Widget);
            menu->adjustSize();
            menu->move(view->mapFromGlobal(card->mapToGlobal(QPoint(card->width() - 40, 48))));
            menu->show();
            menu->raise();
        });
    }
    return view;
}

QWidget* createWithOwnProjectFirst(ProjectModel first)
{
    first.ownerUid = sampleUid;
    first.memberUids = {sampleUid};
    first.memberRoles = {{sampleUid, QStringLiteral("owner")}};
    auto* holder = new QObject;
    QList<ProjectModel> projects = sampleProjects();
    projects.prepend(first);
    ControllerDashboard* controller = sampleController(projects, holder);
    auto* view = new DashboardView(*controller, sampleHooks());
    holder->setParent(view);
    view->bootstrap();
    return view;
}

} // namespace DashboardScreenshots
