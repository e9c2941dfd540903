#pragma once
// The support desk's controller: the access mode (client or staff), the
// desk's ticket list for that mode and its project filter, and the unread
// badge of the top bars. The badge has two parts, both from live queries: the
// user's own tickets with unread messages for their owner and, for staff
// (dev, admin, super admin), any ticket with unread messages for staff.
// While the application is paused the desk's list stops listening; it listens
// again on resume. The badge listens throughout.

#include "controller/support_controller/support_neighbours.h"
#include "infra/async/generation.h"
#include "model/support/support_access_mode.h"
#include "model/support/support_ticket_model.h"

#include <QObject>

#include <optional>

class ControllerSupport : public QObject {
    Q_OBJECT
public:
    static inline const QString ticketsCollection = QStringLiteral("Support/tickets/SupportTickets");

    explicit ControllerSupport(SupportNeighbours neighbours);
    ~ControllerSupport() override;

    SupportAccessMode accessMode() const { return m_accessMode; }
    // When the mode differs: switches, clears the selected ticket, the filter
    // and the loaded tickets, ends the desk's streams and notifies.
    void setAccessMode(SupportAccessMode mode);

    // The desk's list: the user's own tickets (client) or every ticket (staff),
    // newest change first, narrowed to the selected project when one is set.
    void watchTickets(const QString& uid);
    void cancelStreams();
    bool ticketsLoaded() const { return m_ticketsLoaded; }
    QList<SupportTicketModel> visibleTickets() const;
    const std::optional<QString>& selectedProjectId() const { return m_selectedProjectId; }
    void selectProject(const std::optional<QString>& projectId);
    const std::optional<QString>& selectedTicketId() const { return m_selectedTicketId; }
    void selectTicket(const std::optional<QString>& ticketId);

    void watchSupportUnreadBadge(const QString& uid);
    void cancelSupportUnreadBadgeWatch();
    const QString& watchedBadgeUid() const { return m_badgeUid; }
    bool hasSupportUnread() const { return m_badgeShown; }

Q_SIGNALS:
    void changed();

private:
    void recomputeBadge();
    void startTicketStream();
    void installLifecycleHooks();

    SupportNeighbours m_neighbours;
    SupportAccessMode m_accessMode = SupportAccessMode::client;
    bool m_hooksInstalled = false;
    bool m_paused = false;

    QString m_deskUid;
    Generation m_deskRun;
    SupportDocumentStore::Subscription m_ticketStream;
    bool m_ticketsLoaded = false;
    QList<SupportTicketModel> m_tickets;
    std::optional<QString> m_selectedProjectId;
    std::optional<QString> m_selectedTicketId;

    QString m_badgeUid;
    Generation m_badgeRun;
    SupportDocumentStore::Subscription m_ownerBadge;
    SupportDocumentStore::Subscription m_staffBadge;
    bool m_ownerUnread = false;
    bool m_staffUnread = false;
    bool m_badgeShown = false;
};
