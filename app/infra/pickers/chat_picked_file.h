#pragma once
// A local file the user picked to attach to a chat message or a support ticket.

#include <QString>
#include <QtGlobal>

struct ChatPickedFile {
    QString name;     // the last "/" segment of `path`
    QString path;     // absolute path on disk
    QString mimeType; // from the file name
    qint64 sizeBytes = 0;

    bool operator==(const ChatPickedFile&) const = default;
};
