/*
 * Checks paths, brings values into a small set of stored types, and gives them two byte forms.
 * Values pass through normaliseValue first, since the key code knows only the types it returns.
 * valueKey makes bytes whose plain byte order is the order of the values, led by a rank byte for
 * the kind. encodeDocument writes a map through QDataStream; decodeDocument reads it with a faster
 * reader of its own and starts again with QDataStream when that gives up. That reader keeps small
 * per-thread caches, so repeated names and short texts share their memory.
 */
#include "firebase/common/value_codec.h"

#include <QDataStream>
#include <QDateTime>
#include <QHash>
#include <QIODevice>
#include <QtEndian>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <vector>

namespace orvane::platform::firebase::store {

namespace {

// Must stay below keyMarker: where {a: 1} ends with 01, {a: 1, b: 2} goes on with 02, so the
// shorter map sorts first.
constexpr char endMarker = 0x01;
constexpr char keyMarker = 0x02; // before each map key, so a map sorts after its prefixes
constexpr quint64 signBit = quint64(1) << 63;

// The most significant byte goes first, so comparing bytes compares numbers: 255 ends in 00 FF and
// 256 in 01 00.
void appendBigEndian(QByteArray& out, quint64 value)
{
    char bytes[8];
    for (int i = 7; i >= 0; --i) {
        bytes[i] = char(value & 0xff);
        value >>= 8;
    }
    out.append(bytes, 8);
}

// Escapes NUL as 00 FF and ends with 00 01, so a shorter text sorts first and
// the text can be followed by further parts of a key.
void appendEscaped(QByteArray& out, const QByteArray& raw)
{
    const char* at = raw.constData();
    const char* const end = at + raw.size();
    while (at != end) {
        // Copies whole runs up to and including the next NUL, then adds the FF. "a", NUL, "b"
        // becomes 61 00 FF 62 00 01, and plain "a" becomes 61 00 01, which sorts before it because
        // 01 is less than FF.
        const auto* nul = static_cast<const char*>(std::memchr(at, 0, std::size_t(end - at)));
        if (!nul) {
            out.append(at, end - at);
            break;
        }
        out.append(at, nul - at + 1);
        out.append(char(0xff));
        at = nul + 1;
    }
    out.append(char(0));
    out.append(endMarker);
}

// Writes 16 bytes: the number as a double in sortable form, then an integer's distance from that
// double. Integer 5 and real 5.0 get the same bytes, so they compare as equal.
void appendNumber(QByteArray& out, bool isInteger, qint64 integer, double real)
{
    double value = isInteger ? double(integer) : real;
    quint64 bits = 0;
    if (!std::isnan(value)) { // NaN sorts before every other number
        if (value == 0)
            value = 0.0; // -0 equals 0
        std::memcpy(&bits, &value, sizeof bits);
        // Positive numbers get the sign bit set, which lifts them above the negative ones;
        // negative numbers have all bits flipped, since a larger magnitude must sort lower. So -2
        // starts with 3F FF, -1 with 40 0F and 1 with BF F0.
        bits = (bits & signBit) ? ~bits : (bits | signBit);
    }
    appendBigEndian(out, bits);
    // Integers beyond 2^53 share their double with neighbours: the exact
    // distance from that double keeps them apart and in order.
    qint64 delta = 0;
    // 2^53 + 1 rounds to the double 2^53 and keeps a delta of 1. The subtraction needs 128 bits
    // because the largest qint64 rounds up to 2^63, which qint64 cannot hold; its delta is -1.
    if (isInteger && !std::isnan(value))
        delta = qint64(__int128(integer) - __int128(value));
    appendBigEndian(out, quint64(delta) ^ signBit);
}

// With `limit`, a list or a map stops once the key is longer than it: the
// caller cuts the key there, and the parts after it are never read.
void appendKey(QByteArray& out, const QVariant& value, qsizetype limit = -1)
{
    // Expects a normalised value: a plain int or a QStringList has no case here and would get the
    // key of null.
    switch (value.typeId()) {
    case QMetaType::Bool:
        out.append(rank::boolean);
        out.append(value.toBool() ? char(1) : char(0));
        return;
    case QMetaType::LongLong:
        out.append(rank::number);
        appendNumber(out, true, value.toLongLong(), 0);
        return;
    case QMetaType::Double:
        out.append(rank::number);
        appendNumber(out, false, 0, value.toDouble());
        return;
    case QMetaType::QDateTime:
        out.append(rank::timestamp);
        // Flipping the sign bit puts times before the epoch first: -1 ms becomes 7F FF and so on,
        // 0 becomes 80 00 and so on.
        appendBigEndian(out, quint64(value.toDateTime().toMSecsSinceEpoch()) ^ signBit);
        return;
    case QMetaType::QString:
        out.append(rank::text);
        appendEscaped(out, value.toString().toUtf8());
        return;
    case QMetaType::QByteArray:
        out.append(rank::bytes);
        appendEscaped(out, value.toByteArray());
        return;
    case QMetaType::QVariantList: {
        out.append(rank::list);
        for (const QVariant& element : value.toList()) {
            // Leaving without the end marker does no harm: the key is already longer than the
            // limit, so the marker would lie in the part that valueKey cuts off.
            if (limit >= 0 && out.size() > limit)
                return;
            appendKey(out, element, limit);
        }
        out.append(endMarker);
        return;
    }
    case QMetaType::QVariantMap: {
        out.append(rank::map);
        const QVariantMap map = value.toMap();
        QList<QPair<QByteArray, QString>> keys;
        keys.reserve(map.size());
        for (auto it = map.cbegin(); it != map.cend(); ++it)
            keys.append({it.key().toUtf8(), it.key()});
        // The map's own order goes by UTF-16 units, which differs from UTF-8 order beyond the
        // basic plane: U+1F600 starts with the unit D83D and sorts before U+FF5E, but its UTF-8
        // starts with F0, after EF. The keys hold UTF-8, so they are sorted by it.
        std::sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        for (const auto& [utf8, key] : keys) {
            if (limit >= 0 && out.size() > limit)
                return;
            out.append(keyMarker);
            appendEscaped(out, utf8);
            appendKey(out, map.value(key), limit);
        }
        out.append(endMarker);
        return;
    }
    default:
        out.append(rank::null);
        return;
    }
}

// An empty segment counts as not plain, so formatFieldPath writes it as two backticks, a form
// parseFieldPath refuses.
bool isPlainSegment(const QString& segment)
{
    return !segment.isEmpty() && !segment.contains(QLatin1Char('.')) && !segment.contains(QLatin1Char('`'))
           && !segment.contains(QLatin1Char('\\'));
}

StoreResult<QStringList> parsePath(const QString& path, bool document)
{
    const QString what = document ? QStringLiteral("document") : QStringLiteral("collection");
    if (path.isEmpty())
        return invalidArgument(QStringLiteral("The %1 path is empty.").arg(what));
    // The split keeps empty parts, so a leading, trailing or doubled slash shows up as an empty
    // segment and is refused below.
    const QStringList segments = path.split(QLatin1Char('/'));
    for (const QString& segment : segments) {
        if (segment.isEmpty() || segment == QLatin1String(".") || segment == QLatin1String(".."))
            return invalidArgument(QStringLiteral("Invalid %1 path \"%2\".").arg(what, path));
        // The limit counts UTF-16 units, not UTF-8 bytes.
        if (segment.size() > 1500)
            return invalidArgument(QStringLiteral("A segment of the %1 path is too long.").arg(what));
    }
    // Collections and documents alternate along a path: "teams/t1" has two segments and names a
    // document, "teams/t1/members" has three and names a collection.
    if ((segments.size() % 2 == 0) != document)
        return invalidArgument(QStringLiteral("\"%1\" is not a %2 path.").arg(path, what));
    return segments;
}

} // namespace

StoreError invalidArgument(const QString& message)
{
    return StoreError{StoreErrorCode::InvalidArgument, message};
}

StoreResult<QStringList> parseDocumentPath(const QString& path)
{
    return parsePath(path, true);
}

StoreResult<QStringList> parseCollectionPath(const QString& path)
{
    return parsePath(path, false);
}

// Splits at dots outside backticks. A quoted segment may hold dots, and a backslash inside it
// takes the next character literally: a.`b.c`.d gives "a", "b.c" and "d". Outside quotes a
// backslash is an ordinary character.
StoreResult<QStringList> parseFieldPath(const QString& text)
{
    QStringList segments;
    QString current;
    bool quoted = false;
    // Stays set after the closing backtick until the next dot, so nothing but a dot or the end may
    // follow a quoted segment.
    bool wasQuoted = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (quoted) {
            // A backslash as the very last character is kept as text, but the quote is then still
            // open and the path is refused at the end.
            if (c == QLatin1Char('\\') && i + 1 < text.size()) {
                current.append(text.at(++i));
            } else if (c == QLatin1Char('`')) {
                quoted = false;
            } else {
                current.append(c);
            }
            continue;
        }
        if (c == QLatin1Char('`') && current.isEmpty() && !wasQuoted) {
            quoted = true;
            wasQuoted = true;
        } else if (c == QLatin1Char('.')) {
            if (current.isEmpty())
                return invalidArgument(QStringLiteral("Invalid field path \"%1\".").arg(text));
            segments.append(current);
            current.clear();
            // Catches a backtick in the middle of a plain segment and text right after a closing
            // one, as in `a`b.
            wasQuoted = false;
        } else if (c == QLatin1Char('`') || wasQuoted) {
            return invalidArgument(QStringLiteral("Invalid field path \"%1\".").arg(text));
        } else {
            current.append(c);
        }
    }
    // Refuses an unclosed quote, an empty text and a trailing dot, none of which the loop reports.
    if (quoted || current.isEmpty())
        return invalidArgument(QStringLiteral("Invalid field path \"%1\".").arg(text));
    segments.append(current);
    return segments;
}

