/*
 * Keeps two project lists, the recent ones and the search results, and changes them locally before
 * or after the store is written. Pages from the store pass through one merge step that filters,
 * replaces by id and sorts; local changes go through the upsert, remove and forget methods, which
 * emit changed() for the views. Each list has its own cursor, which is valid only for the query
 * that produced it, so a reset starts again without one. The coroutines hold a QPointer to the
 * controller and test it after each wait before touching members, because the controller may be
 * destroyed while a reply is under way.
 */
#include "controller/dashboard_controller/controller_dashboard.h"

#include "controller/app_controllers/app_controllers.h"
#include "controller/ai_assistant_controller/project/ai_dashboard_projects.h"
#include "infra/clock/app_clock.h"
#include "orvane/platform/firebase/document_store.h"
#include "remote/firebase/crud_firestore/crud_firestore.h"
#include "infra/crash/guarded_scope.h"
#include "infra/logging/log_categories.h"
#include "services/ide/ide_task_progress_helper.h"
#include "services/project/project_disk_sync_helper.h"
#include "services/project/project_export_helper.h"
#include "services/project/project_import_helper.h"
#include "services/project/project_last_opened_helper.h"
#include "infra/locale/get_storage_helper.h"

#include <QPointer>
#include <QUuid>

#include <algorithm>
#include <stdexcept>

// Answers from projectModels() at the time of the call, so during a search the assistant gets the
// search results rather than the recent list. A project without a local folder is passed on with
// an empty path.
struct ControllerDashboard::AssistantProjects final : AiDashboardProjects {
    explicit AssistantProjects(const ControllerDashboard& dashboard) : dashboard(dashboard) {}
    AiLinkedProjects shownProjects() const override
    {
        AiLinkedProjects projects;
        for (const ProjectModel& project : dashboard.projectModels())
            projects.append({project.name, project.localDiskPath.value_or(QString())});
        return projects;
    }
    const ControllerDashboard& dashboard;
};

ControllerDashboard::ControllerDashboard(Dependencies dependencies)
    : m_deps(std::move(dependencies)), m_assistantProjects(std::make_unique<AssistantProjects>(*this))
{
    AiDashboardProjects::registerSource(m_assistantProjects.get());
}

ControllerDashboard::~ControllerDashboard()
{
    // Runs before the members are destroyed, so the registry lets go of the pointer while the
    // object behind it still exists.
    AiDashboardProjects::unregisterSource(m_assistantProjects.get());
}

UserRole ControllerDashboard::memberRole() const
{
    // Both a missing member object and a member without a role end up as the plain member role,
    // which importFolder refuses.
    const std::optional<UserRole> role = m_deps.member ? m_deps.member->userRole() : std::nullopt;
    return role.value_or(UserRole::member);
}

QString ControllerDashboard::member() const
{
    return m_deps.member ? m_deps.member->memberUid() : QString();
}

void ControllerDashboard::sortForDisplay(QList<ProjectModel>& list) const
{
    const QString uid = member();
    // The sort key is the last opening recorded for this user, else the creation time. A project
    // created on Monday and opened on Friday therefore stands before one created on Wednesday and
    // never opened.
    const auto recency = [&](const ProjectModel& project) {
        if (!uid.isEmpty())
            if (const auto opened = ProjectLastOpenedHelper::lastOpenedAt(appContainer().read(localKeyValueStore),
                                                                          uid, project.uid))
                return opened->toUTC();
        return project.createdAt.toUTC();
    };
    // Stable, so projects with equal times keep the order they had; upsertProjectLocally relies on
    // this when it prepends.
    std::stable_sort(list.begin(), list.end(),
                     [&](const ProjectModel& a, const ProjectModel& b) { return recency(a) > recency(b); });
}

void ControllerDashboard::mergePage(QList<ProjectModel>& list, const QList<ProjectModel>& page) const
{
    const QString uid = member();
    for (const ProjectModel& project : page) {
        // A project removed here can still arrive in a later page, for instance from a read begun
        // before the removal; its hidden id keeps the card from coming back.
        if (!project.memberUids.contains(uid) || m_hiddenProjectIds.contains(project.uid))
            continue;
        // Replacing by id keeps one card per project when pages overlap or a locally created
        // project is read back from the store.
        const auto existing = std::find_if(list.begin(), list.end(),
                                           [&](const ProjectModel& held) { return held.uid == project.uid; });
        if (existing != list.end())
            *existing = project;
        else
            list.append(project);
    }
    sortForDisplay(list);
}

