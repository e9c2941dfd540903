#pragma once
// Who has a project open. The session announces the signed-in user in the open
// project's presence collection, keeps it fresh with a 30 s heartbeat on the
// application clock, and deletes it when the session stops. One live stream per
// needed project (the session's and the support desk's watch set) feeds the
// member lists that the eye badge shows.
//
// Every start and stop bumps a generation: a start overtaken while its first
// write ran (the user left or switched projects) does not start a heartbeat.

#include "infra/async/generation.h"
#include "model/project/project_editor_presence_model.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <chrono>
#include <map>
#include <memory>
#include <optional>

#include <QCoro/QCoroTask>

class AppTimer;
class ProjectEditorPresenceHelper;
struct ProjectModel;
namespace orvane::platform::firebase {
class ListenerRegistration;
}

class ControllerProjectEditorPresence : public QObject {
    Q_OBJECT
public:
    using Members = QList<ProjectEditorPresenceModel>;
    static constexpr std::chrono::seconds heartbeatInterval{30};
    static inline const QString supportWatchKey = QStringLiteral("support");

    // `store` (kept by the caller) defaults to a presence store of the controller's own.
    explicit ControllerProjectEditorPresence(ProjectEditorPresenceHelper* store = nullptr);
    ~ControllerProjectEditorPresence() override;

    QCoro::Task<void> startSession(QString displayName, bool canEdit, bool openedAsSupport,
                                   std::optional<QString> userId, ProjectModel project);
    QCoro::Task<void> stopSession();
    QCoro::Task<void> syncEditingMode(bool canEdit);

    QCoro::Task<void> onAppLifecycleResumed();
    void onAppLifecyclePaused();

    // The support desk's watch list.
    void watchProjectIds(const QStringList& projectIds);
    void unwatch();

    // Present members of the project, the local user included for the
    // session's project, in the store's order.
    Members membersFor(const QString& projectId) const;
    int countFor(const QString& projectId) const { return int(membersFor(projectId).size()); }

    const std::optional<QString>& sessionProjectId() const { return m_projectId; }
    bool editing() const { return m_editing; }
    bool heartbeatRunning() const;
    QStringList streamedProjectIds() const;

Q_SIGNALS:
    void changed();

private:
    using Subscription = std::unique_ptr<orvane::platform::firebase::ListenerRegistration>;

    // Shared, so a leave started while the controller goes away keeps it.
    std::shared_ptr<ProjectEditorPresenceHelper> m_ownStore;
    ProjectEditorPresenceHelper* m_store;
    QHash<QString, Members> m_membersByProject;
    std::map<QString, Subscription> m_subscriptions;
    QHash<QString, QSet<QString>> m_watchSets;
    std::optional<QString> m_projectId;
    std::optional<QString> m_userId;
    std::optional<QString> m_displayName;
    bool m_openedAsSupport = false;
    bool m_editing = false;
    std::unique_ptr<AppTimer> m_heartbeat;
    bool m_heartbeatInFlight = false;
    Generation m_generation;

    ProjectEditorPresenceMode mode() const;
    void ensureStream(const QString& projectId);
    void pruneUnusedStreams();
    QSet<QString> neededProjectIds() const;
    void seedJoinedMember(const QString& projectId);
    std::optional<ProjectEditorPresenceModel> localJoinedMember() const;
    void startHeartbeat();
    void stopHeartbeat();
    QCoro::Task<void> sendHeartbeat();
    void clearSession();
};