QString formatFieldPath(const QStringList& segments)
{
    QStringList parts;
    parts.reserve(segments.size());
    for (const QString& segment : segments) {
        if (isPlainSegment(segment)) {
            parts.append(segment);
            continue;
        }
        QString quoted = segment;
        // Backslashes are doubled before backticks are escaped; the other way round, the backslash
        // added for a backtick would be doubled too and the backtick would end the quote early.
        quoted.replace(QLatin1Char('\\'), QLatin1String("\\\\")).replace(QLatin1Char('`'), QLatin1String("\\`"));
        parts.append(QLatin1Char('`') + quoted + QLatin1Char('`'));
    }
    return parts.join(QLatin1Char('.'));
}

// Rebuilds lists and maps element by element, one depth level further each time. The first element
// that cannot be stored fails the whole value, so no partly normalised result gets out.
StoreResult<QVariant> normaliseValue(const QVariant& value, int depth)
{
    // The check comes before the type is looked at, so a simple value inside the deepest list
    // counts as a level as well.
    if (depth > maxValueDepth)
        return invalidArgument(QStringLiteral("A value is nested more than %1 levels deep.").arg(maxValueDepth));
    switch (value.typeId()) {
    case QMetaType::UnknownType:
    case QMetaType::Nullptr:
        // Both forms of null become the invalid QVariant, so later code has one null to deal with.
        return QVariant();
    case QMetaType::Bool:
    case QMetaType::Double:
    case QMetaType::QString:
    case QMetaType::QByteArray:
        return value;
    case QMetaType::LongLong:
        return value;
    case QMetaType::Int:
    case QMetaType::Short:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::Long:
    case QMetaType::UInt:
    case QMetaType::UShort:
    case QMetaType::UChar:
        // Integers of every width end up as LongLong, the one integer type that the keys and
        // isNumberValue know.
        return QVariant(value.toLongLong());
    case QMetaType::ULong:
    case QMetaType::ULongLong: {
        const qulonglong unsignedValue = value.toULongLong();
        // 2^63 - 1 still fits; 2^63 would turn negative in the cast below, so it is refused.
        if (unsignedValue > qulonglong(std::numeric_limits<qint64>::max()))
            return invalidArgument(QStringLiteral("The integer %1 is too large.").arg(unsignedValue));
        return QVariant(qint64(unsignedValue));
    }
    case QMetaType::Float:
        return QVariant(double(value.toFloat()));
    case QMetaType::QDateTime: {
        const QDateTime time = value.toDateTime();
        if (!time.isValid())
            return invalidArgument(QStringLiteral("An invalid date-time cannot be stored."));
        // Only the instant is kept, not the zone it was given in. UTC is also the one time spec
        // that StreamFormReader reads itself.
        return QVariant(time.toUTC());
    }
    case QMetaType::QStringList:
    case QMetaType::QVariantList: {
        QVariantList list;
        // toList turns a QStringList into a list of QString variants, so both list types leave
        // here as QVariantList.
        const QVariantList source = value.toList();
        list.reserve(source.size());
        for (const QVariant& element : source) {
            auto normalised = normaliseValue(element, depth + 1);
            if (!normalised)
                return normalised.error();
            list.append(std::move(normalised).value());
        }
        return QVariant(list);
    }
    case QMetaType::QVariantMap:
    case QMetaType::QVariantHash: {
        QVariantMap map;
        const QVariantMap source = value.toMap();
        for (auto it = source.cbegin(); it != source.cend(); ++it) {
            // parseFieldPath refuses empty segments, so a field without a name could not be
            // reached by a path.
            if (it.key().isEmpty())
                return invalidArgument(QStringLiteral("A field name is empty."));
            auto normalised = normaliseValue(it.value(), depth + 1);
            if (!normalised)
                return normalised.error();
            map.insert(it.key(), std::move(normalised).value());
        }
        return QVariant(map);
    }
    default:
        break;
    }
    return invalidArgument(QStringLiteral("A value of type %1 cannot be stored here.")
                               .arg(QString::fromLatin1(value.typeName() ? value.typeName() : "unknown")));
}

