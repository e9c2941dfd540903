/*
 * Reads and writes attachment records and holds the lenient integer parsing and map printing they
 * rely on. fromMap() turns loosely typed stored values into a usable attachment without reporting
 * errors, and toMap() writes the fields back. printMap() and printValue() call each other to print
 * nested maps and lists.
 */
#include "model/message/message_attachment_model.h"

#include "model/account/user_map_readers.h"

#include <QDateTime>

#include <cmath>

namespace {

QString textOrEmpty(const QVariant& value)
{
    return UserMapReaders::isNull(value) ? QString() : value.toString();
}

// Nested maps are printed without a key order, so their keys come out sorted. Date-times are
// turned to UTC first, so the text does not depend on the local zone.
QString printValue(const QVariant& value)
{
    if (UserMapReaders::isNull(value))
        return QStringLiteral("null");
    switch (value.typeId()) {
    case QMetaType::QVariantMap:
        return printMap(value.toMap());
    case QMetaType::QVariantList: {
        QStringList parts;
        for (const QVariant& element : value.toList())
            parts << printValue(element);
        return QLatin1Char('[') + parts.join(QStringLiteral(", ")) + QLatin1Char(']');
    }
    case QMetaType::QDateTime:
        return value.toDateTime().toUTC().toString(Qt::ISODateWithMs);
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    default:
        return value.toString();
    }
}

} // namespace

// The sign is taken off before the digits are checked, so "-0x1F" gives -31 while "+-5" and "- 5"
// give none.
std::optional<qint64> parseIntegerLiteral(const QString& text)
{
    QString body = text.trimmed();
    bool negative = false;
    if (body.startsWith(QLatin1Char('+')) || body.startsWith(QLatin1Char('-'))) {
        negative = body.startsWith(QLatin1Char('-'));
        body = body.mid(1);
    }
    if (body.isEmpty())
        return std::nullopt;
    int base = 10;
    if (body.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)) {
        base = 16;
        body = body.mid(2);
    }
    // Checked by hand because toLongLong() accepts more than this, such as a further sign or white
    // space after the first one.
    for (const QChar c : body) {
        const char16_t u = c.unicode();
        const bool decimal = u >= '0' && u <= '9';
        const bool hex = decimal || (u >= 'a' && u <= 'f') || (u >= 'A' && u <= 'F');
        const bool digit = base == 10 ? decimal : hex;
        if (!digit)
            return std::nullopt;
    }
    bool ok = false;
    // Also fails for a bare "0x", which leaves no digits, and for a magnitude beyond the range of
    // qint64.
    const qint64 magnitude = body.toLongLong(&ok, base);
    if (!ok)
        return std::nullopt;
    return negative ? -magnitude : magnitude;
}

std::optional<qint64> readIntegerValue(const QVariant& value)
{
    if (UserMapReaders::isInteger(value))
        return value.toLongLong();
    if (value.typeId() == QMetaType::Double || value.typeId() == QMetaType::Float) {
        const double number = value.toDouble();
        // Casting a double outside the range of qint64 is undefined; the bound lies just under
        // 2^63, about 9.22e18. Within it, -2.7 gives -2.
        if (!std::isfinite(number) || std::fabs(number) >= 9.2e18)
            return std::nullopt;
        return qint64(std::trunc(number));
    }
    if (value.typeId() == QMetaType::QString)
        return parseIntegerLiteral(value.toString());
    return std::nullopt;
}

// Keys named in `order` but absent from the map are skipped; keys that `order` does not name
// follow in the map's own sorted order.
QString printMap(const QVariantMap& map, const QStringList& order)
{
    QStringList parts;
    for (const QString& key : order)
        if (map.contains(key))
            parts << key + QStringLiteral(": ") + printValue(map.value(key));
    for (auto it = map.cbegin(); it != map.cend(); ++it)
        if (!order.contains(it.key()))
            parts << it.key() + QStringLiteral(": ") + printValue(it.value());
    return QLatin1Char('{') + parts.join(QStringLiteral(", ")) + QLatin1Char('}');
}

MessageAttachmentModel MessageAttachmentModel::fromMap(const QVariantMap& map)
{
    MessageAttachmentModel attachment;
    attachment.id = textOrEmpty(map.value(QStringLiteral("id")));
    attachment.fileName = textOrEmpty(map.value(QStringLiteral("fileName")));
    const QVariant mime = map.value(QStringLiteral("mimeType"));
    attachment.mimeType = UserMapReaders::isNull(mime) ? QStringLiteral("application/octet-stream") : mime.toString();
    // Stricter than readIntegerValue(), which would cut a floating-point number to an integer;
    // here such a value leaves the size at 0.
    const QVariant size = map.value(QStringLiteral("sizeBytes"));
    // Only integers and integer texts count: a fraction such as 2048.0 is no size.
    if (UserMapReaders::isInteger(size))
        attachment.sizeBytes = size.toLongLong();
    else if (size.typeId() == QMetaType::QString)
        attachment.sizeBytes = parseIntegerLiteral(size.toString()).value_or(0);
    attachment.storageUrl = textOrEmpty(map.value(QStringLiteral("storageUrl")));
    attachment.storagePath = textOrEmpty(map.value(QStringLiteral("storagePath")));
    return attachment;
}

QVariantMap MessageAttachmentModel::toMap() const
{
    return {{QStringLiteral("id"), id},
            {QStringLiteral("fileName"), fileName},
            {QStringLiteral("mimeType"), mimeType},
            {QStringLiteral("sizeBytes"), sizeBytes},
            {QStringLiteral("storageUrl"), storageUrl},
            {QStringLiteral("storagePath"), storagePath}};
}

const QStringList& MessageAttachmentModel::keyOrder()
{
    static const QStringList order = {QStringLiteral("id"),         QStringLiteral("fileName"),
                                      QStringLiteral("mimeType"),   QStringLiteral("sizeBytes"),
                                      QStringLiteral("storageUrl"), QStringLiteral("storagePath")};
    return order;
}

QString MessageAttachmentModel::toString() const
{
    // The order has to be passed along, because a QVariantMap keeps its keys sorted and forgets
    // the order of insertion.
    return printMap(toMap(), keyOrder());
}

// Prints just the id and the file name; the type, size and local path do not appear.
QString ChatPendingAttachmentModel::toString() const
{
    return QStringLiteral("ChatPendingAttachmentModel(id: ") + id + QStringLiteral(", fileName: ") + fileName +
           QLatin1Char(')');
}
