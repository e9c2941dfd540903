#include "model/support/support_ticket_model.h"

namespace {

QString text(const QVariantMap& map, const QString& key)
{
    const QVariant value = map.value(key);
    return value.typeId() == QMetaType::QString ? value.toString().trimmed() : QString();
}

qint64 count(const QVariantMap& map, const QString& key)
{
    bool ok = false;
    const qint64 value = map.value(key).toLongLong(&ok);
    return ok && value > 0 ? value : 0;
}

} // namespace

SupportTicketModel SupportTicketModel::fromMap(const QVariantMap& map)
{
    SupportTicketModel ticket;
    ticket.id = text(map, QStringLiteral("uid"));
    if (ticket.id.isEmpty())
        ticket.id = text(map, QStringLiteral("id"));
    ticket.ownerUid = text(map, QStringLiteral("ownerUid"));
    if (const QString project = text(map, QStringLiteral("projectId")); !project.isEmpty())
        ticket.projectId = project;
    ticket.subject = text(map, QStringLiteral("subject"));
    if (ticket.subject.isEmpty())
        ticket.subject = QStringLiteral("Support request");
    ticket.status = text(map, QStringLiteral("status"));
    if (ticket.status.isEmpty())
        ticket.status = QStringLiteral("open");
    ticket.unreadCount = count(map, QStringLiteral("unreadCount"));
    ticket.ownerUnreadCount = count(map, QStringLiteral("ownerUnreadCount"));
    ticket.updatedAt = map.value(QStringLiteral("updatedAt")).toDateTime();
    return ticket;
}