// Takes a hash too, so it also works on values that have not been normalised.
bool isMapValue(const QVariant& value)
{
    return value.typeId() == QMetaType::QVariantMap || value.typeId() == QMetaType::QVariantHash;
}

bool isListValue(const QVariant& value)
{
    return value.typeId() == QMetaType::QVariantList || value.typeId() == QMetaType::QStringList;
}

bool isNumberValue(const QVariant& value)
{
    return value.typeId() == QMetaType::LongLong || value.typeId() == QMetaType::Double;
}

// Walks down one map per segment. No value means that the path is missing or runs through
// something that is not a map; a field stored as null is found and comes back as an invalid
// QVariant.
std::optional<QVariant> valueAtPath(const QVariantMap& data, const QStringList& segments)
{
    const QVariantMap* current = &data;
    QVariantMap nested;
    for (qsizetype i = 0; i < segments.size(); ++i) {
        auto it = current->constFind(segments.at(i));
        if (it == current->cend())
            return std::nullopt;
        if (i + 1 == segments.size())
            return it.value();
        if (!isMapValue(it.value()))
            return std::nullopt;
        // From the second level on, the iterator points into nested itself. toMap makes its copy
        // before the assignment lets go of the old map, so the value is still there while it is
        // read.
        nested = it.value().toMap();
        current = &nested;
    }
    // Reached only when segments is empty, since the last segment returns inside the loop.
    return std::nullopt;
}