QCoro::Task<void> ControllerDashboard::loadProjects()
{
    const QString uid = member();
    if (uid.isEmpty())
        co_return;
    m_isLoading = true;
    m_recentCursor.reset();
    m_searchCursor.reset();
    m_searchResults = {};
    Q_EMIT changed();
    const QPointer<ControllerDashboard> self(this);
    auto page = fetchRecentPage(true);
    co_await page;
    if (!self)
        co_return;
    m_isLoading = false;
    Q_EMIT changed();
    // The neighbours are called only now because afterFirstPage needs the merged list, not the raw
    // page.
    if (m_deps.neighbours) {
        m_deps.neighbours->ensureCloudSync();
        m_deps.neighbours->afterFirstPage(m_recentProjects);
    }
    // Started without waiting, so loading counts as finished however long the retries take.
    GuardedScope::start(retryPendingDeletions());
}

QCoro::Task<void> ControllerDashboard::fetchRecentPage(bool reset)
{
    const QString uid = member();
    const QPointer<ControllerDashboard> self(this);
    MemberProjectsPageResult page;
    try {
        // No cursor asks for the first page; otherwise the read continues after the last document
        // of the page before.
        auto fetch = m_deps.store->fetchRecentPage(uid, reset ? std::nullopt : m_recentCursor);
        page = co_await fetch;
    } catch (const std::exception&) {
        page = {}; // a failed read is the empty page
    }
    if (!self)
        co_return;
    // The old list is cleared only once the reply is in, so its cards stay visible during a
    // reload. A failed reload leaves the list empty.
    if (reset)
        m_recentProjects = {};
    mergePage(m_recentProjects, page.projects);
    m_recentCursor = page.lastDocument;
    m_hasMoreRecent = page.hasMore;
}

QCoro::Task<void> ControllerDashboard::loadMoreProjects()
{
    // The two loading flags keep a second request from reading the same cursor while one is still
    // under way.
    if (m_isLoading || m_isLoadingMore || member().isEmpty() || !hasMoreProjects())
        co_return;
    m_isLoadingMore = true;
    Q_EMIT changed();
    const QPointer<ControllerDashboard> self(this);
    if (isSearchActive()) {
        // A further search page shares the running search's token, so a query typed meanwhile
        // drops it; the loading flag is still cleared below.
        auto page = searchPage(false);
        co_await page;
    } else {
        auto page = fetchRecentPage(false);
        co_await page;
        if (self && m_deps.neighbours)
            m_deps.neighbours->ensureCloudSync();
    }
    if (!self)
        co_return;
    m_isLoadingMore = false;
    Q_EMIT changed();
}

void ControllerDashboard::setSearchQuery(const QString& text)
{
    // The query is stored at once, so projectModels() switches lists immediately, while the signal
    // for it waits for the refresh delay.
    m_searchQuery = text;
    m_refreshTimer = AppClock::instance().createTimer();
    QPointer<ControllerDashboard> self(this);
    m_refreshTimer->start(refreshDelay, false, [self] {
        if (self)
            Q_EMIT self->changed();
    });
    m_searchTimer.reset();
    // A query typed after an older search makes that search's reply stale.
    m_searchGeneration.invalidate();
    if (!text.trimmed().isEmpty()) {
        // Replacing the timer drops the one from the previous keystroke. With a 300 ms debounce,
        // typing at 0, 100 and 200 ms starts a single search at 500 ms.
        m_searchTimer = AppClock::instance().createTimer();
        m_searchTimer->start(searchDebounce, false, [self] {
            if (!self)
                return;
            GuardedScope::start(self->searchPage(true));
        });
        return;
    }
    // An emptied query skips the debounce. The searching flag is cleared by hand because an
    // outdated search returns without clearing it.
    m_searchResults = {};
    m_searchCursor.reset();
    m_isSearching = false;
    Q_EMIT changed();
}

