#pragma once
// Removing a project's traces: its data in the cloud (the backend endpoint,
// or, when that fails, the client's own removal) and what this computer keeps
// of it (stored keys, the agent worktrees folder, transcripts, the open-files
// entry). The project folder itself is ProjectExportHelper's.
//
// One cloud deletion per project id at a time, process-wide: a second request
// while one runs starts nothing and waits for the running one's outcome.
// The client's removal touches the project's invitations and listings only
// after the project document was read and names the caller as its owner.

#include "remote/firebase/crud_firestore/firestore_types.h"

#include <QCoro/QCoroTask>

#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <functional>
#include <memory>

// The cloud as a deletion reaches it.
class GetStorageHelper;

class ProjectDeletionCloud {
public:
    virtual ~ProjectDeletionCloud() = default;
    virtual QCoro::Task<FirestoreDocumentRead> readProject(QString projectId) = 0;
    // The backend endpoint's reply; throws when the call fails.
    virtual QCoro::Task<QVariantMap> deleteProjectRemote(QString projectId) = 0;
    // Every document of `collection` whose `field` equals `value`; false on failure.
    virtual QCoro::Task<bool> deleteDocumentsWhere(QString collection, QString field, QString value) = 0;
    // Every file below `prefix`; failures are printed by the store.
    virtual QCoro::Task<void> deleteStoragePrefix(QString prefix) = 0;
    // The project document with its sub-collections.
    virtual QCoro::Task<bool> deleteProjectDocument(QString projectId) = 0;
};

// What higher layers keep of a project in memory or in their own stores.
class ProjectDeletionLocalTraces {
public:
    virtual ~ProjectDeletionLocalTraces() = default;
    virtual void forgetOpenEditorFiles(const QString& projectId) = 0;
    virtual void removeTranscripts(const QString& projectId) = 0;
};

using ProjectDeletionProgress = std::function<void(double fraction, const QString& detail)>;

class ProjectDeletionHelper {
public:
    // The project's stored keys are cleared from `storage`, the program's local store.
    ProjectDeletionHelper(std::shared_ptr<ProjectDeletionCloud> cloud, std::shared_ptr<ProjectDeletionLocalTraces> traces,
                          GetStorageHelper& storage);

    // The ten stored keys of the project, in order: the id appended to each
    // prefix; none for a blank id.
    static QStringList localCacheKeysForProject(const QString& projectId);
    // Stored keys of every account that begin with one of these followed by
    // the id and "_".
    static QStringList perAccountKeyPrefixes();

    // Removes the project from the cloud for `uid` and answers whether it is
    // gone. The endpoint first; when it does not answer ok, the client removes
    // the invitations, listings and files, then the document, and only for the
    // owner. `beforeDeleteDocument` runs once the data is gone (endpoint) or
    // just before the document goes (client); when it throws, `onActionFailed`
    // hears of it and the deletion goes on.
    struct RemoteOptions {
        std::function<QCoro::Task<void>()> beforeDeleteDocument;
        std::function<void(const QString& error)> onActionFailed;
        ProjectDeletionProgress onProgress;
    };
    QCoro::Task<bool> deleteRemoteProject(QString uid, QString projectId, RemoteOptions options = {});
    // The invitations, listings and cloud files of the project; false when a
    // query removal failed.
    QCoro::Task<bool> cleanupProjectArtifacts(QString projectId);
    QCoro::Task<bool> deleteProjectDocument(QString projectId);

    // Everything this computer keeps of the project but its folder; failures
    // are printed and end only their step.
    void clearLocalProjectCache(const QString& projectId);

    static bool isRemoteDeletionRunning(const QString& projectId);

private:
    QCoro::Task<bool> runRemoteDeletion(QString uid, QString projectId, RemoteOptions options);
    QCoro::Task<bool> deleteRemoteWithClient(QString uid, QString projectId, RemoteOptions options);
    void deleteLocalAgentWorktrees(const QString& projectId);

    std::shared_ptr<ProjectDeletionCloud> m_cloud;
    std::shared_ptr<ProjectDeletionLocalTraces> m_traces;
    GetStorageHelper& m_storage;
};
