#pragma once
// The file indexes of a project's cloud head document, and the content hash of
// file bytes (lower-case hexadecimal SHA-256).
//
// Index entries with missing or malformed values are skipped one by one. A
// number that cannot be represented (a real that cannot be truncated, a time
// beyond the representable range) is no malformed entry but a head that
// cannot be read: the parse reports it through `error` and the reader gives
// no head at all.

#include <QByteArray>
#include <QDateTime>
#include <QMap>
#include <QString>
#include <QVariantMap>

#include <QCoro/QCoroTask>

#include <optional>

struct CloudFileIndexRecord {
    std::optional<QString> contentHash;
    QDateTime lastModified; // local time
    qint64 sizeBytes = 0;
    bool operator==(const CloudFileIndexRecord&) const = default;
};

struct CloudDeletedIndexRecord {
    std::optional<QString> contentHash;
    QDateTime deletedAt; // local time
    bool operator==(const CloudDeletedIndexRecord&) const = default;
};

namespace ProjectCloudManifestHelper {

using FileIndex = QMap<QString, CloudFileIndexRecord>;
using DeletedIndex = QMap<QString, CloudDeletedIndexRecord>;

// A document number: an integer as it is, a real truncated, a text holding an
// integer parsed; none for anything else. `error` is set for a real that cannot
// be truncated.
std::optional<qint64> integerOf(const QVariant& value, QString* error = nullptr);

// The index under "fileIndex" (size "s", else "sizeBytes"; time "m", else
// "updatedAtMs"; hash "h"), or none when the key is absent, is not a map or
// yields no valid entry.
std::optional<FileIndex> parseFileIndex(const QVariantMap& data, QString* error = nullptr);
// The index under "deletedIndex" (time "m", hash "h"), as parseFileIndex.
std::optional<DeletedIndex> parseDeletedIndex(const QVariantMap& data, QString* error = nullptr);

QString contentHashForBytes(const QByteArray& bytes);
// The same on a background worker from 24576 bytes on, inline below that.
QCoro::Task<QString> contentHashForBytesAsync(QByteArray bytes);

} // namespace ProjectCloudManifestHelper
