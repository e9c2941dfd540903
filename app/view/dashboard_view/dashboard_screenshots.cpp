/*
 * Builds the dashboard over fixed sample data, one widget for each picture name, with the dialog
 * or menu that the picture shows opened on top. The sample classes stand in for the stores, the
 * account and the dialogs: they answer at once from memory and accept writes without keeping them.
 * create() puts the controllers under a holder object that becomes a child of the view, then sets
 * timers that open the extra part after the caller has had time to show the view. The settings
 * controller and the local key-value store are the exception, as they come from the application's
 * container, which must be ready before a settings picture is made.
 */
#include "view/dashboard_view/dashboard_screenshots.h"

#include "widgets/dashboard_view/delete_project_dialog_widget.h"
#include "services/firebase/linked_firebase_projects.h"
#include "widgets/dashboard_view/dashboard_profile_menu_widget.h"
#include "widgets/dashboard_view/delete_account_dialog_widget.h"

#include "controller/dashboard_controller/controller_dashboard.h"
#include "controller/integration_controller/controller_integration.h"
#include "controller/project_collaboration_controller/controller_project_collaboration.h"
#include "infra/clock/app_clock.h"
#include "view/dashboard_view/dashboard_view.h"
#include "widgets/common/text_input/orvane_search_text_field.h"
#include "widgets/dashboard_view/project_card_widget.h"
#include "widgets/dashboard_view/project_invitations_dialog_widget.h"
#include "widgets/dashboard_view/project_settings_dialog_widget.h"
#include "widgets/ide_settings/ide_settings_dialog.h"
#include "widgets/ide_settings/ide_settings_panels.h"
#include "widgets/ide_settings/integrations_catalog_widget.h"
#include "controller/app_controllers/app_controllers.h"
#include "controller/ide_settings_controller/controller_ide_settings.h"
#include "widgets/dashboard_view/transfer_project_ownership_popup_widget.h"

#include "infra/crash/guarded_scope.h"
#include "infra/locale/get_storage_helper.h"

#include <QUuid>
#include <QMenu>
#include <QPointer>
#include <QTimer>

#include <algorithm>

namespace {

// The signed-in user of every sample here. Project owners, member lists and roles are all built
// from this one value, so the project, account and team samples agree on who is looking.
const QString sampleUid = QStringLiteral("sample-user");

QList<ProjectModel> sampleProjects()
{
    // The role is the sample user's own role in the project, from which the owner is worked out
    // below. The age in days is counted back from the clock.
    struct Row {
        const char* name;
        const char* type;
        const char* role;
        int daysOld;
        bool premium;
    };
    // The order matters: ids are given by position, and other samples rely on Harbor Coffee being
    // first, with the id sample-0.
    const Row rows[] = {
        {"Harbor Coffee", "flutter_app", "owner", 0, true},    {"Pixel Quest", "flutter_game", "owner", 1, false},
        {"Lumen Studio", "web_premium", "edit", 2, false},      {"Green Thumb", "flutter_app", "view", 3, false},
        {"Atlas Travel", "web_basic", "owner", 5, false},        {"Nova Fitness", "flutter_app", "edit", 8, true},
        {"Block Drop", "flutter_game", "view", 12, false},       {"Maple Bakery", "web_basic", "owner", 20, false},
        {"Orbit Notes", "flutter_app", "owner", 33, false},      {"Sky Villas", "web_premium", "edit", 40, false},
        {"Tide Tracker", "flutter_app", "owner", 61, false},     {"Quiet Rooms", "web_basic", "view", 90, false},
    };
    // Read once for the whole list, and from the application's clock, so that the ages keep fixed
    // distances from each other and follow a clock that has been set.
    const QDateTime now = AppClock::instance().nowUtc();
    QList<ProjectModel> projects;
    int index = 0;
    for (const Row& row : rows) {
        ProjectModel project;
        // The index goes up here, so the later use in the dates is one higher than the number in
        // the id: the first project is sample-0 but counts as 1 below.
        project.uid = QStringLiteral("sample-%1").arg(index++);
        project.name = QString::fromUtf8(row.name);
        project.typeId = QString::fromUtf8(row.type);
        // Only an owner row belongs to the sample user. An edit or view row gets another owner,
        // and the sample user is then added as a second member.
        const QString owner = QLatin1String(row.role) == QLatin1String("owner") ? sampleUid : QStringLiteral("someone");
        project.ownerUid = owner;
        project.memberUids = {owner};
        if (owner != sampleUid)
            project.memberUids.append(sampleUid);
        project.memberRoles = {{owner, QStringLiteral("owner")}};
        // For an owned project this writes the same key again with the same role, leaving one
        // entry. Lumen Studio ends with two: someone as owner and sample-user as edit.
        project.memberRoles.insert(sampleUid, QString::fromUtf8(row.role));
        // The extra hours keep the times distinct and in falling order. Harbor Coffee is 0 days
        // and 1 hour old, Pixel Quest 1 day and 2 hours (86400 + 7200 = 93600 seconds), and Quiet
        // Rooms 90 days and 12 hours.
        project.createdAt = now.addSecs(-qint64(row.daysOld) * 86400 - 3600 * index);
        project.updatedAt = project.createdAt;
        project.supportTier = row.premium ? SupportTier::premium : SupportTier::free;
        projects.append(project);
    }
    return projects;
}

// Sam's projects from sample data, never the store; writes succeed.
class SampleDashboardProjects final : public ProjectMember, public DashboardProjectStore {
public:
    // The list is fixed from here on: no method changes it, so repeated reads and searches give
    // the same projects.
    explicit SampleDashboardProjects(QList<ProjectModel> projects) : m_projects(std::move(projects)) {}

