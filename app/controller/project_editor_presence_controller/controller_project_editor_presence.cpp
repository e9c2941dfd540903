/*
 * Announces the signed-in user as present in one open project and gathers the member lists of that
 * project and of the watched ones. A session start stops the old session, shows the local user at
 * once, opens the stream, writes the presence and only then starts the heartbeat. Streams are
 * shared by the session and the watch sets: ensureStream opens a missing one, and
 * pruneUnusedStreams closes those neither needs, so it has to run after the session fields or
 * watch sets have changed. Snapshots land in m_membersByProject, which membersFor reads, and
 * changed() tells listeners to read again.
 */
#include "controller/project_editor_presence_controller/controller_project_editor_presence.h"

#include "model/project/project_model.h"
#include "orvane/platform/firebase/document_store.h"
#include "infra/clock/app_clock.h"
#include "infra/crash/guarded_scope.h"
#include "services/project/project_editor_presence_helper.h"
#include "infra/logging/log_categories.h"

#include <QDebug>

namespace {

// The leave of a controller going away: `keep` holds the store the controller
// owned until the delete has run.
QCoro::Task<void> leavePresenceKeepingStore([[maybe_unused]] std::shared_ptr<ProjectEditorPresenceHelper> keep,
                                            ProjectEditorPresenceHelper* store, QString projectId, QString uid)
{
    auto leaving = store->leavePresence(std::move(projectId), std::move(uid));
    co_await leaving;
}

} // namespace

// m_store is set from m_ownStore, which works because the class declares m_ownStore first. With a
// store passed in, m_ownStore stays null and the caller must keep that store alive.
ControllerProjectEditorPresence::ControllerProjectEditorPresence(ProjectEditorPresenceHelper* store)
    : m_ownStore(store ? nullptr : std::make_shared<ProjectEditorPresenceHelper>())
    , m_store(store ? store : m_ownStore.get())
{
}

ControllerProjectEditorPresence::~ControllerProjectEditorPresence()
{
    // Stopping the session cannot be awaited here: the delete runs on in the
    // store, which outlives this controller (a store it owns is kept by the
    // delete).
    m_generation.invalidate();
    // The timer callback captures this, so it is stopped before anything else is taken down.
    stopHeartbeat();
    if (m_projectId && m_userId)
        GuardedScope::start(leavePresenceKeepingStore(m_ownStore, m_store, *m_projectId, *m_userId));
    // The ids were copied into the leave task above, so the fields can be emptied now.
    clearSession();
    m_subscriptions.clear();
}

ProjectEditorPresenceMode ControllerProjectEditorPresence::mode() const
{
    return m_editing ? ProjectEditorPresenceMode::edit : ProjectEditorPresenceMode::view;
}

QCoro::Task<void> ControllerProjectEditorPresence::startSession(QString displayName, bool canEdit,
                                                                bool openedAsSupport, std::optional<QString> userId,
                                                                ProjectModel project)
{
    if (!userId || userId->isEmpty())
        co_return;
    // A repeated start for the same project and user only syncs the mode. A changed display name
    // or support flag takes effect after a stop and a new start.
    if (m_projectId == project.uid && m_userId == userId) {
        auto syncing = syncEditingMode(canEdit);
        co_await syncing;
        co_return;
    }
    auto stopping = stopSession();
    co_await stopping;
    // The generation is taken after stopSession, which invalidates the counter itself. Taken
    // earlier, it would be outdated before the first write.
    const quint64 generation = m_generation.next();
    m_projectId = project.uid;
    m_userId = userId;
    m_displayName = displayName;
    m_openedAsSupport = openedAsSupport;
    m_editing = canEdit;
    // The local user is listed before the write and the stream have answered, so membersFor
    // already holds them when changed() fires.
    seedJoinedMember(project.uid);
    Q_EMIT changed();
    ensureStream(project.uid);
    auto writing = m_store->upsertPresence(displayName, openedAsSupport, mode(), project.uid, *userId);
    co_await writing;
    // A stop during the write has emptied the session fields. Going on would announce a change for
    // a session that is gone.
    if (!m_generation.isCurrent(generation))
        co_return;
    startHeartbeat();
    Q_EMIT changed();
}

