// The file indexes of a project's cloud head document, and the content hash of file bytes.
#include "services/project/project_cloud_manifest_helper.h"

#include "infra/background/background_isolate_helper.h"

#include <QCryptographicHash>

#include <cmath>

namespace ProjectCloudManifestHelper {

namespace {

// The range of times a document may name, in milliseconds from the epoch
// (100,000,000 days either way).
constexpr qint64 maxTimeMs = 8640000000000000;

// Keeps the first failure: later ones leave the text alone, so `error` must start empty for the
// report to be right. A null `error` drops the text.
void fail(QString* error, const QString& text)
{
    if (error && error->isEmpty())
        *error = text;
}

std::optional<QDateTime> timeOf(qint64 ms, QString* error)
{
    // Checked before converting, so the conversion only sees times within the range; both ends are
    // still accepted.
    if (ms > maxTimeMs || ms < -maxTimeMs) {
        fail(error, QStringLiteral("The time %1 ms is out of range").arg(ms));
        return std::nullopt;
    }
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC).toLocalTime();
}

std::optional<QString> hashOf(const QVariantMap& entry)
{
    if (!entry.contains(QStringLiteral("h")))
        return std::nullopt;
    // A present "h" gives a value even when it does not convert, then an empty text; only an
    // absent key gives none.
    return entry.value(QStringLiteral("h")).toString();
}

// The entries under `key` that `read` keeps, or none.
template <class Record, class Read>
std::optional<QMap<QString, Record>> parseIndex(const QVariantMap& data, const QString& key, Read read)
{
    const QVariant value = data.value(key);
    if (value.typeId() != QMetaType::QVariantMap)
        return std::nullopt;
    QMap<QString, Record> index;
    const QVariantMap entries = value.toMap();
    for (auto it = entries.cbegin(); it != entries.cend(); ++it) {
        if (it.key().isEmpty() || it.value().typeId() != QMetaType::QVariantMap)
            continue;
        // A rejected record does not stop the loop, even when `read` has set an error. The index
        // may then still hold other entries, so callers have to look at `error` and not just at
        // the result.
        if (std::optional<Record> record = read(it.value().toMap()))
            index.insert(it.key(), *record);
    }
    if (index.isEmpty())
        return std::nullopt;
    return index;
}

// The value under `key`, else under `fallback` when `key` is absent.
QVariant valueOr(const QVariantMap& entry, const QString& key, const QString& fallback)
{
    // Only absence leads to the fallback: {"s": "x", "sizeBytes": 5} is read through "s" and
    // yields no number.
    if (entry.contains(key) || fallback.isEmpty())
        return entry.value(key);
    return entry.value(fallback);
}

} // namespace

std::optional<qint64> integerOf(const QVariant& value, QString* error)
{
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
        return value.toLongLong();
    case QMetaType::ULongLong: {
        bool ok = false;
        const qint64 number = value.toLongLong(&ok);
        // A value above 2^63 - 1 wraps to a negative number in the conversion, which the sign test
        // catches.
        if (ok && number >= 0)
            return number;
        fail(error, QStringLiteral("The number %1 is out of range").arg(value.toULongLong()));
        return std::nullopt;
    }
    case QMetaType::Double:
    case QMetaType::Float: {
        // Truncates towards zero: 2.9 gives 2 and -2.9 gives -2.
        const double real = std::trunc(value.toDouble());
        // 2^63: the first value beyond a signed 64-bit integer.
        constexpr double limit = 9223372036854775808.0;
        // Has to precede the cast, which is undefined for NaN and for values outside the range.
        // The lower bound -2^63 itself fits, so only the upper one is exclusive.
        if (!std::isfinite(real) || real >= limit || real < -limit) {
            fail(error, QStringLiteral("The number %1 cannot be truncated").arg(value.toDouble()));
            return std::nullopt;
        }
        return qint64(real);
    }
    case QMetaType::QString: {
        bool ok = false;
        const qint64 number = value.toString().trimmed().toLongLong(&ok);
        if (ok)
            return number;
        // Text such as "12.5" gives none without setting `error`, so in an index it costs its own
        // entry and not the whole head.
        return std::nullopt;
    }
    default:
        return std::nullopt;
    }
}

std::optional<FileIndex> parseFileIndex(const QVariantMap& data, QString* error)
{
    return parseIndex<CloudFileIndexRecord>(
        data, QStringLiteral("fileIndex"), [error](const QVariantMap& entry) -> std::optional<CloudFileIndexRecord> {
            // Size and time are both converted before either is tested, so an unrepresentable time
            // is reported even beside a malformed size. An entry {"s": 120.7, "updatedAtMs":
            // "1000"} gives 120 bytes, one second after the epoch.
            const std::optional<qint64> size =
                integerOf(valueOr(entry, QStringLiteral("s"), QStringLiteral("sizeBytes")), error);
            const std::optional<qint64> ms =
                integerOf(valueOr(entry, QStringLiteral("m"), QStringLiteral("updatedAtMs")), error);
            if (!size || !ms)
                return std::nullopt;
            const std::optional<QDateTime> at = timeOf(*ms, error);
            if (!at)
                return std::nullopt;
            return CloudFileIndexRecord{hashOf(entry), *at, *size};
        });
}

std::optional<DeletedIndex> parseDeletedIndex(const QVariantMap& data, QString* error)
{
    return parseIndex<CloudDeletedIndexRecord>(
        data, QStringLiteral("deletedIndex"),
        [error](const QVariantMap& entry) -> std::optional<CloudDeletedIndexRecord> {
            const std::optional<qint64> ms = integerOf(entry.value(QStringLiteral("m")), error);
            if (!ms)
                return std::nullopt;
            const std::optional<QDateTime> at = timeOf(*ms, error);
            if (!at)
                return std::nullopt;
            return CloudDeletedIndexRecord{hashOf(entry), *at};
        });
}

QString contentHashForBytes(const QByteArray& bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

QCoro::Task<QString> contentHashForBytesAsync(QByteArray bytes)
{
    // Read before the move below, which may leave `bytes` empty.
    const qint64 size = bytes.size();
    auto hashing = BackgroundIsolateHelper::run(&contentHashForBytes, std::move(bytes),
                                                           {.payloadBytes = size});
    co_return co_await hashing;
}

} // namespace ProjectCloudManifestHelper
