// Removing a project's traces.
#include "services/project/project_deletion_helper.h"

#include "infra/app_constant/app_constant.h"
#include "infra/async/shared_future.h"
#include "infra/error/error_text.h"
#include "infra/file_system/safe_join.h"
#include "infra/file_system/user_home.h"
#include "infra/locale/get_storage_helper.h"
#include "infra/logging/log_categories.h"
#include "model/project/project_model.h"
#include "services/project/project_collaborator_workspace_helper.h"
#include "services/project/project_export_helper.h"
#include "services/project/project_last_opened_helper.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <exception>

namespace {

// The stored texts exactly as the stores write them, class and member names included.
const char* const cacheKeyPrefixes[] = {
    "ai_project_skill_settings_",
    "project_cloud_sync_",
    "project_unclean_editor_session_",
    "ControllerAiAssistant._storageSelectedChatPrefix",
    "ControllerAiAssistant._storageOpenChatTabsPrefix",
    "ControllerAiAssistant._storageAllTabsClosedPrefix",
    "ControllerAiAssistant._storageFirstEntryDefaultChatPrefix",
    "ai_prompt_queues_v1_",
    "ai_agent_worktrees_v1_",
    "ControllerIdeSession._storageOpenEditorFilesPrefix",
};

void logDeletionWarning(const QString& line)
{
    qCWarning(lcProject).noquote() << line;
}

// Keyed by the trimmed project id, without the uid. The function-local static is shared by all
// helper instances, so two helpers see the same running deletions. It has no lock: callers must
// stay on one thread.
QHash<QString, SharedFuture<bool>>& remoteDeleteInFlight()
{
    static QHash<QString, SharedFuture<bool>> running;
    return running;
}

// An empty onProgress is allowed. The endpoint path reports 0.1, 0.8, 1.0 and a full client
// removal 0.1, 0.4, 0.8, 1.0; a deletion that fails stops short of 1.0.
void report(const ProjectDeletionHelper::RemoteOptions& options, double fraction, const QString& detail)
{
    if (options.onProgress)
        options.onProgress(fraction, detail);
}

// QVariantMap iterates in key order, so a reply with ok=false and error=denied prints as
// {error:denied, ok:false}.
QString replyText(const QVariantMap& reply)
{
    QStringList parts;
    for (auto it = reply.cbegin(); it != reply.cend(); ++it)
        parts << it.key() + QLatin1Char(':') + it.value().toString();
    return QLatin1Char('{') + parts.join(QStringLiteral(", ")) + QLatin1Char('}');
}

// Runs the action; a failure is printed and told, and ends nothing else.
QCoro::Task<void> runBeforeDeleteDocument(const ProjectDeletionHelper::RemoteOptions& options)
{
    if (!options.beforeDeleteDocument)
        co_return;
    try {
        // Both the call that makes the task and the wait for it can throw, so both sit inside the
        // try.
        auto action = options.beforeDeleteDocument();
        co_await action;
    } catch (...) {
        const QString error = ErrorText::of(std::current_exception());
        logDeletionWarning(QStringLiteral("ProjectDeletionHelper: beforeDeleteDocument failed \u2014 ") + error);
        if (options.onActionFailed)
            options.onActionFailed(error);
    }
}

} // namespace

// Ownership of cloud and traces is shared, while storage is borrowed and must outlive the helper.
// Traces may be null; the remote methods use cloud without a check. The coroutines work through
// this object, so it has to live until a started deletion ends.
ProjectDeletionHelper::ProjectDeletionHelper(std::shared_ptr<ProjectDeletionCloud> cloud,
                                             std::shared_ptr<ProjectDeletionLocalTraces> traces, GetStorageHelper& storage)
    : m_cloud(std::move(cloud)), m_traces(std::move(traces)), m_storage(storage)
{
}

// The keys are built, not looked up, so a returned key need not exist in the store. Both "p1" and
// " p1 " give project_cloud_sync_p1 as the second one.
QStringList ProjectDeletionHelper::localCacheKeysForProject(const QString& projectId)
{
    const QString id = projectId.trimmed();
    if (id.isEmpty())
        return {};
    QStringList keys;
    for (const char* prefix : cacheKeyPrefixes)
        keys << QLatin1String(prefix) + id;
    return keys;
}

// The open-files prefix also stands in cacheKeyPrefixes, so clearing removes that entry in its
// plain and its per-account form.
QStringList ProjectDeletionHelper::perAccountKeyPrefixes()
{
    // The open-files entry is kept per account here ("<prefix><id>_<uid>").
    return {QLatin1String(ProjectCollaboratorWorkspaceHelper::storagePrefix),
            QLatin1String(ProjectLastOpenedHelper::prefix),
            QStringLiteral("ControllerIdeSession._storageOpenEditorFilesPrefix")};
}