QCoro::Task<void> ControllerProjectEditorPresence::stopSession()
{
    m_generation.invalidate();
    stopHeartbeat();
    // The ids are copied because clearSession empties the fields before the delete needs them.
    const std::optional<QString> projectId = m_projectId;
    const std::optional<QString> userId = m_userId;
    clearSession();
    if (projectId && userId) {
        auto leaving = m_store->leavePresence(*projectId, *userId);
        co_await leaving;
    }
    // The ended session no longer counts as a need here, so its stream closes unless a watch set
    // still names the project.
    pruneUnusedStreams();
    Q_EMIT changed();
}

QCoro::Task<void> ControllerProjectEditorPresence::syncEditingMode(bool canEdit)
{
    if (canEdit == m_editing)
        co_return;
    // The mode is stored before the session check and before the write, since mode() derives the
    // written value from it.
    m_editing = canEdit;
    if (!m_projectId || !m_userId || !m_displayName)
        co_return;
    auto writing = m_store->upsertPresence(*m_displayName, m_openedAsSupport, mode(), *m_projectId, *m_userId);
    co_await writing;
}

QCoro::Task<void> ControllerProjectEditorPresence::onAppLifecycleResumed()
{
    if (!m_projectId)
        co_return;
    // The beat goes out first, so others see the user again without waiting a full interval.
    // startHeartbeat checks the session anew, so a stop during the write leaves no timer behind.
    auto sending = sendHeartbeat();
    co_await sending;
    startHeartbeat();
}

void ControllerProjectEditorPresence::onAppLifecyclePaused()
{
    stopHeartbeat();
}

void ControllerProjectEditorPresence::watchProjectIds(const QStringList& projectIds)
{
    QSet<QString> ids;
    for (const QString& id : projectIds) {
        const QString trimmed = id.trimmed();
        if (!trimmed.isEmpty())
            ids.insert(trimmed);
    }
    // Compared as trimmed sets, so order, blanks and duplicates make no difference: " a ", "a" and
    // "" give just {a}. A missing key reads as an empty set, so an empty list with no watch
    // changes nothing.
    if (ids == m_watchSets.value(supportWatchKey))
        return;
    m_watchSets.insert(supportWatchKey, ids);
    for (const QString& id : std::as_const(ids))
        ensureStream(id);
    pruneUnusedStreams();
    Q_EMIT changed();
}

void ControllerProjectEditorPresence::unwatch()
{
    if (!m_watchSets.contains(supportWatchKey))
        return;
    m_watchSets.remove(supportWatchKey);
    pruneUnusedStreams();
    Q_EMIT changed();
}

ControllerProjectEditorPresence::Members ControllerProjectEditorPresence::membersFor(const QString& projectId) const
{
    Members members = ProjectEditorPresenceHelper::activeMembers(m_membersByProject.value(projectId));
    // The local user is merged in for the session's project only; a merely watched project shows
    // what its stream delivered.
    if (m_projectId && *m_projectId == projectId)
        members = ProjectEditorPresenceHelper::withLocalMember(localJoinedMember(), members);
    return members;
}

bool ControllerProjectEditorPresence::heartbeatRunning() const
{
    return m_heartbeat && m_heartbeat->isActive();
}

QStringList ControllerProjectEditorPresence::streamedProjectIds() const
{
    QStringList ids;
    for (const auto& [id, subscription] : m_subscriptions)
        ids << id;
    return ids;
}

