#pragma once
// Values of the local document store: validation of what callers write, the
// stored form of a document, the order-preserving key of a value (what queries
// compare in SQL), and document and field paths.
//
// Keys sort exactly as the store orders values: a rank byte per kind (null <
// bool < number < timestamp < text < bytes < list < map), then an encoding whose
// byte order is the value order (numbers as order-preserving doubles plus an
// exact tie-break for large integers, texts as UTF-8 so code points order them).
// Equal values have equal keys (1 and 1.0 included).

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <optional>

#include "orvane/platform/firebase/store_error.h"

namespace orvane::platform::firebase::store {

// The deepest nesting of maps and lists a document may hold.
inline constexpr int maxValueDepth = 20;
// Index keys of lists and maps are cut to this many bytes; two such values that
// agree on their first bytes then order by document id in queries.
inline constexpr int maxCompositeKeyBytes = 1500;

namespace rank {
inline constexpr char null = 0x10;
inline constexpr char boolean = 0x20;
inline constexpr char number = 0x30;
inline constexpr char timestamp = 0x40;
inline constexpr char text = 0x50;
inline constexpr char bytes = 0x60;
inline constexpr char list = char(0x80);
inline constexpr char map = char(0x90);
} // namespace rank

StoreError invalidArgument(const QString& message);

// Document paths: non-empty segments separated by "/"; a document path has an
// even number of segments, a collection path an odd one.
StoreResult<QStringList> parseDocumentPath(const QString& path);
StoreResult<QStringList> parseCollectionPath(const QString& path);

// Field paths: dotted segments, a segment in backticks may hold dots (with \`
// and \\ as escapes). formatFieldPath gives the one canonical text of a path.
StoreResult<QStringList> parseFieldPath(const QString& text);
QString formatFieldPath(const QStringList& segments);

// A plain value in its stored form (see field_value.h); write values refused.
StoreResult<QVariant> normaliseValue(const QVariant& value, int depth = 0);
bool isMapValue(const QVariant& value);
bool isListValue(const QVariant& value);
bool isNumberValue(const QVariant& value);

// The value at a field path; none when a segment is missing or not a map.
std::optional<QVariant> valueAtPath(const QVariantMap& data, const QStringList& segments);

// The rank byte of a normalised value.
char valueRank(const QVariant& value);
// The order-preserving key; `capComposite` cuts list and map keys for the index.
QByteArray valueKey(const QVariant& value, bool capComposite = false);
bool valuesEqual(const QVariant& a, const QVariant& b);

QByteArray encodeDocument(const QVariantMap& data);
std::optional<QVariantMap> decodeDocument(const QByteArray& bytes);
// The same read through QDataStream alone (what decodeDocument falls back to
// for kinds it does not read itself, and for damaged bytes).
std::optional<QVariantMap> decodeDocumentByStream(const QByteArray& bytes);

} // namespace orvane::platform::firebase::store
