#pragma once
// The backend's side of collaboration: other users' public fields through the
// sharing endpoints, and the notifications to them with the invitations'
// analytics. The application hands these to the controller
// (controller/app_wiring); a test against the backend may too.

#include "controller/project_collaboration_controller/project_collaboration_neighbours.h"

class BackendCollaborationDirectory final : public CollaborationDirectory {
public:
    // A refused or failed call reads as no answer; the services layer has logged it.
    QCoro::Task<std::optional<QList<QVariantMap>>> lookupUsers(QString email, QString projectId) override;
    QCoro::Task<std::optional<QList<QVariantMap>>> memberProfiles(QString projectId) override;
    // A backend of an older release answers "not-found" or "unimplemented".
    QCoro::Task<Removal> removeMember(QString projectId, QString memberUid) override;
};

class BackendCollaborationMessages final : public CollaborationMessages {
public:
    QCoro::Task<void> sendNotification(QString recipientUid, QString text) override;
    void inviteSent(QString role) override;
    void inviteJoined(QString role) override;
};
