/*
 * Keeps two sets of live queries for one user, the desk's ticket list and the unread badge, and
 * turns their answers into state that screens read back after changed(). Each set has its own run
 * number: starting or stopping a set moves the number on, and data arriving under an older number
 * is dropped. The first watch of either kind installs the pause and resume hooks, which act on the
 * desk's query alone. Changing the access mode ends the desk's query and forgets its user, so
 * watchTickets must be called again afterwards.
 */
#include "controller/support_controller/controller_support.h"

#include <QDebug>
#include <QPointer>

#include <algorithm>

namespace {

// Decides only whether the badge opens its staff query; the desk's list follows the access mode
// instead.
bool isSupportStaff(UserRole role)
{
    return role == UserRole::dev || role == UserRole::admin || role == UserRole::superAdmin;
}

} // namespace

ControllerSupport::ControllerSupport(SupportNeighbours neighbours)
    : m_neighbours(std::move(neighbours))
{
}

ControllerSupport::~ControllerSupport() = default;

// Both watch methods call this, and the flag keeps the hooks from being added twice. The session
// holds them for the application's life, so they reach the controller through a QPointer and do
// nothing once it is gone.
void ControllerSupport::installLifecycleHooks()
{
    if (m_hooksInstalled)
        return;
    m_hooksInstalled = true;
    QPointer<ControllerSupport> self(this);
    m_neighbours.session->addPauseHook([self] {
        if (!self || self->m_paused)
            return;
        self->m_paused = true;
        // The run ends before the subscription is dropped, so an answer already on its way is
        // ignored. The user id stays, because resume needs it to start the query again.
        self->m_deskRun.invalidate();
        self->m_ticketStream.reset();
    });
    m_neighbours.session->addResumeHook([self] {
        if (!self || !self->m_paused)
            return;
        self->m_paused = false;
        // An empty id means that no desk was being watched, or that it was cancelled during the
        // pause, so nothing is started.
        if (!self->m_deskUid.isEmpty())
            self->startTicketStream();
    });
}

void ControllerSupport::setAccessMode(SupportAccessMode mode)
{
    if (mode == m_accessMode)
        return;
    m_accessMode = mode;
    m_selectedTicketId.reset();
    m_selectedProjectId.reset();
    m_tickets.clear();
    m_ticketsLoaded = false;
    // This also clears the watched user id; otherwise watchTickets with the same user could take
    // the old query for a running one.
    cancelStreams();
    Q_EMIT changed();
}

void ControllerSupport::watchTickets(const QString& uid)
{
    if (uid.isEmpty()) {
        cancelStreams();
        return;
    }
    // The same user needs no second query while one is open. During a pause there is none, but
    // resume will start it for the stored id.
    if (uid == m_deskUid && (m_ticketStream || m_paused))
        return;
    // The id is stored before the query starts, since the client condition reads it. During a
    // pause storing it is all that happens, and resume does the rest.
    m_deskUid = uid;
    installLifecycleHooks();
    if (!m_paused)
        startTicketStream();
}

// Expects m_deskUid to be set. In client mode the query is limited to that owner; in staff mode
// the condition list stays empty and every ticket is delivered.
void ControllerSupport::startTicketStream()
{
    const quint64 run = m_deskRun.next();
    QList<QueryCondition> conditions;
    if (m_accessMode == SupportAccessMode::client)
        conditions.append(QueryCondition{QStringLiteral("ownerUid"), m_deskUid});
    QPointer<ControllerSupport> self(this);
    m_ticketStream = m_neighbours.documents->stream(
        ticketsCollection, conditions, std::nullopt,
        [self, run](const QList<QVariantMap>& documents) {
            if (!self || !self->m_deskRun.isCurrent(run))
                return;
            QList<SupportTicketModel> tickets;
            for (const QVariantMap& document : documents)
                tickets.append(SupportTicketModel::fromMap(document));
            // Newest change first; the stable sort leaves tickets with equal times in the order
            // the store gave them, so they don't swap places between updates.
            std::stable_sort(tickets.begin(), tickets.end(), [](const SupportTicketModel& a, const SupportTicketModel& b) {
                return a.updatedAt > b.updatedAt;
            });
            self->m_tickets = std::move(tickets);
            self->m_ticketsLoaded = true;
            Q_EMIT self->changed();
        },
        [self, run](const QString& error) {
            if (!self || !self->m_deskRun.isCurrent(run))
                return;
            qWarning().noquote() << QStringLiteral("ControllerSupport.watchTickets: ") + error;
            // A failure also counts as loaded, so that a screen doesn't wait for ever; the tickets
            // received earlier stay.
            self->m_ticketsLoaded = true;
            Q_EMIT self->changed();
        });
}

