#pragma once
// Members and invitations of projects: sending, answering and cancelling
// invitations, the member list with role changes, ownership transfer and
// removal, the signed-in user's incoming invitations page by page, and the
// live badge that says one is waiting. Rights are checked here before any
// write; every optimistic change is rolled back when its write fails, and the
// operations that answer a message answer none on success.
//
// Lives as long as the application. Invitations are documents of the
// collection "Notifications"; the caller's identity, the local project lists
// and the work after a join are the neighbours given in Dependencies
// (project_collaboration_neighbours.h).

#include "controller/project_collaboration_controller/project_collaboration_neighbours.h"
#include "infra/async/lifetime_guard.h"
#include "model/project/project_invitation_model.h"

#include <QCoro/QCoroTask>

#include <QList>
#include <QObject>

#include <functional>
#include <memory>
#include <optional>

namespace orvane::platform::firebase {
class ListenerRegistration;
}

class ControllerProjectCollaboration : public QObject {
    Q_OBJECT
public:
    static constexpr int invitationPageSize = 20;

    using Caller = CollaborationCaller;
    using Dependencies = CollaborationDependencies;

    explicit ControllerProjectCollaboration(Dependencies dependencies);
    ~ControllerProjectCollaboration() override;

    const QList<ProjectInvitationModel>& pendingInvitations() const { return m_pendingInvitations; }
    bool isLoadingPendingInvitations() const { return m_isLoadingPendingInvitations; }
    bool isLoadingMorePendingInvitations() const { return m_isLoadingMorePendingInvitations; }
    bool hasMorePendingInvitations() const { return m_hasMorePendingInvitations; }
    bool hasPendingInvitationBadge() const { return m_hasPendingInvitationBadge; }

    // A message, or none when the invitation was written.
    QCoro::Task<std::optional<QString>> inviteMember(QString email, std::optional<QString> selectedUid,
                                                     ProjectModel project, ProjectRole role);
    // The accounts of `email`, for inviting them to `projectId`.
    QCoro::Task<QList<ProjectUserCandidate>> lookupUsersByEmail(QString email, QString projectId);
    QCoro::Task<bool> acceptInvitation(ProjectInvitationModel invitation);
    QCoro::Task<bool> rejectInvitation(ProjectInvitationModel invitation);
    // Changes `invitation` itself: its status, and its time even on failure.
    QCoro::Task<std::optional<QString>> cancelInvitation(ProjectInvitationModel& invitation, ProjectModel project);
    QCoro::Task<QList<ProjectInvitationModel>> loadProjectPendingInvitations(QString projectId);
    // The project's document as it stands now: members who joined, left or
    // changed role on other computers included. None when it cannot be read.
    QCoro::Task<std::optional<ProjectModel>> loadCurrentProject(QString projectId);
    QCoro::Task<QList<ProjectMemberInfo>> loadProjectMembers(ProjectModel project);
    QCoro::Task<std::optional<QString>> updateMemberRole(QString memberUid, ProjectRole role, ProjectModel project);
    QCoro::Task<std::optional<QString>> removeMember(QString memberUid, ProjectModel project);

    QCoro::Task<void> loadPendingInvitationsPage(bool forPagination = false, bool refresh = false);
    QCoro::Task<void> loadMorePendingInvitations();
    void resetPendingInvitationsList();
    void watchPendingInvitationBadge();
    void cancelStreams();

    // The partial update of a join; role entries go through "memberRoles.<uid>".
    static QVariantMap projectJoinUpdateData(const QString& previousOwnerUid, const QString& invitationId,
                                             ProjectRole role, const QString& joiningUid, const QDateTime& time,
                                             bool alreadyProjectMember = false);
    // The previous owner becomes "edit", then the new owner "owner".
    static QMap<QString, QString> projectMemberRolesAfterOwnershipTransfer(QMap<QString, QString> roles,
                                                                           const QString& newOwnerUid,
                                                                           const QString& previousOwnerUid);
    // The invitations of a page that are pending and addressed to `uid`.
    static QList<ProjectInvitationModel> mapIncomingInvitations(const QList<QVariantMap>& documents, const QString& uid);

Q_SIGNALS:
    void changed();

private:
    QCoro::Task<std::optional<ProjectInvitationModel>> findPendingInvite(QString email, std::optional<QString> inviteeUid,
                                                                          QString projectId);
    // The project as read for the join, when the join and the answer were written.
    QCoro::Task<std::optional<ProjectModel>> applyInvitationJoin(ProjectInvitationModel invitation, QString uid,
                                                                 QDateTime time);
    // Whether accepting writes the project: a new member, or an owner invitation
    // to a member who is not the owner yet.
    static bool joinChangesProject(const ProjectInvitationModel& invitation, const QString& uid,
                                   const ProjectModel& project);
    static ProjectModel projectWithAcceptedJoin(const ProjectInvitationModel& invitation, const QString& uid,
                                                const QDateTime& time, const ProjectModel& project);
    bool isInvitee(const ProjectInvitationModel& invitation, const Caller& caller) const;
    void removePendingInvitationLocally(const QString& invitationId);
    void restorePendingInvitationLocally(const ProjectInvitationModel& invitation);
    void upsertProjectLocally(const ProjectModel& project);
    Caller caller() const;
    QCoro::Task<std::optional<FirestorePageResult>>
    invitationsPage(QList<QueryCondition> conditions,
                    std::optional<orvane::platform::firebase::DocumentSnapshot> startAfter = std::nullopt);

    Dependencies m_deps;
    QList<ProjectInvitationModel> m_pendingInvitations;
    bool m_isLoadingPendingInvitations = false;
    bool m_isLoadingMorePendingInvitations = false;
    bool m_hasMorePendingInvitations = false;
    bool m_hasPendingInvitationBadge = false;
    std::optional<orvane::platform::firebase::DocumentSnapshot> m_pendingInvitationsCursor;
    std::unique_ptr<orvane::platform::firebase::ListenerRegistration> m_badgeSubscription;
    // Ends with the controller: replies that arrive later are dropped.
    LifetimeGuard m_lifetime;
};
