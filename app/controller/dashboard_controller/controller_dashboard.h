#pragma once
// The signed-in member's projects: loaded page by page, kept in order of
// recent use (last opened here, else created), with the name search and its
// own paged results, and the list-level changes (create, rename, remove, the
// record of an opening). Lives as long as the application.
//
// Only the newest search counts: a reply to an older query is dropped.

#include "model/account/user_role.h"
#include "model/project/project_model.h"
#include "infra/async/generation.h"
#include "controller/dashboard_controller/project_deletion_neighbours.h"
#include "services/project/member_projects_firestore_helper.h"
#include "services/project/project_deletion_helper.h"
#include "services/project/project_member.h"

#include <QCoro/QCoroTask>

#include <QHash>
#include <QObject>
#include <QSet>

#include <functional>
#include <memory>
#include <optional>

class AppTimer;

namespace orvane::platform::firebase {
class ListenerRegistration;
}

// What a deletion did: whether the project is gone and, when its linked
// Firebase project or its folder on this computer could not be removed
// completely, the warning that says so.
struct ProjectDeletionRecord {
    bool success = false;
    std::optional<QString> firebaseWarning;
    std::optional<QString> localDeletionWarning;
};

// What to remove with one project besides its cloud data.
struct ProjectDeletionChoice {
    bool deleteFirebase = false;
    bool deleteLocalFiles = false;
};

// The member's project documents: the pages of the list and the search, and
// the writes of the list's changes.
class DashboardProjectStore {
public:
    virtual ~DashboardProjectStore() = default;
    virtual QCoro::Task<MemberProjectsPageResult> fetchRecentPage(QString uid,
                                                                  MemberProjectsFirestoreHelper::Cursor cursor) = 0;
    virtual QCoro::Task<MemberProjectsPageResult> searchByNamePrefix(QString uid, QString query,
                                                                     MemberProjectsFirestoreHelper::Cursor cursor) = 0;
    virtual QCoro::Task<bool> updateProject(QString projectId, QVariantMap fields) = 0;
    virtual QCoro::Task<bool> setProject(QString projectId, QVariantMap document) = 0;
    virtual QString newProjectId() = 0;
};

// The features that follow the list: the open project, the IDE session, the
// assistant, the folder migration and the cloud sync.
class DashboardNeighbours {
public:
    virtual ~DashboardNeighbours() = default;
    // Records the folder in the project document (the open project's link).
    virtual QCoro::Task<bool> linkProjectFromDisk(ProjectModel project, QString folder) = 0;
    // Points the IDE session at an imported folder.
    virtual void setLastExportPath(QString folder) = 0;
    // After a created project is stored (analytics, the assistant's first chat).
    virtual void onCreated(const ProjectModel& project, const QString& typeId, const QString& source) = 0;
    // After the first page: folder migration and local clean-up, not awaited.
    virtual void afterFirstPage(QList<ProjectModel> projects) = 0;
    // Makes sure the cloud-sync controller exists once projects are listed.
    virtual void ensureCloudSync() = 0;
};

