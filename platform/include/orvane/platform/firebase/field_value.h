#pragma once
// Document values and the special write values.
//
// A document is a QVariantMap. Stored values are: null (an invalid QVariant; a
// std::nullptr_t variant is accepted on write), bool, integers (kept as qint64),
// double, QString, QByteArray (bytes), QDateTime (a timestamp; stored and read
// back in UTC, millisecond precision), QVariantList and nested QVariantMap
// (QStringList and QVariantHash are accepted on write and read back as
// QVariantList / QVariantMap). Any other type is refused with "invalid-argument".
//
// The write values below are placeholders resolved by the store when a write is
// committed. They may stand anywhere in the data of a set or update except inside
// a list; `deleteField` only in an update or a merging set.

#include <QMetaType>
#include <QVariant>
#include <QVariantList>

#include "orvane/platform/export.h"

namespace orvane::platform::firebase {

// The commit time of the write, taken from the store's clock.
struct ServerTimestampValue {
    bool operator==(const ServerTimestampValue&) const = default;
};
// Removes the field.
struct DeleteFieldValue {
    bool operator==(const DeleteFieldValue&) const = default;
};
// Adds `by` (an integer or a double) to the stored number; a missing or
// non-numeric field becomes `by`. Integer plus integer stays an integer.
struct IncrementValue {
    QVariant by;
    bool operator==(const IncrementValue&) const = default;
};
// Appends each element that the stored list does not hold yet (a missing or
// non-list field counts as an empty list).
struct ArrayUnionValue {
    QVariantList elements;
    bool operator==(const ArrayUnionValue&) const = default;
};
// Removes every element equal to one of `elements` (a missing or non-list field
// becomes an empty list).
struct ArrayRemoveValue {
    QVariantList elements;
    bool operator==(const ArrayRemoveValue&) const = default;
};

namespace FieldValue {
ORVANE_PLATFORM_EXPORT QVariant serverTimestamp();
ORVANE_PLATFORM_EXPORT QVariant deleteField();
ORVANE_PLATFORM_EXPORT QVariant increment(qint64 by);
ORVANE_PLATFORM_EXPORT QVariant increment(double by);
ORVANE_PLATFORM_EXPORT QVariant arrayUnion(const QVariantList& elements);
ORVANE_PLATFORM_EXPORT QVariant arrayRemove(const QVariantList& elements);
// True when the value is one of the write values above.
ORVANE_PLATFORM_EXPORT bool isWriteValue(const QVariant& value);
} // namespace FieldValue

} // namespace orvane::platform::firebase

Q_DECLARE_METATYPE(orvane::platform::firebase::ServerTimestampValue)
Q_DECLARE_METATYPE(orvane::platform::firebase::DeleteFieldValue)
Q_DECLARE_METATYPE(orvane::platform::firebase::IncrementValue)
Q_DECLARE_METATYPE(orvane::platform::firebase::ArrayUnionValue)
Q_DECLARE_METATYPE(orvane::platform::firebase::ArrayRemoveValue)
