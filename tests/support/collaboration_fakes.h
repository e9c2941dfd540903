#pragma once
// The collaboration controller's neighbours for tests: the caller and the
// open project as the test sets them, invitation ids counted up ("inv-1", …),
// and what it tells the local lists, the workspace, the other users and the
// analytics, as the test reads it back.

#include "controller/project_collaboration_controller/project_collaboration_neighbours.h"

#include <QStringList>

class FakeCollaboration : public CollaborationSession, public CollaborationProjects, public CollaborationMessages {
public:
    CollaborationCaller caller() override { return who; }
    std::optional<ProjectModel> selectedProject() override { return selected; }
    QString newInvitationId() override { return QStringLiteral("inv-%1").arg(++nextId); }

    void upsertProjectLocally(const ProjectModel& project) override { upserts << project; }
    void reloadDashboard() override { ++dashboardReloads; }
    QCoro::Task<void> openJoinedWorkspace(QString uid, ProjectModel project) override
    {
        workspaces << uid + " " + project.uid;
        co_return;
    }

    QCoro::Task<void> sendNotification(QString recipientUid, QString text) override
    {
        notifications << recipientUid + ": " + text;
        co_return;
    }
    void inviteSent(QString role) override { events << "sent " + role; }
    void inviteJoined(QString role) override { events << "joined " + role; }

    CollaborationCaller who;
    std::optional<ProjectModel> selected;
    int nextId = 0;
    QList<ProjectModel> upserts;
    int dashboardReloads = 0;
    QStringList workspaces;
    QStringList notifications;
    QStringList events;
};

// Every neighbour from `fake` but the directory and the invitation source.
inline CollaborationDependencies fakeCollaborationDependencies(const std::shared_ptr<FakeCollaboration>& fake)
{
    return {fake, fake, fake, nullptr, nullptr};
}
