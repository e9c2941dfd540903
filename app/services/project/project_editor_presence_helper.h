#pragma once
// Presence documents of open projects, and the list operations the editor's
// presence session applies to what it streams. The store operations go through
// CRUDFirestore; they are virtual so the session can run against a recording
// fake.

#include "model/project/project_editor_presence_model.h"

#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

#include <QCoro/QCoroTask>

namespace orvane::platform::firebase {
class ListenerRegistration;
}

class ProjectEditorPresenceHelper {
public:
    using Subscription = std::unique_ptr<orvane::platform::firebase::ListenerRegistration>;
    using Members = QList<ProjectEditorPresenceModel>;

    ProjectEditorPresenceHelper() = default;
    virtual ~ProjectEditorPresenceHelper() = default;

    // Merge-writes the person's presence with a server timestamp; false (and
    // nothing written) without a project id or uid, or when the write failed.
    virtual QCoro::Task<bool> upsertPresence(QString displayName, bool isSupport, ProjectEditorPresenceMode mode,
                                             QString projectId, QString uid);
    // Deletes the person's presence; failures are printed, not raised.
    virtual QCoro::Task<void> leavePresence(QString projectId, QString uid);
    // Every presence document of the project, as one list per snapshot.
    virtual Subscription streamPresence(const QString& projectId, std::function<void(const Members&)> onData,
                                        std::function<void(const QString& error)> onError, QObject* context = nullptr);

    // The incoming list, each entry whose server timestamp is still pending
    // keeping the heartbeat of the previous entry with its uid.
    static Members coalescePendingHeartbeats(const Members& incoming, const Members& previous);
    // Appends the local entry unless it has no uid or its uid is listed.
    static Members withLocalMember(const std::optional<ProjectEditorPresenceModel>& local, const Members& members);
    // Entries with a uid whose heartbeat is at most 120 s old, in order.
    static Members activeMembers(const Members& members, const QDateTime& now);
    static Members activeMembers(const Members& members);
    static QString personLabel(const ProjectEditorPresenceModel& entry);
};
