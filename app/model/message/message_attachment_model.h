#pragma once
// A file attached to a sent message (already uploaded to the cloud file
// store), and a file picked in the composer that still waits for its upload.

#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <optional>

struct MessageAttachmentModel {
    QString id;
    QString fileName;
    QString mimeType = QStringLiteral("application/octet-stream");
    qint64 sizeBytes = 0;
    QString storageUrl;  // download address in the cloud file store
    QString storagePath; // object path in the cloud file store

    // Never fails: missing texts read as empty (the MIME type as
    // "application/octet-stream"); a size that is no integer is parsed as an
    // integer literal, else 0.
    static MessageAttachmentModel fromMap(const QVariantMap& map);
    // Always all six keys, in keyOrder().
    QVariantMap toMap() const;
    static const QStringList& keyOrder();
    QString toString() const;

    bool operator==(const MessageAttachmentModel&) const = default;
};

struct ChatPendingAttachmentModel {
    QString id;
    QString fileName;
    QString mimeType;
    qint64 sizeBytes = 0;
    QString localPath; // the picked file on disk

    QString toString() const;

    bool operator==(const ChatPendingAttachmentModel&) const = default;
};

// An integer literal as the stores' readers take it: optional sign, decimal
// digits or hexadecimal digits after "0x", surrounding white space ignored.
std::optional<qint64> parseIntegerLiteral(const QString& text);
// An integer unchanged, another number cut to an integer, a text as an integer
// literal; none otherwise.
std::optional<qint64> readIntegerValue(const QVariant& value);
// A map printed as a map ("{key: value, ...}"), keys in the given order first.
QString printMap(const QVariantMap& map, const QStringList& order = {});