QCoro::Task<void> ControllerDashboard::searchPage(bool reset)
{
    const QString uid = member();
    const QString query = m_searchQuery.trimmed();
    if (uid.isEmpty() || query.isEmpty())
        co_return;
    // A new search takes a fresh token and so outdates the older ones; a next page keeps the
    // current token because it belongs to the same query.
    const quint64 token = reset ? m_searchGeneration.next() : m_searchGeneration.current();
    if (reset) {
        m_isSearching = true;
        m_searchCursor.reset();
        Q_EMIT changed();
    }
    const QPointer<ControllerDashboard> self(this);
    MemberProjectsPageResult page;
    try {
        auto fetch = m_deps.store->searchByNamePrefix(uid, query, reset ? std::nullopt : m_searchCursor);
        page = co_await fetch;
    } catch (const std::exception&) {
        page = {};
    }
    // Tested before any member is written, so an outdated reply changes neither the results nor
    // the cursor nor the searching flag.
    if (!self || !m_searchGeneration.isCurrent(token))
        co_return; // a newer query was typed meanwhile
    if (reset)
        m_searchResults = {};
    mergePage(m_searchResults, page.projects);
    m_searchCursor = page.lastDocument;
    m_hasMoreSearch = page.hasMore;
    m_isSearching = false;
    Q_EMIT changed();
}

std::optional<ProjectModel> ControllerDashboard::projectById(const QString& projectId) const
{
    // The recent list is searched first, so its copy wins when a project is in both.
    for (const QList<ProjectModel>* list : {&m_recentProjects, &m_searchResults})
        for (const ProjectModel& project : *list)
            if (project.uid == projectId)
                return project;
    return std::nullopt;
}

void ControllerDashboard::upsertProjectLocally(const ProjectModel& project)
{
    // Taken out and put in front before the stable sort, so among projects with the same time this
    // one comes first. The search results below are only updated in place: a project that is not
    // among them is not added.
    m_recentProjects.removeIf([&](const ProjectModel& held) { return held.uid == project.uid; });
    m_recentProjects.prepend(project);
    sortForDisplay(m_recentProjects);
    // A project shown in the search results shows its new state there too.
    for (ProjectModel& held : m_searchResults)
        if (held.uid == project.uid)
            held = project;
    m_isLoading = false;
    Q_EMIT changed();
}

void ControllerDashboard::removeProjectLocally(const QString& projectId)
{
    // The id outlives the card: mergePage skips it in later pages of both lists.
    m_hiddenProjectIds.insert(projectId);
    m_recentProjects.removeIf([&](const ProjectModel& held) { return held.uid == projectId; });
    m_searchResults.removeIf([&](const ProjectModel& held) { return held.uid == projectId; });
    Q_EMIT changed();
}

void ControllerDashboard::forgetProjectLocally(const QString& projectId)
{
    const auto held = [&](const ProjectModel& project) { return project.uid == projectId; };
    // The membership watch may name a project that is not loaded here; then nothing changes and no
    // signal is sent.
    if (!std::any_of(m_recentProjects.cbegin(), m_recentProjects.cend(), held) &&
        !std::any_of(m_searchResults.cbegin(), m_searchResults.cend(), held))
        return;
    m_recentProjects.removeIf(held);
    m_searchResults.removeIf(held);
    Q_EMIT changed();
}

QCoro::Task<bool> ControllerDashboard::renameProject(QString newName, QString projectId)
{
    const QString uid = member();
    // The card may stand in the search results only: look there too.
    const std::optional<ProjectModel> previous = projectById(projectId);
    if (uid.isEmpty() || !previous)
        co_return false;
    const ProjectRole role = previous->roleForMember(uid);
    if (role != ProjectRole::edit && role != ProjectRole::owner)
        co_return false;
    const QDateTime now = AppClock::instance().nowUtc();
    const ProjectModel renamed = previous->copyWith({.name = newName, .updatedAt = now});
    // Must be read before the upsert, which puts the project into the recent list even when it was
    // found only by the search.
    const bool wasRecent = std::any_of(m_recentProjects.cbegin(), m_recentProjects.cend(),
                                       [&](const ProjectModel& p) { return p.uid == projectId; });
    // The new name shows before the store has answered; the previous state is kept for the way
    // back.
    upsertProjectLocally(renamed);
    const QPointer<ControllerDashboard> self(this);
    bool ok = false;
    try {
        // The name and the sort key derived from it go into the same update, so the stored pair
        // stays in step.
        auto update = m_deps.store->updateProject(projectId, {{QStringLiteral("name"), newName},
                                                       {QStringLiteral("nameSortKey"), ProjectModel::nameSortKeyOf(newName)},
                                                       {QStringLiteral("updatedAt"), now}});
        ok = co_await update;
    } catch (const std::exception&) {
        ok = false;
    }
    // Without the controller there is no list to restore, but the caller still learns what the
    // store answered.
    if (!self)
        co_return ok;
    if (!ok) {
        upsertProjectLocally(*previous);
        // Restoring goes through the same upsert and so adds the card to the recent list again.
        // For a project known only from the search, that extra card is taken out.
        if (!wasRecent) {
            m_recentProjects.removeIf([&](const ProjectModel& p) { return p.uid == projectId; });
            Q_EMIT changed();
        }
    }
    co_return ok;
}