// Must give the same rank as the first byte appendKey writes for the type; a new kind needs a case
// in both.
char valueRank(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::Bool:
        return rank::boolean;
    case QMetaType::LongLong:
    case QMetaType::Double:
        return rank::number;
    case QMetaType::QDateTime:
        return rank::timestamp;
    case QMetaType::QString:
        return rank::text;
    case QMetaType::QByteArray:
        return rank::bytes;
    case QMetaType::QVariantList:
        return rank::list;
    case QMetaType::QVariantMap:
        return rank::map;
    default:
        return rank::null;
    }
}

// With capComposite, long lists and maps are cut to maxCompositeKeyBytes. Two that differ only
// beyond the cut get the same key, so equal capped keys do not prove equal values. Texts and byte
// strings keep their full length.
QByteArray valueKey(const QVariant& value, bool capComposite)
{
    QByteArray key;
    appendKey(key, value, capComposite ? maxCompositeKeyBytes : -1);
    const char kind = key.isEmpty() ? rank::null : key.at(0);
    if (capComposite && (kind == rank::list || kind == rank::map) && key.size() > maxCompositeKeyBytes)
        key.truncate(maxCompositeKeyBytes);
    return key;
}

// Equality follows the keys: 1 equals 1.0, -0 equals 0, and NaN equals itself, unlike with the ==
// of doubles.
bool valuesEqual(const QVariant& a, const QVariant& b)
{
    return valueKey(a) == valueKey(b);
}

