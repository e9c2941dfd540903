// Presence documents of open projects, and the list operations the editor's presence session applies.
#include "services/project/project_editor_presence_helper.h"

#include "orvane/platform/firebase/field_value.h"
#include "remote/firebase/crud_firestore/crud_firestore.h"
#include "infra/app_constant/app_constant.h"
#include "infra/clock/app_clock.h"
#include "infra/logging/log_categories.h"

#include <QDebug>
#include <QHash>

QCoro::Task<bool> ProjectEditorPresenceHelper::upsertPresence(QString displayName, bool isSupport,
                                                              ProjectEditorPresenceMode mode, QString projectId,
                                                              QString uid)
{
    if (projectId.isEmpty() || uid.isEmpty())
        co_return false;
    QVariantMap data;
    data.insert(AppConstant::fieldDisplayName, displayName);
    data.insert(AppConstant::fieldIsSupport, isSupport);
    data.insert(AppConstant::fieldMode, projectEditorPresenceModeName(mode));
    data.insert(AppConstant::fieldHeartbeatAt, orvane::platform::firebase::FieldValue::serverTimestamp());
    auto writing = CRUDFirestore::setSubcollectionDocument(
        data, uid, AppConstant::projectsCollection, projectId, AppConstant::editorPresenceCollection, true);
    const std::optional<QString> written = co_await writing;
    if (!written) {
        qCWarning(lcProject).noquote() << QStringLiteral("ProjectEditorPresenceHelper.upsertPresence: the write for %1 in %2 failed")
                                 .arg(uid, projectId);
        co_return false;
    }
    co_return true;
}

QCoro::Task<void> ProjectEditorPresenceHelper::leavePresence(QString projectId, QString uid)
{
    if (projectId.isEmpty() || uid.isEmpty())
        co_return;
    auto deleting = CRUDFirestore::deleteSubcollectionDocument(uid, projectId);
    const bool deleted = co_await deleting;
    if (!deleted)
        qCWarning(lcProject).noquote() << QStringLiteral("ProjectEditorPresenceHelper.leavePresence: the delete for %1 in %2 failed")
                                 .arg(uid, projectId);
}

ProjectEditorPresenceHelper::Subscription
ProjectEditorPresenceHelper::streamPresence(const QString& projectId, std::function<void(const Members&)> onData,
                                            std::function<void(const QString& error)> onError, QObject* context)
{
    auto onDocuments = [onData = std::move(onData)](const QList<QVariantMap>& documents) {
        Members members;
        members.reserve(documents.size());
        for (const QVariantMap& document : documents)
            members << ProjectEditorPresenceModel::fromMap(document);
        onData(members);
    };
    auto onStoreError = [onError = std::move(onError)](const CRUDFirestore::StoreError& error) {
        if (onError)
            onError(error.toString());
    };
    return CRUDFirestore::streamSubcollectionDocuments(projectId, std::move(onDocuments),
                                                       std::move(onStoreError), context);
}

ProjectEditorPresenceHelper::Members ProjectEditorPresenceHelper::coalescePendingHeartbeats(const Members& incoming,
                                                                                            const Members& previous)
{
    if (previous.isEmpty())
        return incoming;
    QHash<QString, ProjectEditorPresenceModel> previousByUid;
    for (const ProjectEditorPresenceModel& entry : previous)
        if (!entry.uid.isEmpty())
            previousByUid.insert(entry.uid, entry);
    Members out;
    out.reserve(incoming.size());
    for (const ProjectEditorPresenceModel& entry : incoming) {
        const auto found = previousByUid.constFind(entry.uid);
        out << (found == previousByUid.cend() ? entry : found->mergeIncomingSnapshot(entry));
    }
    return out;
}

ProjectEditorPresenceHelper::Members
ProjectEditorPresenceHelper::withLocalMember(const std::optional<ProjectEditorPresenceModel>& local,
                                             const Members& members)
{
    if (!local || local->uid.isEmpty())
        return members;
    for (const ProjectEditorPresenceModel& entry : members)
        if (entry.uid == local->uid)
            return members;
    Members out = members;
    out << *local;
    return out;
}

ProjectEditorPresenceHelper::Members ProjectEditorPresenceHelper::activeMembers(const Members& members,
                                                                                const QDateTime& now)
{
    Members out;
    for (const ProjectEditorPresenceModel& entry : members)
        if (!entry.uid.isEmpty() && !entry.isExpired(now))
            out << entry;
    return out;
}

ProjectEditorPresenceHelper::Members ProjectEditorPresenceHelper::activeMembers(const Members& members)
{
    return activeMembers(members, AppClock::instance().nowUtc());
}

QString ProjectEditorPresenceHelper::personLabel(const ProjectEditorPresenceModel& entry)
{
    const QString name = entry.displayName.trimmed();
    return name.isEmpty() ? QStringLiteral("Collaborator") : name;
}