void ControllerSupport::cancelStreams()
{
    m_deskRun.invalidate();
    m_ticketStream.reset();
    m_deskUid.clear();
}

QList<SupportTicketModel> ControllerSupport::visibleTickets() const
{
    if (!m_selectedProjectId)
        return m_tickets;
    QList<SupportTicketModel> shown;
    for (const SupportTicketModel& ticket : m_tickets)
        if (ticket.projectId == m_selectedProjectId)
            shown.append(ticket);
    return shown;
}

void ControllerSupport::selectProject(const std::optional<QString>& projectId)
{
    // The id is trimmed, and a blank one means no filter: " p1 " selects "p1", while "  " shows
    // all tickets.
    const std::optional<QString> chosen = projectId && !projectId->trimmed().isEmpty()
                                              ? std::optional<QString>(projectId->trimmed())
                                              : std::nullopt;
    if (chosen == m_selectedProjectId)
        return;
    m_selectedProjectId = chosen;
    // The selected ticket may not belong to the new project, so the selection is dropped.
    m_selectedTicketId.reset();
    Q_EMIT changed();
}

void ControllerSupport::selectTicket(const std::optional<QString>& ticketId)
{
    if (ticketId == m_selectedTicketId)
        return;
    m_selectedTicketId = ticketId;
    Q_EMIT changed();
}

// An empty id is ignored and leaves a running watch alone; cancelSupportUnreadBadgeWatch ends it.
// The role is read once here, so a changed role counts only after a cancel and a new watch.
void ControllerSupport::watchSupportUnreadBadge(const QString& uid)
{
    if (uid.isEmpty() || uid == m_badgeUid)
        return;
    m_badgeRun.invalidate();
    m_ownerBadge.reset();
    m_staffBadge.reset();
    m_badgeUid = uid;
    installLifecycleHooks();
    const quint64 run = m_badgeRun.next();
    QPointer<ControllerSupport> self(this);
    // Builds the data and failure callbacks for one half of the badge. The member pointer names
    // the flag that the half owns, so both halves share this code. A failure is only logged, and
    // the flag keeps its last value.
    const auto part = [self, run](bool ControllerSupport::*flag, const char* label) {
        return std::pair{SupportDocumentStore::Documents([self, run, flag](const QList<QVariantMap>& documents) {
                             if (!self || !self->m_badgeRun.isCurrent(run))
                                 return;
                             self->*flag = !documents.isEmpty();
                             self->recomputeBadge();
                         }),
                         SupportDocumentStore::Failure([label](const QString& error) {
                             qWarning().noquote()
                                 << QStringLiteral("ControllerSupport.watchSupportUnreadBadge %1: ").arg(QLatin1String(label))
                                        + error;
                         })};
    };
    auto [ownerData, ownerError] = part(&ControllerSupport::m_ownerUnread, "owner");
    // One document is enough, as only the presence of a ticket with an unread count of 1 or more
    // matters.
    m_ownerBadge = m_neighbours.documents->stream(
        ticketsCollection, {QueryCondition{QStringLiteral("ownerUid"), uid},
         QueryCondition{QStringLiteral("ownerUnreadCount"), 1, QueryType::isGreaterThanOrEqualTo}},
        1, std::move(ownerData), std::move(ownerError));
    if (isSupportStaff(m_neighbours.session->signedInRole())) {
        auto [staffData, staffError] = part(&ControllerSupport::m_staffUnread, "staff");
        m_staffBadge = m_neighbours.documents->stream(
        ticketsCollection,     {QueryCondition{QStringLiteral("unreadCount"), 1, QueryType::isGreaterThanOrEqualTo}}, 1,
            std::move(staffData), std::move(staffError));
    } else {
        m_staffUnread = false;
    }
    recomputeBadge();
}

void ControllerSupport::cancelSupportUnreadBadgeWatch()
{
    // The run ends first, so that a late answer can't set a flag again after it has been cleared.
    m_badgeRun.invalidate();
    m_ownerBadge.reset();
    m_staffBadge.reset();
    m_badgeUid.clear();
    m_ownerUnread = false;
    m_staffUnread = false;
    recomputeBadge();
}

// Signals only when the combined result changes: if both flags are on and the owner's goes off,
// the badge stays on and nothing is emitted.
void ControllerSupport::recomputeBadge()
{
    const bool shown = m_ownerUnread || m_staffUnread;
    if (shown == m_badgeShown)
        return;
    m_badgeShown = shown;
    Q_EMIT changed();
}