bool ProjectDeletionHelper::isRemoteDeletionRunning(const QString& projectId)
{
    return remoteDeleteInFlight().contains(projectId);
}

// The id is trimmed once and that form is used for the registry and the cloud calls. A blank id or
// an empty uid answers false before anything is registered. A caller that joins a running deletion
// gets its outcome, but its own options are not used, so its callbacks stay silent.
QCoro::Task<bool> ProjectDeletionHelper::deleteRemoteProject(QString uid, QString projectId, RemoteOptions options)
{
    const QString id = projectId.trimmed();
    if (id.isEmpty() || uid.isEmpty())
        co_return false;
    auto& running = remoteDeleteInFlight();
    if (running.contains(id)) {
        logDeletionWarning(QStringLiteral("ProjectDeletionHelper: deleteProjectRemote already in flight for ") + id +
                           QStringLiteral(" \u2014 skipping duplicate"));
        // A copy of the future, because the entry leaves the hash while this caller is suspended.
        SharedFuture<bool> pending = running.value(id);
        auto waiting = pending.wait();
        const std::optional<bool> outcome = co_await waiting;
        co_return outcome.value_or(false);
    }
    SharedFuture<bool> outcome;
    // No suspension lies between the lookup above and this insert, so another request on the same
    // thread cannot slip in.
    running.insert(id, outcome);
    bool gone = false;
    // An exception that escaped here would leave the entry registered and the waiters without an
    // outcome, so it becomes false and the lines after the block still run.
    try {
        auto job = runRemoteDeletion(uid, id, options);
        gone = co_await job;
    } catch (...) {
        logDeletionWarning(QStringLiteral("ProjectDeletionHelper: ") + ErrorText::of(std::current_exception()));
        gone = false;
    }
    // The entry goes before the outcome is settled: a waiter that resumes and asks again for this
    // id must not find the finished deletion.
    remoteDeleteInFlight().remove(id);
    outcome.settle(gone);
    co_return gone;
}

// A throw and a reply without a true "ok" are treated alike: both leave endpointDone false and
// lead to the client's removal. The flag carries the result out of the try because C++ does not
// allow co_await inside a catch handler.
QCoro::Task<bool> ProjectDeletionHelper::runRemoteDeletion(QString uid, QString projectId, RemoteOptions options)
{
    report(options, 0.1, QStringLiteral("Removing project from cloud\u2026"));
    bool endpointDone = false;
    try {
        auto calling = m_cloud->deleteProjectRemote(projectId);
        const QVariantMap reply = co_await calling;
        endpointDone = reply.value(QStringLiteral("ok")).toBool();
        if (!endpointDone)
            logDeletionWarning(QStringLiteral("ProjectDeletionHelper: deleteProjectRemote CF returned ") + replyText(reply));
    } catch (...) {
        logDeletionWarning(QStringLiteral("ProjectDeletionHelper: deleteProjectRemote CF error \u2014 ") +
                           ErrorText::of(std::current_exception()));
    }
    if (endpointDone) {
        report(options, 0.8, QStringLiteral("Removing project from cloud\u2026"));
        // The cloud data is already gone here, so a failing action is reported but cannot change
        // the answer.
        auto action = runBeforeDeleteDocument(options);
        co_await action;
        report(options, 1.0, QStringLiteral("Removed from cloud"));
        co_return true;
    }
    logDeletionWarning(QStringLiteral("ProjectDeletionHelper: falling back to client-side remote delete"));
    auto fallback = deleteRemoteWithClient(uid, projectId, options);
    const bool gone = co_await fallback;
    if (gone)
        report(options, 1.0, QStringLiteral("Removed from cloud"));
    co_return gone;
}

// The document goes last because it proves the ownership. If the artifacts fail, it is still there
// and a later attempt can check the owner again; had it gone first, that attempt would end at the
// exists test and leave the artifacts behind.
QCoro::Task<bool> ProjectDeletionHelper::deleteRemoteWithClient(QString uid, QString projectId, RemoteOptions options)
{
    // The invitations and listings of an id go only for the owner the project
    // document names; a missing document leaves them (nobody can be shown to
    // own them) and counts as gone.
    auto reading = m_cloud->readProject(projectId);
    const FirestoreDocumentRead read = co_await reading;
    // A failed read is kept apart from a missing document: it tells nothing about the project, so
    // it answers false.
    if (read.failed()) {
        logDeletionWarning(QStringLiteral("ProjectDeletionHelper: cannot read project ") + projectId);
        co_return false;
    }
    if (!read.exists())
        co_return true;
    if (!ProjectModel::fromMap(read.document).isOwner(uid)) {
        logDeletionWarning(QStringLiteral("ProjectDeletionHelper: only the owner deletes project ") + projectId);
        co_return false;
    }
    report(options, 0.4, QStringLiteral("Removing invitations and files\u2026"));
    auto artifacts = cleanupProjectArtifacts(projectId);
    if (!co_await artifacts)
        co_return false;
    report(options, 0.8, QStringLiteral("Removing project from cloud\u2026"));
    auto action = runBeforeDeleteDocument(options);
    co_await action;
    auto removing = deleteProjectDocument(projectId);
    co_return co_await removing;
}

