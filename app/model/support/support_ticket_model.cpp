/*
 * Builds a ticket from a stored map field by field, replacing missing or mistyped values with
 * defaults instead of failing.
 */
#include "model/support/support_ticket_model.h"

namespace {

// A value of another type, such as the number 42, reads as empty and so takes the same fallback as
// a missing one.
QString trimmedText(const QVariantMap& map, const QString& key)
{
    const QVariant value = map.value(key);
    return value.typeId() == QMetaType::QString ? value.toString().trimmed() : QString();
}

// Numeric text converts too: "3" gives 3, while "abc" and -2 both give 0.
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
    ticket.id = trimmedText(map, QStringLiteral("uid"));
    // A "uid" of blanks is empty after trimming, so it also falls back to "id".
    if (ticket.id.isEmpty())
        ticket.id = trimmedText(map, QStringLiteral("id"));
    ticket.ownerUid = trimmedText(map, QStringLiteral("ownerUid"));
    if (const QString project = trimmedText(map, QStringLiteral("projectId")); !project.isEmpty())
        ticket.projectId = project;
    ticket.subject = trimmedText(map, QStringLiteral("subject"));
    if (ticket.subject.isEmpty())
        ticket.subject = QStringLiteral("Support request");
    ticket.status = trimmedText(map, QStringLiteral("status"));
    if (ticket.status.isEmpty())
        ticket.status = QStringLiteral("open");
    ticket.unreadCount = count(map, QStringLiteral("unreadCount"));
    ticket.ownerUnreadCount = count(map, QStringLiteral("ownerUnreadCount"));
    // Without a convertible value this is an invalid QDateTime.
    ticket.updatedAt = map.value(QStringLiteral("updatedAt")).toDateTime();
    return ticket;
}