QCoro::Task<std::optional<ProjectModel>> ControllerDashboard::createProject(QString name, QString description,
                                                                            QString typeId, QString createSource)
{
    const QString uid = member();
    if (uid.isEmpty())
        co_return std::nullopt;
    const QDateTime now = AppClock::instance().nowUtc();
    ProjectModel project;
    // The id is drawn before the write, so the card shown at once and the stored document carry
    // the same one.
    project.uid = m_deps.store->newProjectId();
    project.name = name;
    project.description = description;
    project.typeId = typeId.isEmpty() ? QStringLiteral("flutter_app") : typeId;
    project.ownerUid = uid;
    // The creator has to be listed as a member: mergePage drops any project whose memberUids lack
    // the user.
    project.memberUids = {uid};
    project.memberRoles = {{uid, QStringLiteral("owner")}};
    project.createdAt = now;
    project.updatedAt = now;
    upsertProjectLocally(project);
    const QPointer<ControllerDashboard> self(this);
    bool ok = false;
    try {
        auto write = m_deps.store->setProject(project.uid, project.toMap());
        ok = co_await write;
    } catch (const std::exception&) {
        ok = false;
    }
    if (!self)
        co_return ok ? std::optional(project) : std::nullopt;
    if (!ok) {
        // Takes back the card shown before the write and hides its id from later pages.
        removeProjectLocally(project.uid);
        co_return std::nullopt;
    }
    // Reached only after a successful write, so the neighbours never hear of a project that was
    // not stored.
    if (m_deps.neighbours)
        m_deps.neighbours->onCreated(project, typeId, createSource);
    co_return project;
}

void ControllerDashboard::recordProjectOpened(const QString& projectId)
{
    const QString uid = member();
    if (uid.isEmpty() || projectId.isEmpty())
        return;
    // The opening is recorded first because the sort reads it back from the same key-value store.
    ProjectLastOpenedHelper::recordOpened(appContainer().read(localKeyValueStore), uid, projectId);
    sortForDisplay(m_recentProjects);
    Q_EMIT changed();
}

void ControllerDashboard::dismissFeedbackFab()
{
    if (m_feedbackFabDismissed)
        return;
    m_feedbackFabDismissed = true;
    Q_EMIT changed();
}

void ControllerDashboard::cancelStream()
{
    m_refreshTimer.reset();
    // Ends a search still waiting for its debounce; one already sent to the store runs on and may
    // still deliver its results.
    m_searchTimer.reset();
    m_membershipWatch.reset();
    m_memberProjectIds.reset();
}

void ControllerDashboard::watchMembership()
{
    const QString uid = member();
    // The old watch and its known ids go before the sign-in check, so a signed-out user is left
    // with no watch, and a new one does not compare against another user's projects.
    m_membershipWatch.reset();
    m_memberProjectIds.reset();
    if (uid.isEmpty())
        return;
    m_membershipWatch = CRUDFirestore::streamMemberProjects(
        uid,
        [this](const QList<QVariantMap>& documents) {
            QSet<QString> ids;
            for (const QVariantMap& document : documents)
                ids.insert(document.value(QStringLiteral("uid")).toString());
            // Only a project seen naming the member and no longer doing so
            // leaves: one just created may not be stored yet.
            if (m_memberProjectIds)
                for (const QString& id : std::as_const(*m_memberProjectIds))
                    if (!ids.contains(id))
                        forgetProjectLocally(id);
            // The first answer only sets the basis for comparison. If the answers are {A, B} and
            // then {B}, A is forgotten, while a new project C found in neither keeps its card.
            m_memberProjectIds = ids;
        },
        [](const CRUDFirestore::StoreError& error) {
            // A failed watch is only logged; the list stays as it is.
            qCWarning(lcProject).noquote() << QStringLiteral("ControllerDashboard.watchMembership: ") + error.toString();
        },
        this);
}