// Stops at the first failed query, so false can mean that the invitations are gone and the
// listings remain. Ownership is not checked here; deleteRemoteWithClient does that before it
// calls.
QCoro::Task<bool> ProjectDeletionHelper::cleanupProjectArtifacts(QString projectId)
{
    const QString field = QStringLiteral("projectId");
    auto invitations = m_cloud->deleteDocumentsWhere(QStringLiteral("Notifications"), field, projectId);
    if (!co_await invitations) {
        logDeletionWarning(QStringLiteral("ProjectDeletionHelper._deleteNotifications: the invitations could not be removed"));
        co_return false;
    }
    auto listings = m_cloud->deleteDocumentsWhere(AppConstant::marketplaceCollection, field, projectId);
    if (!co_await listings) {
        logDeletionWarning(QStringLiteral("ProjectDeletionHelper._deleteMarketplaceListings: the listings could not be removed"));
        co_return false;
    }
    // deleteStoragePrefix returns no result, so files left behind do not turn the answer into
    // false.
    for (const QString& prefix : AppConstant::projectStoragePrefixes(projectId)) {
        auto files = m_cloud->deleteStoragePrefix(prefix);
        co_await files;
    }
    co_return true;
}

QCoro::Task<bool> ProjectDeletionHelper::deleteProjectDocument(QString projectId)
{
    auto removing = m_cloud->deleteProjectDocument(projectId);
    co_return co_await removing;
}

// Works in three stages: stored entries, worktrees, transcripts. A throw in the first try skips
// the rest of that block, but the later stages still get their turn.
void ProjectDeletionHelper::clearLocalProjectCache(const QString& projectId)
{
    const QString id = projectId.trimmed();
    if (id.isEmpty())
        return;
    try {
        if (m_traces)
            m_traces->forgetOpenEditorFiles(id);
        if (m_storage.isReady()) {
            KeyValueContainer& keys = m_storage.getStorage();
            // These keys are known by their full names; a null read is taken as absent.
            for (const QString& key : localCacheKeysForProject(id))
                if (!keys.read(key).isNull())
                    keys.remove(key);
            QStringList prefixes;
            // The underscore closes the id: for p1 the prefix ends in p1_, which matches p1_u7 but
            // not p12_u7.
            for (const QString& prefix : perAccountKeyPrefixes())
                prefixes << prefix + id + QLatin1Char('_');
            for (const QString& key : keys.keys())
                for (const QString& prefix : std::as_const(prefixes))
                    if (key.startsWith(prefix)) {
                        keys.remove(key);
                        break;
                    }
        }
    } catch (...) {
        logDeletionWarning(QStringLiteral("ProjectDeletionHelper._clearLocalProjectCache: ") +
                           ErrorText::of(std::current_exception()));
    }
    deleteLocalAgentWorktrees(id);
    try {
        if (m_traces)
            m_traces->removeTranscripts(id);
    } catch (...) {
        logDeletionWarning(QStringLiteral("ProjectDeletionHelper._clearLocalProjectCache: ") +
                           ErrorText::of(std::current_exception()));
    }
}

void ProjectDeletionHelper::deleteLocalAgentWorktrees(const QString& projectId)
{
    // An override, when set, wins over HOME. A relative home is refused below because it would
    // resolve against the working directory.
    const QString home = UserHome::applicationHomeOverride().value_or(qEnvironmentVariable("HOME"));
    // Without a home there is nothing to look in; an id that is no plain
    // segment never becomes part of a path.
    if (home.trimmed().isEmpty() || !QDir::isAbsolutePath(home) || !SafeJoin::isSafeSegment(projectId))
        return;
    // With home /home/u/ and id p1 the folder is /home/u/.orvane/worktrees/p1; cleanPath drops the
    // trailing slash.
    const QString root = QDir::cleanPath(home) + QStringLiteral("/.orvane/worktrees");
    const QString folder = root + QLatin1Char('/') + projectId;
    if (!QFileInfo::exists(folder) || !ProjectExportHelper::liesStrictlyInside(root, folder))
        return;
    // For a symbolic link just the link goes: QFile::remove unlinks it, while removeRecursively
    // would empty the folder it points to.
    const bool removed = QFileInfo(folder).isSymLink() ? QFile::remove(folder) : QDir(folder).removeRecursively();
    if (!removed)
        logDeletionWarning(QStringLiteral("ProjectDeletionHelper._deleteLocalAgentWorktrees: could not remove ") + folder);
}