QByteArray encodeDocument(const QVariantMap& data)
{
    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    // Pins the form of the bytes, whatever Qt runs the program. decodeDocumentByStream must set
    // the same version, and StreamFormReader follows the same layout by hand.
    stream.setVersion(QDataStream::Qt_6_4);
    stream << data;
    return bytes;
}

namespace {

// Reads the stream form of a document (as QDataStream writes it at Qt_6_4:
// big-endian counts and numbers, texts as UTF-16, each value led by its type
// id and null flag) for the kinds a document holds, without a device under
// it. Anything else, or anything amiss, gives up; the caller then reads the
// whole document through QDataStream, which stays the one authority on the
// form.
class StreamFormReader {
public:
    // Keeps pointers into the bytes without a copy, so the array must outlive the reader.
    explicit StreamFormReader(const QByteArray& bytes)
        : m_at(reinterpret_cast<const uchar*>(bytes.constData())), m_end(m_at + bytes.size())
    {
    }

    bool readMap(QVariantMap& map, int depth)
    {
        quint32 count = 0;
        // Bounds the recursion, and refuses a count the remaining bytes cannot hold before
        // anything is read: with 20 bytes left, at most 2 entries of 9 bytes are possible.
        if (depth > maxDepth || !readUint32(count) || count > remaining() / minEntryBytes)
            return false;
        std::map<QString, QVariant> entries;
        for (quint32 i = 0; i < count; ++i) {
            QString key;
            QVariant value;
            if (!readKey(key) || !readVariant(value, depth))
                return false;
            // The stream writes a map's keys in their order; a repeated key
            // takes the later value, as QMap's reading does.
            entries.insert_or_assign(entries.cend(), std::move(key), std::move(value));
        }
        // The caller's map is set only after every entry was read; a failure leaves it as it was.
        map = QVariantMap(std::move(entries));
        return true;
    }

private:
    // The deepest nesting read here (a document allows fewer levels).
    static constexpr int maxDepth = 64;
    static constexpr quint32 maxSharedKeyBytes = 128;
    // Bounds both the table of names and the list of names by place.
    static constexpr qsizetype maxSharedKeys = 512;
    // Texts up to 32 UTF-16 units, 128 of them at most.
    static constexpr quint32 maxSharedValueBytes = 64;
    static constexpr std::size_t sharedValueSlots = 128;
    // A key's length and a value's type id and null flag.
    static constexpr quint32 minEntryBytes = 4 + 5;

    // Capped so that the result fits 32 bits even for a very large array.
    quint32 remaining() const { return quint32(std::min<qptrdiff>(m_end - m_at, 0x7fffffff)); }

    bool readUint32(quint32& value)
    {
        if (m_end - m_at < 4)
            return false;
        value = qFromBigEndian<quint32>(m_at);
        m_at += 4;
        return true;
    }
    bool readUint64(quint64& value)
    {
        if (m_end - m_at < 8)
            return false;
        value = qFromBigEndian<quint64>(m_at);
        m_at += 8;
        return true;
    }
    // Reads a byte count, then the UTF-16 units: "ab" is 00 00 00 04 00 61 00 62. The count
    // FFFFFFFF stands for a null string and 0 for an empty one that is not null.
    bool readString(QString& text)
    {
        quint32 bytes = 0;
        if (!readUint32(bytes))
            return false;
        if (bytes == 0xffffffff) {
            text = QString();
            return true;
        }
        if (bytes == 0) {
            text = QString(QLatin1String(""));
            return true;
        }
        // An odd count would cut a unit in half.
        if ((bytes & 1) || quint32(m_end - m_at) < bytes)
            return false;
        text = QString(qsizetype(bytes / 2), Qt::Uninitialized);
        qFromBigEndian<char16_t>(m_at, qsizetype(bytes / 2), text.data());
        m_at += bytes;
        return true;
    }

