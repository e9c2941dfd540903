#pragma once
// The project git controller's neighbours for tests: a cloud file store of
// their own over the registered file store, a git runner of their own, no pending editor saves, a fixed
// signed-in user, and records of imports, pushes and disk notices.

#include "controller/project_git_controller/controller_project_git_neighbours.h"
#include "remote/firebase/crud_firebase_storage/crud_firebase_storage.h"
#include "remote/firebase/crud_firestore/firestore_error_log.h"
#include "services/git/git_workflow_helper.h"

#include <QList>

class FakeProjectGitNeighbours final : public ProjectGitNeighbours {
public:
    bool pendingDiskSaves = false;
    QStringList openFiles;
    std::optional<QString> userId = QStringLiteral("u1");
    QStringList imports; // "<projectId> <folder>"
    QList<bool> pushes;
    int diskNotices = 0;
    FirestoreErrorLog errorLog;
    CRUDFirebaseStorage storage{errorLog};
    GitWorkflowHelper gitRunner;

    CRUDFirebaseStorage& cloudFiles() override { return storage; }
    GitWorkflowHelper& git() override { return gitRunner; }
    bool hasPendingDiskSaves() const override { return pendingDiskSaves; }
    QStringList openFilePaths() const override { return openFiles; }
    std::optional<QString> signedInUserId() const override { return userId; }
    QCoro::Task<void> importLegacyOntoDisk(QString projectId, QString folder) override
    {
        imports << projectId + QLatin1Char(' ') + folder;
        co_return;
    }
    void recordPush(bool success) override { pushes << success; }
    void noticeDiskFull() override { ++diskNotices; }
};