QCoro::Task<std::optional<ProjectModel>> ControllerDashboard::importProjectFromDisk(QString description,
                                                                                   QString localDiskPath,
                                                                                   std::optional<QString> name,
                                                                                   QString typeId)
{
    // The user waits in the progress panel; a refusal is its failure text.
    struct ImportRefused : std::runtime_error {
        ImportRefused() : std::runtime_error("Could not import project") {}
    };
    IdeTaskProgressHelper::Options<ProjectModel> options;
    options.onSuccess = [](const ProjectModel&) { return QStringLiteral("Project imported"); };
    options.onError = [](const QString&) { return QStringLiteral("Could not import project"); };
    try {
        auto running = IdeTaskProgressHelper::run<ProjectModel>(
            [this, description, localDiskPath, name, typeId]() -> QCoro::Task<ProjectModel> {
                auto importing = importFolder(description, localDiskPath, name, typeId);
                std::optional<ProjectModel> imported = co_await importing;
                // The panel's task must yield a ProjectModel, so an empty answer is turned into an
                // exception to count as a failure. The catch below turns it back into none for the
                // caller.
                if (!imported)
                    throw ImportRefused();
                co_return *imported;
            },
            QString::fromUtf8("Importing project\u2026"), options);
        co_return co_await running;
    } catch (const std::exception&) {
        co_return std::nullopt;
    }
}

QCoro::Task<std::optional<ProjectModel>> ControllerDashboard::importFolder(QString description, QString localDiskPath,
                                                                          std::optional<QString> name, QString typeId)
{
    // The role is tested before the folder is looked at or anything is created.
    const UserRole role = memberRole();
    if (role != UserRole::admin && role != UserRole::superAdmin) {
        qCWarning(lcProject).noquote() << QStringLiteral("ControllerDashboard.importProjectFromDisk: blocked for role ") +
                                 userRoleText(role);
        co_return std::nullopt;
    }
    if (!ProjectDiskSyncHelper::isSupportedProjectRoot(localDiskPath)) {
        qCWarning(lcProject).noquote() << QStringLiteral("ControllerDashboard.importProjectFromDisk: invalid project at ") +
                                 localDiskPath;
        co_return std::nullopt;
    }
    const QString inferred = ProjectImportHelper::inferTypeIdFromDisk(localDiskPath);
    // A type found on disk wins unless it is "flutter_app"; then the caller's type is taken, and
    // "flutter_app" remains when that is empty. So an inferred "flutter_app" with an empty typeId
    // stays "flutter_app".
    QString type = inferred != QLatin1String("flutter_app") ? inferred : typeId;
    if (type.isEmpty())
        type = QStringLiteral("flutter_app");
    const QString displayName = ProjectImportHelper::displayNameForProject(name, localDiskPath);
    const QPointer<ControllerDashboard> self(this);
    auto creating = createProject(displayName, description, type, QStringLiteral("import"));
    const std::optional<ProjectModel> project = co_await creating;
    // Either creation failed, or the controller went away and the project is returned without its
    // folder link.
    if (!project || !self)
        co_return project;
    const ProjectModel linked = project->copyWith({.localDiskPath = localDiskPath});
    // The local shared pointer keeps the neighbours alive during the wait even if the controller,
    // and m_deps with it, is destroyed.
    if (const std::shared_ptr<DashboardNeighbours> neighbours = m_deps.neighbours) {
        auto link = neighbours->linkProjectFromDisk(linked, localDiskPath);
        co_await link;
        if (!self)
            co_return linked;
        neighbours->setLastExportPath(localDiskPath);
    }
    // createProject showed the card without a folder; this replaces it with the linked copy, from
    // which the assistant's list takes the path.
    upsertProjectLocally(linked);
    co_return linked;
}
