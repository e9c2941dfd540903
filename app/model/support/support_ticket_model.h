#pragma once
// One ticket of the support desk ("Support/tickets/SupportTickets"), with the
// fields the desk's list reads. Numbers and texts are read leniently.

#include <QDateTime>
#include <QString>
#include <QVariantMap>

#include <optional>

struct SupportTicketModel {
    QString id;
    QString ownerUid;
    std::optional<QString> projectId;
    QString subject;
    QString status;
    qint64 unreadCount = 0;      // messages staff have not read
    qint64 ownerUnreadCount = 0; // messages the owner has not read
    QDateTime updatedAt;

    static SupportTicketModel fromMap(const QVariantMap& map);
};