    QString memberUid() override { return sampleUid; }
    std::optional<UserRole> userRole() override { return std::nullopt; }

    QCoro::Task<MemberProjectsPageResult> fetchRecentPage(QString, MemberProjectsFirestoreHelper::Cursor) override
    {
        // The whole list comes back in one page, whatever the uid and the cursor are.
        co_return MemberProjectsPageResult{m_projects, false, std::nullopt};
    }
    QCoro::Task<MemberProjectsPageResult> searchByNamePrefix(QString, QString query,
                                                             MemberProjectsFirestoreHelper::Cursor) override
    {
        // Both sides are lowered, so case does not count, and only the start of the name is
        // compared. The query "a" finds Atlas Travel alone, although most names contain that
        // letter; an empty query finds the whole list.
        QList<ProjectModel> found;
        for (const ProjectModel& project : m_projects)
            if (project.name.toLower().startsWith(query.toLower()))
                found.append(project);
        co_return MemberProjectsPageResult{found, false, std::nullopt};
    }
    // Reports success without touching the list, so an edit made on the sample dashboard is not
    // seen by the next read.
    QCoro::Task<bool> updateProject(QString, QVariantMap) override { co_return true; }
    QCoro::Task<bool> setProject(QString, QVariantMap) override { co_return true; }
    QString newProjectId() override { return QStringLiteral("sample-new"); }

private:
    QList<ProjectModel> m_projects;
};

ControllerDashboard* sampleController(QList<ProjectModel> projects, QObject* parent)
{
    // One object fills both roles, as the member and as the project store, so the two always speak
    // about the same list. The controller shares ownership of it.
    auto sample = std::make_shared<SampleDashboardProjects>(std::move(projects));
    auto* controller = new ControllerDashboard({sample, sample, nullptr, {}});
    // The parent deletes the controller; callers keep the plain pointer only as long as that
    // parent lives.
    controller->setParent(parent);
    return controller;
}

// Sam, signed in with a photo-less identity; the dialog lists three projects,
// one of them linked to a cloud project.
class SampleProfileMenu final : public ProfileMenuNeighbours {
public:
    std::optional<UserProvider> identity() override
    {
        UserProvider user;
        user.uid = sampleUid;
        user.displayName = QStringLiteral("Sam Rivera");
        user.email = QStringLiteral("sam.rivera@example.com");
        return user;
    }
    bool isSignedIn() override { return true; }
    bool isGuest() override { return false; }
    void editProfile(QObject*) override {}
    void openUrl(const QUrl&) override {}
    // Static and without a coroutine, so that the delete-account picture can take the list
    // directly while projectsToDelete() hands out the same one.
    static QList<ProjectModel> sampleProjectsToDelete()
    {
        QList<ProjectModel> projects = sampleProjects().mid(0, 3);
        // Gives the projects folders, /projects/sample-0 to /projects/sample-2, which the shared
        // sample list leaves unset. The bound is the list's size because mid() returns fewer when
        // there are fewer.
        for (int i = 0; i < projects.size(); ++i)
            projects[i].localDiskPath = QStringLiteral("/projects/sample-%1").arg(i);
        return projects;
    }
    QCoro::Task<std::optional<QList<ProjectModel>>> projectsToDelete() override { co_return sampleProjectsToDelete(); }
    bool canChooseLocalProjectDelete() override { return true; }
    std::shared_ptr<LinkedFirebaseProjects> firebaseLinks() override { return m_links; }
    QCoro::Task<void> deleteAccount(QObject*, QList<DeleteAccountProjectCleanup>) override { co_return; }
    QCoro::Task<void> logout() override { co_return; }

private:
    class Links final : public LinkedFirebaseProjects {
    public:
        QCoro::Task<std::optional<QString>> resolveLinkedFirebaseProject(std::optional<QString>, QString) override
        {
            co_return std::nullopt;
        }
        QCoro::Task<void> deleteLinkedFirebaseProject(QString) override { co_return; }
        QCoro::Task<std::optional<FirebaseProjectLink>> loadConfig(QString projectId) override
        {
            // Ties the link to Harbor Coffee by its id. The other two projects in the deletion
            // list answer with nothing, so the dialog has both linked and unlinked rows to show.
            if (projectId != QLatin1String("sample-0"))
                co_return std::nullopt;
            co_return FirebaseProjectLink{true, QStringLiteral("harbor-coffee-7f3a"), QStringLiteral("Harbor Coffee")};
        }
    };
    // Shared rather than a plain member, since a dialog that was given the links may outlive the
    // menu object that made them.
    std::shared_ptr<LinkedFirebaseProjects> m_links = std::make_shared<Links>();
};

// An admin with a pending invitation; the screen's buttons lead nowhere.
class SampleAccount final : public DashboardAccount {
public:
    Viewer viewer() override { return {sampleUid, QStringLiteral("Sam Rivera"), UserRole::admin, false}; }
    bool needsProfileSetup() override { return false; }
    QWidget* makeBannedPage() override { return nullptr; }
};

// The card menus offer the deletion; nothing opens or is deleted.
class SampleDialogs final : public DashboardDialogs {
public:
    void showInvitations() override {}
    void openSettings(std::optional<ProjectModel>) override {}
    QCoro::Task<void> deleteProject(QString, bool, bool) override { co_return; }
};

class SampleBadges final : public DashboardBadges {
public:
    bool hasPendingInvitation() override { return true; }
    bool hasSupportUnread() override { return false; }
    void start() override {}
    void stop() override {}
};

DashboardViewNeighbours sampleNeighbours()
{
    // New objects on each call, so two views never share a sample. The second place is left null.
    return {std::make_shared<SampleAccount>(), nullptr, std::make_shared<SampleDialogs>(),
            std::make_shared<SampleBadges>(), std::make_shared<SampleProfileMenu>()};
}

QVariantMap sampleInvitation(const QString& id, const QString& project, const QString& inviter, const QString& role,
                             const QString& email, int minutesAgo)
{
    // Counted back from the application's clock: 30 minutes ago is 1800 seconds before now. The
    // same moment serves as created and updated, as for an invitation nobody has answered yet.
    const QDateTime at = AppClock::instance().nowUtc().addSecs(-60 * minutesAgo);
    // Uses the field names of a stored invitation, because the page below passes these maps on as
    // documents. The project id is sample-0 whatever project name is given, so only the name tells
    // the rows apart by project.
    return {{QStringLiteral("uid"), id},
            {QStringLiteral("type"), QStringLiteral("invitation")},
            {QStringLiteral("projectId"), QStringLiteral("sample-0")},
            {QStringLiteral("projectName"), project},
            {QStringLiteral("inviterUid"), QStringLiteral("someone")},
            {QStringLiteral("inviterName"), inviter},
            {QStringLiteral("inviteeEmail"), email},
            {QStringLiteral("role"), role},
            {QStringLiteral("status"), QStringLiteral("pending")},
            {QStringLiteral("createdAt"), at},
            {QStringLiteral("updatedAt"), at}};
}

// Invitations, members and their accounts from sample data, never the store.
class SampleCollaboration final : public CollaborationSession,
                                  public CollaborationDirectory,
                                  public CollaborationInvitationSource {
public:
    CollaborationCaller caller() override
    {
        // The address must stay equal to the invitee address of the received invitations below.
        return {sampleUid, QStringLiteral("Sam Rivera"), QStringLiteral("sam@example.com")};
    }
    std::optional<ProjectModel> selectedProject() override { return std::nullopt; }
    QString newInvitationId() override { return QUuid::createUuid().toString(QUuid::WithoutBraces); }

    QCoro::Task<std::optional<FirestorePageResult>>
    invitationsNewestFirst(QList<QueryCondition> conditions,
                           std::optional<orvane::platform::firebase::DocumentSnapshot>) override
    {
        FirestorePageResult page;
        // Tells the two kinds of query apart by field name alone: a condition on projectId means
        // the invitations sent from a project, and any other query means those received by the
        // user. The values in the conditions are not looked at.
        const bool sent = std::any_of(conditions.cbegin(), conditions.cend(), [](const QueryCondition& condition) {
            return condition.field == QLatin1String("projectId");
        });
        if (sent) {
            // Nothing sorts the rows, so they are written newest first, as the method promises: 30
            // and then 300 minutes ago. A new row has to be put in its place by age.
            page.documents << sampleInvitation(QStringLiteral("s1"), QStringLiteral("Harbor Coffee"), QStringLiteral("Sam Rivera"),
                                               QStringLiteral("edit"), QStringLiteral("priya@studio.example"), 30)
                           << sampleInvitation(QStringLiteral("s2"), QStringLiteral("Harbor Coffee"), QStringLiteral("Sam Rivera"),
                                               QStringLiteral("view"), QStringLiteral("marcus.chen@agency.example"), 300);
        } else {
            // Received invitations, again newest first at 5, 90 and 600 minutes. They cover the
            // edit, view and owner roles, each from a different inviter.
            page.documents << sampleInvitation(QStringLiteral("i1"), QStringLiteral("Lumen Studio"), QStringLiteral("Jordan Lee"),
                                               QStringLiteral("edit"), QStringLiteral("sam@example.com"), 5)
                           << sampleInvitation(QStringLiteral("i2"), QStringLiteral("Pixel Quest"), QStringLiteral("Priya Patel"),
                                               QStringLiteral("view"), QStringLiteral("sam@example.com"), 90)
                           << sampleInvitation(QStringLiteral("i3"), QStringLiteral("Sky Villas"), QStringLiteral("Marcus Chen"),
                                               QStringLiteral("owner"), QStringLiteral("sam@example.com"), 600);
        }
        co_return page;
    }

    QCoro::Task<std::optional<QList<QVariantMap>>> lookupUsers(QString, QString) override { co_return std::nullopt; }
    QCoro::Task<std::optional<QList<QVariantMap>>> memberProfiles(QString) override
    {
        // Built once and reused. The uids are the keys that join these people to the members in
        // sharedSampleProject(); a member added there without a row here would have no profile.
        static const QList<QPair<QString, QPair<QString, QString>>> people{
            {sampleUid, {QStringLiteral("Sam Rivera"), QStringLiteral("sam@example.com")}},
            {QStringLiteral("jordan"), {QStringLiteral("Jordan Lee"), QStringLiteral("jordan@example.com")}},
            {QStringLiteral("priya"), {QStringLiteral("Priya Patel"), QStringLiteral("priya@studio.example")}},
            {QStringLiteral("marcus"), {QStringLiteral("Marcus Chen"), QStringLiteral("marcus.chen@agency.example")}},
        };
        QList<QVariantMap> profiles;
        for (const auto& person : people)
            profiles.append({{QStringLiteral("uid"), person.first},
                             {QStringLiteral("displayName"), person.second.first},
                             {QStringLiteral("email"), person.second.second}});
        co_return profiles;
    }
};

ControllerProjectCollaboration* sampleCollaboration(QObject* parent)
{
    // A single object answers as session, directory and invitation source, and the three
    // dependencies share its ownership, so it lives as long as the controller holds them.
    auto sample = std::make_shared<SampleCollaboration>();
    ControllerProjectCollaboration::Dependencies d;
    d.session = sample;
    d.directory = sample;
    d.invitations = sample;
    auto* controller = new ControllerProjectCollaboration(std::move(d));
    controller->setParent(parent);
    return controller;
}

ProjectModel sharedSampleProject()
{
    // Starts from Harbor Coffee because it is the first row and already belongs to the sample
    // user, which lets the owner uid stay as it is while the team is replaced.
    ProjectModel project = sampleProjects().first();
    project.memberUids = {sampleUid, QStringLiteral("jordan"), QStringLiteral("priya"), QStringLiteral("marcus")};
    // Needs one role for each uid in the member list above, under the same spelling. The map
    // replaces the earlier roles as a whole.
    project.memberRoles = {{sampleUid, QStringLiteral("owner")},
                           {QStringLiteral("jordan"), QStringLiteral("edit")},
                           {QStringLiteral("priya"), QStringLiteral("edit")},
                           {QStringLiteral("marcus"), QStringLiteral("view")}};
    return project;
}

// The sample owner; nothing is asked or shown but the sent invitations.
class SampleTeamAccess final : public TeamAccessViewer,
                               public TeamAccessDialogs,
                               public std::enable_shared_from_this<SampleTeamAccess> {
public:
    // The object must be held by a shared pointer before it is used, since showSentInvitations()
    // calls shared_from_this(), which throws for an object without a shared owner.
    explicit SampleTeamAccess(ControllerProjectCollaboration* collaboration) : m_collaboration(collaboration) {}
    QString currentUid() override { return sampleUid; }
    void reloadDashboard() override {}
    QCoro::Task<bool> confirmTransfer(QWidget*, QString, QString) override { co_return true; }
    QCoro::Task<bool> confirm(QWidget*, ConfirmDialogOptions) override { co_return true; }
    QCoro::Task<void> showSentInvitations(QWidget* context, ProjectModel project, QList<ProjectInvitationModel> sent,
                                          std::function<QCoro::Task<void>()> reload) override
    {
        // The dialog gets a shared pointer to this object, so its confirmations still have someone
        // to answer them if the panel that opened it is gone. The task completes without waiting
        // for the dialog to close.
        ProjectSentInvitationsDialog::open(context, *m_collaboration, project, sent, reload, shared_from_this());
        co_return;
    }
    void showMessage(QWidget*, QString) override {}

private:
    // Not owned. It belongs to the holder under the view, so this object must not be used after
    // the view is deleted.
    ControllerProjectCollaboration* m_collaboration;
};

ProjectTeamAccessPanel::Neighbours samplePanelNeighbours(ControllerProjectCollaboration* collaboration)
{
    // The panel's viewer and its dialogs are the same object, kept alive by the two pointers
    // returned.
    auto sample = std::make_shared<SampleTeamAccess>(collaboration);
    return {sample, sample};
}

// A user signed in with two Google accounts whose project is linked to a
// Firebase project; nothing is changed or opened.
class SampleIntegrations final : public IntegrationIdentities, public IntegrationFirebaseLink {
public:
    QCoro::Task<QList<IntegrationIdentityModel>> compactDuplicateIdentities(QString) override
    {
        // The first account, g1, is also the one activeIdentity() returns. Changing one id without
        // the other would leave an active account that is not in the list.
        co_return QList<IntegrationIdentityModel>{identity(QStringLiteral("g1"), QStringLiteral("sam@example.com")),
                                                  identity(QStringLiteral("g2"), QStringLiteral("sam.work@example.com"))};
    }
    QCoro::Task<std::optional<IntegrationIdentityModel>> activeIdentity(QString) override
    {
        co_return identity(QStringLiteral("g1"), QStringLiteral("sam@example.com"));
    }
    QCoro::Task<void> setActiveIdentity(QString, QString) override { co_return; }
    QCoro::Task<void> clearGoogleIdentities(QString) override { co_return; }
    QCoro::Task<std::optional<IntegrationBindingModel>> linkedFirebaseBinding(QString, QString) override
    {
        // The same binding for whatever project is asked about; neither argument is read.
        IntegrationBindingModel binding;
        binding.providerId = QStringLiteral("google");
        binding.resourceId = QStringLiteral("harbor-coffee-4821");
        binding.resourceName = QStringLiteral("Harbor Coffee");
        co_return binding;
    }
    QCoro::Task<void> disconnectFromApp(QString, std::optional<QString>) override { co_return; }
    QCoro::Task<void> logout() override { co_return; }

private:
    static IntegrationIdentityModel identity(const QString& id, const QString& label)
    {
        IntegrationIdentityModel made;
        made.identityId = id;
        made.providerId = QStringLiteral("google");
        made.accountLabel = label;
        return made;
    }
};

ControllerIntegration* sampleIntegration(QObject* parent)
{
    auto sample = std::make_shared<SampleIntegrations>();
    // The identities and the Firebase link come from the same sample, and the third dependency is
    // left null.
    auto* controller = new ControllerIntegration({sample, sample, nullptr});
    controller->setParent(parent);
    return controller;
}

// The sample project with a folder, so that its binding is read.
ProjectModel sampleLinkedProject(ProjectModel project)
{
    // Changes only the copy passed in, so the caller's project keeps its own path.
    project.localDiskPath = QStringLiteral("/sample/harbor-coffee");
    return project;
}

// The settings dialog over the sample project's team; no account key.
class SampleSettingsNeighbours final : public IdeSettingsDialog::Neighbours {
public:
    SampleSettingsNeighbours(ControllerProjectCollaboration* collaboration, ControllerIntegration* integration)
        : m_collaboration(collaboration), m_integration(integration)
    {
    }
    // The project is handed back unchanged: there is no live store here from which a newer state
    // could be read.
    std::optional<ProjectModel> liveProject(const ProjectModel& given) override { return given; }
    // This and the local store below are the application's own objects, not samples. What the
    // settings panels show therefore depends on the state the container holds.
    ControllerIdeSettings& settings() override { return appContainer().read(ideSettingsController); }
    GetStorageHelper& localStore() override { return appContainer().read(localKeyValueStore); }
    QWidget* teamAccessPanel(const ProjectModel& project, std::function<void()> afterLeaving) override
    {
        // Each panel gets its own team sample over the shared collaboration controller, so several
        // panels can be made from one settings object.
        return new ProjectTeamAccessPanel(*m_collaboration, project, std::move(afterLeaving),
                                          samplePanelNeighbours(m_collaboration));
    }
    // The callback is dropped, because sample projects do not change while the dialog is open.
    void watchProject(QObject*, std::function<void()>) override {}
    std::pair<bool, std::optional<QString>> assignedKey() override { return {false, std::nullopt}; }
    void watchAccount(QObject*, std::function<void()>) override {}
    QWidget* integrationsCatalog(const std::optional<ProjectModel>& project) override
    {
        // Without a project the catalog gets none either. With one, it gets the copy that has a
        // folder, which is the condition for showing the link.
        return new IntegrationsCatalogWidget(*m_integration, sampleUid,
                                             project ? std::optional(sampleLinkedProject(*project)) : std::nullopt);
    }

private:
    // Both controllers are borrowed. The holder under the view owns them, while this object is
    // shared and could be kept longer, so it may be used only while the view exists.
    ControllerProjectCollaboration* m_collaboration;
    ControllerIntegration* m_integration;
};

// Opens a dialog over `view` once it is on screen.
void openOver(QWidget* view, std::function<void(QWidget*)> open)
{
    // Guards the delayed call: the pointer turns null by itself if the view is deleted first.
    QPointer<QWidget> context = view;
    // The delay lets create() return and the caller show the view before anything is opened over
    // it. The view is also the timer's context, so deleting it cancels the call. Since the action
    // runs later, callers must capture values and not references to locals of create().
    QTimer::singleShot(30, view, [context, open] {
        if (context)
            open(context);
    });
}

} // namespace