    // True when the next `length` UTF-16 units of the stream (big-endian)
    // spell `text`.
    bool spells(const QString& text, quint32 length) const
    {
        // The length is compared first, which also rules out a slot that is still empty. The
        // offset of 4 below skips the byte count, which has been looked at but not consumed.
        if (text.size() != qsizetype(length))
            return false;
        const char16_t* units = reinterpret_cast<const char16_t*>(text.constData());
        for (quint32 i = 0; i < length; ++i)
            if (qFromBigEndian<char16_t>(m_at + 4 + 2 * i) != units[i])
                return false;
        return true;
    }

    // A text value. The documents of one page often hold the same short
    // texts (the status a query filters on, the members of a team): a short
    // text equal to one read lately (kept by a hash of its units) is shared
    // with it rather than made again.
    bool readText(QString& text)
    {
        if (m_end - m_at < 4)
            return false;
        // Only peeks at the count: m_at stays put, so readString can start from the count again.
        const quint32 bytes = qFromBigEndian<quint32>(m_at);
        if (bytes == 0xffffffff || bytes == 0 || bytes > maxSharedValueBytes || (bytes & 1)
            || quint32(m_end - m_at - 4) < bytes)
            return readString(text);
        const quint32 length = bytes / 2;
        quint32 hash = length;
        for (quint32 i = 0; i < length; ++i)
            hash = hash * 31 + qFromBigEndian<char16_t>(m_at + 4 + 2 * i);
        thread_local std::array<QString, sharedValueSlots> recent;
        // For "ab" the hash runs 2, 159, 5027; 5027 ^ 39 is 4996, which gives slot 4. Different
        // texts may share a slot: spells compares every unit, and the later text just takes the
        // slot over.
        QString& slot = recent[(hash ^ (hash >> 7)) % sharedValueSlots];
        if (spells(slot, length)) {
            text = slot;
            m_at += 4 + bytes;
            return true;
        }
        if (!readString(text))
            return false;
        slot = text;
        return true;
    }

    // Field names repeat from document to document: a name read before is
    // shared rather than made again.
    bool readKey(QString& key)
    {
        quint32 bytes = 0;
        if (m_end - m_at < 4)
            return false;
        bytes = qFromBigEndian<quint32>(m_at);
        if (bytes == 0xffffffff || bytes == 0 || bytes > maxSharedKeyBytes || quint32(m_end - m_at - 4) < bytes)
            return readString(key);
        // Documents of one collection mostly hold the same names in the same
        // order: the name at the same place in the previous document is
        // tried first, then every name seen.
        struct Seen {
            QByteArray raw;
            QString name;
        };
        thread_local std::vector<Seen> byPlace;
        thread_local QHash<QByteArray, QString> names;
        const auto* start = reinterpret_cast<const char*>(m_at + 4);
        // The place counts through the whole document, nested maps included: in {a: {b: 1}, c: 2}
        // the name c has place 2. An extra field shifts the places after it, and those names are
        // then found through the hash.
        const std::size_t place = m_keysRead++;
        if (place < byPlace.size() && byPlace[place].raw.size() == qsizetype(bytes)
            && std::memcmp(byPlace[place].raw.constData(), start, bytes) == 0) {
            key = byPlace[place].name;
            m_at += 4 + bytes;
            return true;
        }
        // Borrows the document's bytes for the lookup alone. What is stored below is a real copy,
        // because the tables live on after the document's bytes are gone.
        const QByteArray raw = QByteArray::fromRawData(start, qsizetype(bytes));
        if (const auto it = names.constFind(raw); it != names.cend()) {
            key = it.value();
            m_at += 4 + bytes;
        } else {
            if (!readString(key))
                return false;
            // Drops all names at once when full. Strings already handed out stay valid, as each
            // holds its own share of the data.
            if (names.size() >= maxSharedKeys)
                names.clear();
            names.insert(QByteArray(start, qsizetype(bytes)), key);
        }
        if (place < maxSharedKeys) {
            if (byPlace.size() <= place)
                byPlace.resize(place + 1);
            byPlace[place] = Seen{QByteArray(start, qsizetype(bytes)), key};
        }
        return true;
    }

