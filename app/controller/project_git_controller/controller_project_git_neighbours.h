#pragma once
// What the project git controller needs beyond the editor session's file
// operations (ProjectGitVersionsEditor): the program's git runner, the cloud
// file store the branches' bundles move through, the session's pending saves
// and open files, the signed-in user, the older cloud format's import, the
// push analytics and the disk notice. The application's implementation reads the provider container
// (app_wiring/controller_project_git_app_neighbours.h).

#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

class CRUDFirebaseStorage;
class GitWorkflowHelper;

class ProjectGitNeighbours {
public:
    virtual ~ProjectGitNeighbours() = default;

    // Lives as long as the controller.
    virtual CRUDFirebaseStorage& cloudFiles() = 0;
    // The program's git runner; lives as long as the controller.
    virtual GitWorkflowHelper& git() = 0;

    virtual bool hasPendingDiskSaves() const = 0;
    virtual QStringList openFilePaths() const = 0;
    virtual std::optional<QString> signedInUserId() const = 0;
    // Writes a project kept in the older cloud format into `folder`.
    virtual QCoro::Task<void> importLegacyOntoDisk(QString projectId, QString folder) = 0;
    virtual void recordPush(bool success) = 0;
    // The cloud remote reported a full disk.
    virtual void noticeDiskFull() = 0;
};