namespace DashboardScreenshots {

QStringList names()
{
    // The list of what create() accepts. A new picture needs its name here as well as a branch
    // below; with the branch alone, create() would return null before reaching it.
    return {QStringLiteral("dashboard-empty"),         QStringLiteral("dashboard-projects"),
            QStringLiteral("dashboard-search"),        QStringLiteral("dashboard-card-menu"),
            QStringLiteral("dashboard-notifications"), QStringLiteral("dashboard-settings"),
            QStringLiteral("dashboard-team-access"),   QStringLiteral("dashboard-sent-invitations"),
            QStringLiteral("dashboard-transfer-ownership"), QStringLiteral("dashboard-delete-project"),
            QStringLiteral("dashboard-profile-menu"),  QStringLiteral("dashboard-delete-account"),
            QStringLiteral("settings-side-panels"),    QStringLiteral("settings-shortcuts"),
            QStringLiteral("settings-api-key"),        QStringLiteral("settings-auto-save"),
            QStringLiteral("settings-integrations"),   QStringLiteral("settings-integrations-signed-out"),
            QStringLiteral("settings-integrations-menu")};
}

QWidget* create(const QString& name)
{
    // An unknown name gives null before anything has been allocated, so there is nothing to free.
    if (!names().contains(name))
        return nullptr;
    // The controller has to exist before the view that takes it by reference, so it cannot be a
    // child of the view from the start. The holder owns it until the view is there.
    auto* holder = new QObject;
    const QList<ProjectModel> projects = name == QLatin1String("dashboard-empty") ? QList<ProjectModel>{} : sampleProjects();
    ControllerDashboard* controller = sampleController(projects, holder);
    auto* view = new DashboardView(*controller, sampleNeighbours());
    // From here, deleting the view frees the holder and the controllers under it. Children are
    // deleted after the view's own destructor body has run, so the controller is still valid
    // there.
    holder->setParent(view);
    view->bootstrap();
    if (name == QLatin1String("dashboard-search")) {
        // Typed into the field: the search runs after its debounce.
        view->searchField()->setText(QStringLiteral("a"));
        // Hands the query straight to the controller as well, so the result does not rest on the
        // field's delay alone. With the sample names, "a" leaves Atlas Travel.
        controller->setSearchQuery(QStringLiteral("a"));
    }
    if (name == QLatin1String("dashboard-card-menu")) {
        // Runs later so that the cards have had time to be built. If there are still none, the
        // picture is taken without a menu.
        QTimer::singleShot(50, view, [view] {
            const QList<ProjectCardWidget*> cards = view->cards();
            if (cards.isEmpty())
                return;
            // The first card is the fallback when no Harbor Coffee card is found, so a menu is
            // shown in either case. The name is searched for because the order of the cards is the
            // view's own matter.
            ProjectCardWidget* card = cards.first();
            for (ProjectCardWidget* candidate : cards)
                if (candidate->inputs().project.name == QLatin1String("Harbor Coffee"))
                    card = candidate;
            // Shown inside the window so the picture holds it.
            QMenu* menu = card->buildMenu();
            // A menu is normally a popup window of its own, which a picture of the view would
            // miss. As a child with plain widget flags it is painted within the view. Changing the
            // parent hides a widget, so show() has to come after.
            menu->setParent(view);
            menu->setWindowFlags(Qt::Widget);
            menu->adjustSize();
            // The point lies 40 pixels in from the card's right edge and 48 down; on a card 300
            // wide that is (260, 48). It goes through screen coordinates because the card may sit
            // several parents below the view.
            menu->move(view->mapFromGlobal(card->mapToGlobal(QPoint(card->width() - 40, 48))));
            menu->show();
            menu->raise();
        });
    }
    // Made for every name, also for those that open no dialog. The holder owns both controllers,
    // so the lambdas below can capture the plain pointers.
    ControllerProjectCollaboration* collaboration = sampleCollaboration(holder);
    const auto settings = std::make_shared<SampleSettingsNeighbours>(collaboration, sampleIntegration(holder));
    if (name == QLatin1String("dashboard-notifications"))
        openOver(view, [collaboration](QWidget* context) { ProjectInvitationsDialogWidget::open(context, *collaboration); });
    if (name == QLatin1String("dashboard-settings"))
        openOver(view, [settings](QWidget* context) { IdeSettingsDialog::open(context, std::nullopt, false, settings); });
    // These pictures differ only in the section the dialog opens on, so another section picture
    // needs a row here and its name in names().
    const std::pair<const char*, IdeSettingsDialog::Section> sectionViews[] = {
        {"settings-side-panels", IdeSettingsDialog::Section::sidePanels},
        {"settings-shortcuts", IdeSettingsDialog::Section::keyboardShortcuts},
        {"settings-api-key", IdeSettingsDialog::Section::personalApiKey},
        {"settings-integrations", IdeSettingsDialog::Section::integrations},
    };
    for (const auto& [view_name, section] : sectionViews)
        if (name == QLatin1String(view_name))
            openOver(view, [settings, section](QWidget* context) {
                // The section was captured by value, because this runs after the loop and its
                // table are gone.
                IdeSettingsDialog::open(context, sharedSampleProject(), false, settings, section);
            });
    if (name == QLatin1String("settings-integrations-menu")) {
        // The menu picture has no row in the table above, so it opens the dialog itself before its
        // second timer looks for the catalog.
        openOver(view, [settings](QWidget* context) {
            IdeSettingsDialog::open(context, sharedSampleProject(), false, settings,
                                    IdeSettingsDialog::Section::integrations);
        });
        // Once the catalog has read the sample: its menu, inside the window so the picture holds it.
        QTimer::singleShot(300, view, [view] {
            // The dialog opens at about 30 milliseconds and this runs at 300, which leaves roughly
            // 270 for the catalog to read its accounts and binding. The search starts at the
            // window, as the dialog need not be below the view. If the catalog, its button or the
            // menu is absent, the dialog is shown alone.
            auto* catalog = view->window()->findChild<IntegrationsCatalogWidget*>();
            auto* button = catalog ? catalog->findChild<QWidget*>(QStringLiteral("IntegrationFirebaseMenu")) : nullptr;
            QMenu* menu = catalog ? catalog->buildFirebaseMenu() : nullptr;
            if (!menu || !button)
                return;
            QWidget* window = view->window();
            menu->setParent(window);
            menu->setWindowFlags(Qt::Widget);
            menu->adjustSize();
            // Lines up the right edges of menu and button: with a button 32 wide and a menu 200
            // wide, the left edge starts at 32 - 200 = -168 from the button. The menu's width is
            // used here, so adjustSize() has to come first.
            menu->move(window->mapFromGlobal(button->mapToGlobal(QPoint(button->width() - menu->width(), button->height()))));
            menu->show();
            menu->raise();
        });
    }
    if (name == QLatin1String("settings-integrations-signed-out"))
        // Nobody signed in, outside a project: nothing is read.
        openOver(view, [holder](QWidget* context) {
            auto* catalog = new IntegrationsCatalogWidget(*sampleIntegration(holder), QString(), std::nullopt, context);
            // No dialog or layout places the catalog here, so it is given a position and a width
            // by hand and takes its height from its own hint.
            catalog->setGeometry(40, 40, 560, catalog->sizeHint().height());
            catalog->show();
        });
    if (name == QLatin1String("settings-auto-save"))
        openOver(view, [](QWidget* context) {
            // The auto-save card on its own: the dialog does not list its section.
            auto* card = new AutoSaveSettingsPanel(appContainer().read(ideSettingsController), context);
            // Placed by hand for the same reason as the catalog above, since nothing lays out a
            // bare child of the view.
            card->setGeometry(40, 40, 420, card->sizeHint().height());
            card->show();
        });
    if (name == QLatin1String("dashboard-team-access"))
        openOver(view, [settings](QWidget* context) { IdeSettingsDialog::open(context, sharedSampleProject(), true, settings); });
    if (name == QLatin1String("dashboard-sent-invitations")) {
        openOver(view, [collaboration](QWidget* context) {
            // The lambda captures nothing and takes its values as parameters. Parameters are
            // copied into the coroutine's frame, while captures would live in the temporary
            // lambda, which is gone by the time the coroutine resumes.
            GuardedScope::start([](QPointer<QWidget> context,
                                   ControllerProjectCollaboration* collaboration) -> QCoro::Task<void> {
                auto loading = collaboration->loadProjectPendingInvitations(QStringLiteral("sample-0"));
                const QList<ProjectInvitationModel> sent = co_await loading;
                // Checked again after the wait, as the view may have been deleted while the
                // invitations were loading.
                if (context)
                    ProjectSentInvitationsDialog::open(context, *collaboration, sharedSampleProject(), sent,
                                                       []() -> QCoro::Task<void> { co_return; },
                                                       samplePanelNeighbours(collaboration).dialogs);
            }(context, collaboration));
        });
    }
    if (name == QLatin1String("dashboard-transfer-ownership"))
        openOver(view, [](QWidget* context) {
            TransferProjectOwnershipPopupWidget::open(context, QStringLiteral("Jordan Lee"), QStringLiteral("Harbor Coffee"));
        });
    if (name == QLatin1String("dashboard-profile-menu"))
        QTimer::singleShot(50, view, [view] {
            DashboardProfileMenuWidget* button = view->profileMenu();
            // A view without a profile button is shown as it is, without a menu.
            if (!button)
                return;
            // Shown inside the window so the picture holds it.
            QMenu* menu = button->buildMenu();
            menu->setParent(view);
            menu->setWindowFlags(Qt::Widget);
            menu->adjustSize();
            // The point 4 pixels below the button's lower left corner, turned into the view's
            // coordinates because the view becomes the menu's parent.
            const QPoint below = view->mapFromGlobal(button->mapToGlobal(QPoint(0, button->height() + 4)));
            // Keeps the menu 8 pixels inside the right edge. In a view 1200 wide, a menu of 260
            // may start at 1200 - 260 - 8 = 932 at most, so a button at 1140 gives 932, while one
            // at 600 keeps 600.
            menu->move(std::min(below.x(), view->width() - menu->width() - 8), below.y());
            menu->show();
            menu->raise();
        });
    if (name == QLatin1String("dashboard-delete-account"))
        openOver(view, [](QWidget* context) {
            // This object ends with the lambda while the dialog stays open. That works because the
            // projects are passed as a value and the links as a shared pointer.
            SampleProfileMenu sample;
            DeleteAccountDialogWidget::open(context, {sample.sampleProjectsToDelete(), true, sample.firebaseLinks()});
        });
    if (name == QLatin1String("dashboard-delete-project"))
        openOver(view, [](QWidget* context) {
            DeleteProjectDialogWidget::open(context, {QStringLiteral("Harbor Coffee"), QStringLiteral("/projects/harbor"),
                                                      QStringLiteral("harbor-coffee-7f3a"), QStringLiteral("Harbor Coffee"),
                                                      true});
        });
    // Returned before the timers have fired and without being shown. The caller must show it and
    // let the event loop run before taking the picture, and it owns the view.
    return view;
}

QWidget* createWithOwnProjectFirst(ProjectModel first)
{
    // Owner, members and roles are rewritten together, so that the project counts as the sample
    // user's own. Its former members are dropped, while its id, name and other fields stay.
    first.ownerUid = sampleUid;
    first.memberUids = {sampleUid};
    first.memberRoles = {{sampleUid, QStringLiteral("owner")}};
    auto* holder = new QObject;
    QList<ProjectModel> projects = sampleProjects();
    // Placed ahead of the twelve samples, making thirteen. The sample dates are not adapted, so
    // the place in the list comes from this order only as far as the view keeps it.
    projects.prepend(first);
    ControllerDashboard* controller = sampleController(projects, holder);
    auto* view = new DashboardView(*controller, sampleNeighbours());
    // Same ownership as in create(): the holder and its controller go with the view. No timers are
    // set here, so the plain dashboard is shown.
    holder->setParent(view);
    view->bootstrap();
    return view;
}

} // namespace DashboardScreenshots
