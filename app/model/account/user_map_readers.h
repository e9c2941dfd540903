#pragma once
// The lenient readers of the user document's values, shared by UserModel and
// UserProvider. None of them throws: a value they cannot read gives none.

#include <QDateTime>
#include <QMap>
#include <QString>
#include <QVariant>

#include <optional>

// Which of the two encodings a map is in: the document form (dates are
// document-store timestamps) or the local form kept in the local key-value
// store (dates are ISO-8601 texts).
enum class UserMapForm { document, local };

using VolumeMap = QMap<QString, double>;

namespace UserMapReaders {

// An integer as is; another number truncated; a text parsed as an integer.
std::optional<qint64> readInt(const QVariant& value);
// A real as is; another number converted; a text parsed as a real.
std::optional<double> readDouble(const QVariant& value);
// Any value as its trimmed text; none, or an empty result, give none.
std::optional<QString> readText(const QVariant& value);
// Local form: the value's text as ISO-8601; document form: a timestamp.
std::optional<QDateTime> readDate(const QVariant& value, UserMapForm form);
// Each entry's value through readDouble; unreadable entries are dropped; a value
// that is no map gives an empty map.
VolumeMap readVolumeMap(const QVariant& value);

// An ISO-8601 text (with or without milliseconds and zone) as a UTC date-time.
std::optional<QDateTime> parseIsoDate(const QString& text);
// The date in the chosen form: a UTC ISO-8601 text with milliseconds, or the
// timestamp itself.
QVariant writeDate(const QDateTime& date, UserMapForm form);
QVariant writeOptionalDate(const std::optional<QDateTime>& date, UserMapForm form);
QVariantMap writeVolumeMap(const VolumeMap& map);

// A map as compact JSON text for diagnostics; dates appear as ISO-8601 texts.
QString diagnosticText(const QVariantMap& map);

bool isNull(const QVariant& value);
// An integer of any width (not a real).
bool isInteger(const QVariant& value);
bool isText(const QVariant& value);
bool isTimestamp(const QVariant& value);
bool isTrue(const QVariant& value);
// A text that is not blank after trimming, trimmed; else none.
std::optional<QString> trimmedOrNone(const std::optional<QString>& text);

} // namespace UserMapReaders