    bool readVariant(QVariant& value, int depth)
    {
        quint32 type = 0;
        // The second test makes sure that a byte is left for the null flag.
        if (!readUint32(type) || m_at == m_end)
            return false;
        const uchar nullFlag = *m_at++;
        if (type == QMetaType::UnknownType) {
            value = QVariant();
            return true;
        }
        if (type == QMetaType::Nullptr) {
            // The null flag is kept as QVariant keeps it: set for a value
            // made without data, clear for one copied from a null pointer.
            const std::nullptr_t none = nullptr;
            value = QVariant(QMetaType(QMetaType::Nullptr), nullFlag ? nullptr : &none);
            return true;
        }
        // A typed null, such as a QString variant without data, is left to QDataStream.
        if (nullFlag != 0)
            return false;
        switch (type) {
        case QMetaType::Bool: {
            if (m_at == m_end)
                return false;
            value = QVariant(*m_at++ != 0);
            return true;
        }
        // normaliseValue yields no Int, but encodeDocument writes what it is given, so one may
        // occur.
        case QMetaType::Int: {
            quint32 raw = 0;
            if (!readUint32(raw))
                return false;
            value = QVariant(int(qint32(raw)));
            return true;
        }
        case QMetaType::LongLong: {
            quint64 raw = 0;
            if (!readUint64(raw))
                return false;
            value = QVariant(qlonglong(qint64(raw)));
            return true;
        }
        case QMetaType::Double: {
            quint64 raw = 0;
            if (!readUint64(raw))
                return false;
            double number = 0;
            // The bits were turned to host order as an integer; copying them keeps every value
            // exact, NaN included.
            std::memcpy(&number, &raw, sizeof number);
            value = QVariant(number);
            return true;
        }
        case QMetaType::QString: {
            QString text;
            if (!readText(text))
                return false;
            value = QVariant(std::move(text));
            return true;
        }
        case QMetaType::QDateTime: {
            // A date as its Julian day, a time as milliseconds into the day,
            // then the time spec; only UTC times are read here.
            quint64 day = 0;
            quint32 ms = 0;
            if (!readUint64(day) || !readUint32(ms) || m_at == m_end || *m_at != uchar(Qt::UTC))
                return false;
            ++m_at;
            const QDate date = QDate::fromJulianDay(qint64(day));
            // A day has 86400000 ms, so 86399999 is the last value accepted. Invalid dates also go
            // to QDataStream.
            if (!date.isValid() || ms >= 24u * 60 * 60 * 1000)
                return false;
            value = QVariant(QDateTime(date, QTime::fromMSecsSinceStartOfDay(int(ms)), Qt::UTC));
            return true;
        }
        case QMetaType::QVariantList: {
            quint32 count = 0;
            // Each item needs at least 5 bytes, its type id and null flag. Testing the count first
            // keeps a damaged one from reserving a huge list.
            if (depth >= maxDepth || !readUint32(count) || count > remaining() / 5)
                return false;
            QVariantList list;
            list.reserve(count);
            for (quint32 i = 0; i < count; ++i) {
                QVariant item;
                if (!readVariant(item, depth + 1))
                    return false;
                list.append(std::move(item));
            }
            value = QVariant(std::move(list));
            return true;
        }
        case QMetaType::QVariantMap: {
            QVariantMap map;
            if (!readMap(map, depth + 1))
                return false;
            value = QVariant(std::move(map));
            return true;
        }
        // Byte arrays end up here as well: one of them anywhere sends the whole document through
        // QDataStream.
        default:
            return false;
        }
    }

    const uchar* m_at;
    const uchar* m_end;
    std::size_t m_keysRead = 0;
};

} // namespace

std::optional<QVariantMap> decodeDocument(const QByteArray& bytes)
{
    QVariantMap data;
    StreamFormReader reader(bytes);
    // Bytes left over after the map are not looked at, on this way or through the stream.
    if (reader.readMap(data, 0))
        return data;
    return decodeDocumentByStream(bytes);
}

std::optional<QVariantMap> decodeDocumentByStream(const QByteArray& bytes)
{
    QDataStream stream(bytes);
    stream.setVersion(QDataStream::Qt_6_4);
    QVariantMap data;
    stream >> data;
    // Bytes that end too early, an empty array included, give no document; an empty map is stored
    // as a count of 0 and does decode.
    if (stream.status() != QDataStream::Ok)
        return std::nullopt;
    return data;
}

} // namespace orvane::platform::firebase::store
