#pragma once
// Removing a project from the cloud. Stand-in until the project deletion issue
// lands: the project document is deleted (the backend's rules let only the
// owner do it); the endpoint, the cloud files and the Firebase project are
// that issue's.

#include <QString>

#include <QCoro/QCoroTask>

class ProjectDeletionHelper {
public:
    static QCoro::Task<bool> deleteRemoteProject(QString projectId);

    ProjectDeletionHelper() = delete;
};