void ControllerProjectEditorPresence::ensureStream(const QString& projectId)
{
    if (m_subscriptions.count(projectId))
        return;
    auto onData = [this, projectId](const Members& incoming) {
        m_membersByProject.insert(projectId, ProjectEditorPresenceHelper::coalescePendingHeartbeats(
                                                 incoming, m_membersByProject.value(projectId)));
        // The snapshot has just replaced the list and may not hold the local user's own write yet,
        // so the local entry is put back.
        if (m_projectId && *m_projectId == projectId)
            seedJoinedMember(projectId);
        Q_EMIT changed();
    };
    auto onError = [projectId](const QString& error) {
        qCDebug(lcProject).noquote() << QStringLiteral("ControllerProjectEditorPresence.stream ") + projectId
                                  + QStringLiteral(": ") + error;
    };
    // Keyed before the first snapshot can arrive, so a stream that answers at
    // once finds its slot.
    m_subscriptions[projectId] = nullptr;
    Subscription subscription = m_store->streamPresence(projectId, std::move(onData), std::move(onError), this);
    // The slot is looked up again because a snapshot delivered during streamPresence emits
    // changed(), and a listener may have ended the watch and pruned the slot.
    auto slot = m_subscriptions.find(projectId);
    if (slot != m_subscriptions.end())
        slot->second = std::move(subscription);
}

QSet<QString> ControllerProjectEditorPresence::neededProjectIds() const
{
    QSet<QString> needed;
    for (const QSet<QString>& ids : m_watchSets)
        needed.unite(ids);
    if (m_projectId)
        needed.insert(*m_projectId);
    return needed;
}

void ControllerProjectEditorPresence::pruneUnusedStreams()
{
    const QSet<QString> needed = neededProjectIds();
    for (auto it = m_subscriptions.begin(); it != m_subscriptions.end();) {
        if (needed.contains(it->first)) {
            ++it;
            continue;
        }
        if (it->second)
            it->second->remove();
        // The cached members go with the stream; otherwise membersFor would keep answering from a
        // list that nothing updates.
        m_membersByProject.remove(it->first);
        it = m_subscriptions.erase(it);
    }
}

std::optional<ProjectEditorPresenceModel> ControllerProjectEditorPresence::localJoinedMember() const
{
    if (!m_userId || m_userId->isEmpty() || !m_displayName)
        return std::nullopt;
    ProjectEditorPresenceModel local;
    local.uid = *m_userId;
    local.displayName = *m_displayName;
    local.isSupport = m_openedAsSupport;
    local.mode = mode();
    local.heartbeatAt = AppClock::instance().nowUtc().toLocalTime();
    return local;
}

void ControllerProjectEditorPresence::seedJoinedMember(const QString& projectId)
{
    const std::optional<ProjectEditorPresenceModel> local = localJoinedMember();
    if (!local)
        return;
    // The old entry with the same uid is dropped and the local one goes last: a, me, b becomes a,
    // b, me.
    Members seeded;
    for (const ProjectEditorPresenceModel& entry : m_membersByProject.value(projectId))
        if (entry.uid != local->uid)
            seeded << entry;
    seeded << *local;
    m_membersByProject.insert(projectId, seeded);
}

void ControllerProjectEditorPresence::startHeartbeat()
{
    stopHeartbeat();
    if (!m_projectId || !m_userId)
        return;
    m_heartbeat = AppClock::instance().createTimer();
    m_heartbeat->start(heartbeatInterval, true, [this] { GuardedScope::start(sendHeartbeat()); });
}

void ControllerProjectEditorPresence::stopHeartbeat()
{
    if (m_heartbeat)
        m_heartbeat->stop();
    m_heartbeat.reset();
}

QCoro::Task<void> ControllerProjectEditorPresence::sendHeartbeat()
{
    // A beat that falls due while a write runs is skipped, not queued. With a write of 40 s, the
    // beat at 30 s is dropped and the one at 60 s is sent.
    if (m_heartbeatInFlight || !m_projectId || !m_userId || !m_displayName)
        co_return;
    m_heartbeatInFlight = true;
    try {
        auto writing = m_store->upsertPresence(*m_displayName, m_openedAsSupport, mode(), *m_projectId, *m_userId);
        co_await writing;
    } catch (...) {
        // Left set after a failed write, the flag would block the later beats.
        m_heartbeatInFlight = false;
        throw;
    }
    m_heartbeatInFlight = false;
}

// Only the session's identity and mode are emptied. Heartbeat, streams and watch sets are handled
// by the callers.
void ControllerProjectEditorPresence::clearSession()
{
    m_projectId.reset();
    m_userId.reset();
    m_displayName.reset();
    m_openedAsSupport = false;
    m_editing = false;
}
