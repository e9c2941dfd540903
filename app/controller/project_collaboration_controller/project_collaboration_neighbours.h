#pragma once
// What the collaboration controller needs of other features, as small
// interfaces: who asks and what is open, the local project lists and the
// joined project's workspace, the messages to other users with the analytics,
// other users' public fields, and (for sample data) where invitations are
// read. The application's implementations are in controller/app_wiring and
// collaboration_directory.h; tests pass fakes.

#include "model/project/project_model.h"

#include "orvane/platform/firebase/document_snapshot.h"
#include "remote/firebase/crud_firestore/firestore_types.h"

#include <QList>
#include <QString>
#include <QVariantMap>

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

struct CollaborationCaller {
    QString uid; // empty: nobody signed in
    QString displayName;
    QString email;
    // Whether the backend confirmed that `email` is the caller's.
    bool emailVerified = false;
};

class CollaborationSession {
public:
    virtual ~CollaborationSession() = default;
    virtual CollaborationCaller caller() = 0;
    virtual std::optional<ProjectModel> selectedProject() = 0;
    virtual QString newInvitationId() = 0;
};

class CollaborationProjects {
public:
    virtual ~CollaborationProjects() = default;
    // The dashboard's lists and the open project take the copy.
    virtual void upsertProjectLocally(const ProjectModel& project) = 0;
    // Starts the dashboard's reload without waiting.
    virtual void reloadDashboard() = 0;
    // The joined project's local workspace and source control.
    virtual QCoro::Task<void> openJoinedWorkspace(QString uid, ProjectModel project) = 0;
};

class CollaborationMessages {
public:
    virtual ~CollaborationMessages() = default;
    virtual QCoro::Task<void> sendNotification(QString recipientUid, QString text) = 0;
    virtual void inviteSent(QString role) = 0;
    virtual void inviteJoined(QString role) = 0;
};

// Other users are known only by their public fields, as maps with "uid",
// "displayName", "photoUrl" and "email"; none when the read failed.
class CollaborationDirectory {
public:
    virtual ~CollaborationDirectory() = default;
    virtual QCoro::Task<std::optional<QList<QVariantMap>>> lookupUsers(QString email, QString projectId) = 0;
    virtual QCoro::Task<std::optional<QList<QVariantMap>>> memberProfiles(QString projectId) = 0;
    // Takes a member out through the backend, which then also cancels their
    // pending invitations to the project and renews its files' download
    // tokens. `unsupported`: this backend has no such endpoint (or none is
    // wired), and the controller writes the project's document itself.
    enum class Removal { removed, failed, unsupported };
    virtual QCoro::Task<Removal> removeMember(QString /*projectId*/, QString /*memberUid*/)
    {
        co_return Removal::unsupported;
    }
};

// Where invitations are read, newest first, instead of the document store.
class CollaborationInvitationSource {
public:
    virtual ~CollaborationInvitationSource() = default;
    virtual QCoro::Task<std::optional<FirestorePageResult>>
    invitationsNewestFirst(QList<QueryCondition> conditions,
                           std::optional<orvane::platform::firebase::DocumentSnapshot> startAfter) = 0;
};

// Each may be none: what it stands for is then left out (no caller, no local
// lists, no messages, nobody known), and invitations come from the store.
struct CollaborationDependencies {
    std::shared_ptr<CollaborationSession> session;
    std::shared_ptr<CollaborationProjects> projects;
    std::shared_ptr<CollaborationMessages> messages;
    std::shared_ptr<CollaborationDirectory> directory;
    std::shared_ptr<CollaborationInvitationSource> invitations;
};
