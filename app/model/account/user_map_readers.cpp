/*
 * Reads loosely typed QVariant values into optional numbers, texts and dates and into volume maps,
 * and writes dates and volumes back. The number, text and date readers first ask isNull(), then go
 * by the stored type, and return none for what they cannot read, so the caller picks the default.
 * Dates are turned into UTC on the way in and on the way out. The functions keep no state between
 * calls.
 */
#include "model/account/user_map_readers.h"

#include "infra/error/error_text.h"
#include "infra/json/json_variant.h"

#include <QVariantList>

#include <nlohmann/json.hpp>

#include <cmath>

namespace UserMapReaders {

namespace {

// Bool is not in the list, so readInt() and readDouble() give none for true instead of 1.
bool isIntegerType(int type)
{
    switch (type) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Short:
    case QMetaType::UShort:
        return true;
    default:
        return false;
    }
}

bool isRealType(int type)
{
    return type == QMetaType::Double || type == QMetaType::Float;
}

std::optional<qint64> truncated(double value)
{
    // Beyond the integer range (or not a number) there is no integer to give.
    if (!std::isfinite(value) || value >= 9.2e18 || value <= -9.2e18)
        return std::nullopt;
    // Cuts towards zero: 12.9 gives 12 and -12.9 gives -12. The limit above lies just inside
    // qint64's own of about 9.223e18, because converting a double beyond that is undefined in C++.
    return qint64(std::trunc(value));
}

// Works through nested maps and lists by calling itself on each element. It changes copies, so the
// caller's values stay as they were.
QVariant printable(const QVariant& value)
{
    if (value.typeId() == QMetaType::QDateTime)
        return value.toDateTime().toUTC().toString(Qt::ISODateWithMs);
    if (value.typeId() == QMetaType::QVariantMap) {
        QVariantMap map = value.toMap();
        for (auto it = map.begin(); it != map.end(); ++it)
            it.value() = printable(it.value());
        return map;
    }
    if (value.typeId() == QMetaType::QVariantList) {
        QVariantList list = value.toList();
        for (QVariant& element : list)
            element = printable(element);
        return list;
    }
    // JSON has no way to write NaN or infinity, so such a double becomes null.
    if (value.typeId() == QMetaType::Double && !std::isfinite(value.toDouble()))
        return QVariant();
    return value;
}

} // namespace

QString diagnosticText(const QVariantMap& map)
{
    // Any standard exception from the conversion becomes part of the text, so asking for
    // diagnostics does not fail the caller.
    try {
        return QString::fromStdString(JsonVariant::toJson(printable(map)).dump());
    } catch (const std::exception& error) {
        return QStringLiteral("<unprintable: ") + ErrorText::of(error) + QLatin1Char('>');
    }
}

bool isNull(const QVariant& value)
{
    // Also covers an absent key, since QVariantMap::value() returns an invalid QVariant for one.
    return !value.isValid() || value.isNull();
}

bool isInteger(const QVariant& value)
{
    return isIntegerType(value.typeId());
}

bool isText(const QVariant& value)
{
    return value.typeId() == QMetaType::QString;
}

bool isTimestamp(const QVariant& value)
{
    return value.typeId() == QMetaType::QDateTime;
}

bool isTrue(const QVariant& value)
{
    // Strict on purpose of type: the number 1 and the text "true" both give false.
    return value.typeId() == QMetaType::Bool && value.toBool();
}

std::optional<qint64> readInt(const QVariant& value)
{
    if (isNull(value))
        return std::nullopt;
    const int type = value.typeId();
    if (isIntegerType(type))
        return value.toLongLong();
    if (isRealType(type))
        return truncated(value.toDouble());
    // A text has to be a whole number: " 12 " gives 12, but "12.5" gives none, although the real
    // 12.5 gives 12.
    if (type == QMetaType::QString) {
        bool ok = false;
        const qint64 parsed = value.toString().trimmed().toLongLong(&ok);
        if (ok)
            return parsed;
    }
    return std::nullopt;
}

std::optional<double> readDouble(const QVariant& value)
{
    if (isNull(value))
        return std::nullopt;
    const int type = value.typeId();
    if (isRealType(type) || isIntegerType(type))
        return value.toDouble();
    // Unlike readInt(), this takes a text with decimals: "12.5" gives 12.5.
    if (type == QMetaType::QString) {
        bool ok = false;
        const double parsed = value.toString().trimmed().toDouble(&ok);
        if (ok)
            return parsed;
    }
    return std::nullopt;
}

std::optional<QString> readText(const QVariant& value)
{
    if (isNull(value))
        return std::nullopt;
    // A value that cannot become a text leaves this empty and so ends as none, the same as a blank
    // text.
    QString text;
    if (isTimestamp(value))
        text = value.toDateTime().toUTC().toString(Qt::ISODateWithMs);
    else if (value.canConvert<QString>())
        text = value.toString();
    text = text.trimmed();
    if (text.isEmpty())
        return std::nullopt;
    return text;
}

std::optional<QDateTime> parseIsoDate(const QString& text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    QDateTime parsed = QDateTime::fromString(trimmed, Qt::ISODateWithMs);
    if (!parsed.isValid())
        parsed = QDateTime::fromString(trimmed, Qt::ISODate);
    if (!parsed.isValid())
        return std::nullopt;
    // An offset in the text is honoured: "2024-05-01T12:00:00+02:00" becomes 10:00 UTC. Qt takes a
    // text without one as local time, so that result depends on the machine's time zone.
    return parsed.toUTC();
}

std::optional<QDateTime> readDate(const QVariant& value, UserMapForm form)
{
    if (isNull(value))
        return std::nullopt;
    // The document form accepts nothing but a valid date-time; even a well-formed ISO text gives
    // none here. The local form below takes either kind.
    if (form == UserMapForm::document) {
        if (!isTimestamp(value) || !value.toDateTime().isValid())
            return std::nullopt;
        return value.toDateTime().toUTC();
    }
    if (isTimestamp(value)) // not a text, but its text is the ISO form
        return value.toDateTime().isValid() ? std::optional(value.toDateTime().toUTC()) : std::nullopt;
    return parseIsoDate(value.toString());
}

VolumeMap readVolumeMap(const QVariant& value)
{
    VolumeMap result;
    if (value.typeId() != QMetaType::QVariantMap)
        return result;
    const QVariantMap map = value.toMap();
    for (auto it = map.cbegin(); it != map.cend(); ++it)
        if (const std::optional<double> amount = readDouble(it.value()))
            result.insert(it.key(), *amount);
    return result;
}

QVariant writeDate(const QDateTime& date, UserMapForm form)
{
    // Gives, for example, "2024-05-01T10:00:00.000Z", which parseIsoDate() reads back as the same
    // moment.
    if (form == UserMapForm::local)
        return date.toUTC().toString(Qt::ISODateWithMs);
    return date.toUTC();
}

// No date gives a null value and not a missing one; a caller that wants the key left out has to
// check before inserting.
QVariant writeOptionalDate(const std::optional<QDateTime>& date, UserMapForm form)
{
    if (!date)
        return QVariant();
    return writeDate(*date, form);
}

QVariantMap writeVolumeMap(const VolumeMap& map)
{
    QVariantMap result;
    for (auto it = map.cbegin(); it != map.cend(); ++it)
        result.insert(it.key(), it.value());
    return result;
}

std::optional<QString> trimmedOrNone(const std::optional<QString>& text)
{
    if (!text)
        return std::nullopt;
    const QString trimmed = text->trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    return trimmed;
}

} // namespace UserMapReaders