class ControllerDashboard : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds refreshDelay{200};
    static constexpr std::chrono::milliseconds searchDebounce{300};

    struct Dependencies {
        // The signed-in member; a member without a role counts as "member".
        std::shared_ptr<ProjectMember> member;
        std::shared_ptr<DashboardProjectStore> store;
        // None: nothing else follows the list.
        std::shared_ptr<DashboardNeighbours> neighbours;
        // What deleting projects reaches (see ProjectDeletionNeighbours).
        ProjectDeletionNeighbours deletion;
    };

    explicit ControllerDashboard(Dependencies dependencies);
    ~ControllerDashboard() override;

    bool isLoading() const { return m_isLoading; }
    bool isLoadingMore() const { return m_isLoadingMore; }
    bool isSearching() const { return m_isSearching; }
    bool hasMoreRecent() const { return m_hasMoreRecent; }
    bool hasMoreSearch() const { return m_hasMoreSearch; }
    const QString& searchQuery() const { return m_searchQuery; }
    const QList<ProjectModel>& recentProjects() const { return m_recentProjects; }
    const QList<ProjectModel>& searchResults() const { return m_searchResults; }
    const QSet<QString>& hiddenProjectIds() const { return m_hiddenProjectIds; }
    bool feedbackFabDismissed() const { return m_feedbackFabDismissed; }

    bool isSearchActive() const { return !m_searchQuery.isEmpty(); }
    const QList<ProjectModel>& projectModels() const { return isSearchActive() ? m_searchResults : m_recentProjects; }
    bool hasMoreProjects() const { return isSearchActive() ? m_hasMoreSearch : m_hasMoreRecent; }
    int totalProjectCount() const { return int(projectModels().size()); }

    QCoro::Task<void> loadProjects();
    QCoro::Task<void> loadMoreProjects();
    void setSearchQuery(const QString& text);
    QCoro::Task<bool> renameProject(QString newName, QString projectId);
    QCoro::Task<std::optional<ProjectModel>> createProject(QString name, QString description, QString typeId,
                                                           QString createSource = QStringLiteral("new"));
    void recordProjectOpened(const QString& projectId);
    // Turns a project folder on disk into a project (admin and superAdmin
    // only), in the task progress panel; none with a console line when refused.
    QCoro::Task<std::optional<ProjectModel>> importProjectFromDisk(QString description, QString localDiskPath,
                                                                   std::optional<QString> name, QString typeId);
    // Removes a project the member owns, in the task progress panel: its
    // card goes at once, the editor lets go of it, its cloud data goes, and
    // only then its local caches and, with `deleteLocalFiles`, its folder. On
    // a failure the card comes back, the folder stays, and a failed cloud part
    // is tried again at the next dashboard load. Answers whether it is gone.
    QCoro::Task<bool> deleteProject(QString projectId, bool deleteFirebase, bool deleteLocalFiles);
    // Every project the signed-in user owns and may delete, from the owner
    // query (all of them, not only the loaded pages): what the delete-account
    // dialog lists and the account deletion deletes. Empty for a role that may
    // not delete projects; none when nobody is signed in or the query failed.
    QCoro::Task<std::optional<QList<ProjectModel>>> projectsForAccountDeletion();
    // Deletes the given projects (those of projectsForAccountDeletion) one
    // after the other, each with its choice (none: both false); reports
    // "(i/n) step" at (i-1+f)/n. Ends at the first failure and answers false;
    // a project the user does not own, or a role that may not delete
    // projects, deletes nothing.
    QCoro::Task<bool> deleteAllUserProjects(QList<ProjectModel> projects, QHash<QString, ProjectDeletionChoice> choices,
                                            ProjectDeletionProgress onProgress = {});
    // The progress panel's text after a deletion.
    static QString deletionSuccessText(const ProjectDeletionRecord& record);
    static inline const QString deletionFailureText = QStringLiteral("Could not delete project");
    static inline const QString firebaseWarningText = QStringLiteral("The linked cloud project could not be removed.");
    std::optional<ProjectModel> projectById(const QString& projectId) const;
    void dismissFeedbackFab();
    // Ends the timers and the membership watch.
    void cancelStream();
    // While the dashboard is shown: a listed project the member is taken off
    // elsewhere leaves the list.
    void watchMembership();

    void upsertProjectLocally(const ProjectModel& project);
    void removeProjectLocally(const QString& projectId);
    // Takes the card away without hiding the project from later pages: the
    // member lost access, and an invitation may bring them back.
    void forgetProjectLocally(const QString& projectId);

Q_SIGNALS:
    void changed();

private:
    QCoro::Task<std::optional<ProjectModel>> importFolder(QString description, QString localDiskPath,
                                                          std::optional<QString> name, QString typeId);
    struct DeletionRequest {
        QString projectId;
        ProjectDeletionChoice choice;
        std::optional<QString> knownLocalDiskPath;
        // The card's project when it was taken off the list before the steps.
        std::optional<ProjectModel> knownProject;
        ProjectDeletionProgress onProgress;
        bool skipDashboardRemoval = false;
    };
    QCoro::Task<ProjectDeletionRecord> deleteProjectSteps(DeletionRequest request);
    QCoro::Task<void> retryPendingDeletions();
    void dropProjectLocally(const QString& projectId);
    QCoro::Task<void> fetchRecentPage(bool reset);
    QCoro::Task<void> searchPage(bool reset);
    void mergePage(QList<ProjectModel>& list, const QList<ProjectModel>& page) const;
    void sortForDisplay(QList<ProjectModel>& list) const;
    QString member() const;
    UserRole memberRole() const;

    Dependencies m_deps;
    bool m_isLoading = false;
    bool m_isLoadingMore = false;
    bool m_hasMoreRecent = false;
    bool m_hasMoreSearch = false;
    bool m_isSearching = false;
    QString m_searchQuery;
    QList<ProjectModel> m_recentProjects;
    QList<ProjectModel> m_searchResults;
    QSet<QString> m_hiddenProjectIds;
    MemberProjectsFirestoreHelper::Cursor m_recentCursor;
    MemberProjectsFirestoreHelper::Cursor m_searchCursor;
    std::unique_ptr<AppTimer> m_refreshTimer;
    std::unique_ptr<orvane::platform::firebase::ListenerRegistration> m_membershipWatch;
    // The ids of the projects that named the member at the watch's last answer.
    std::optional<QSet<QString>> m_memberProjectIds;
    std::unique_ptr<AppTimer> m_searchTimer;
    bool m_feedbackFabDismissed = false;
    bool m_retryingPendingDeletions = false;
    Generation m_searchGeneration;
    // The shown projects as the assistant reads them (registered for the
    // controller's lifetime).
    struct AssistantProjects;
    std::unique_ptr<AssistantProjects> m_assistantProjects;
    // Ends with the controller: replies that arrive later are dropped.
};
