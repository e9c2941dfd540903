#pragma once
// What a read of the document store gives back.

#include <QDateTime>
#include <QList>
#include <QString>
#include <QVariantMap>

namespace orvane::platform::firebase {

struct DocumentSnapshot {
    QString path;      // full document path, "Users/u1" or "Projects/p1/Chats/c1"
    QString id;        // the last segment of the path
    bool exists = false;
    QVariantMap data;  // empty when the document does not exist
    // Changes with every write of the document (0 while it does not exist);
    // transactions compare it to detect conflicting writes.
    qint64 version = 0;
    QDateTime updateTime; // UTC; invalid while the document does not exist
    bool isFromCache = false; // the local store always answers from its own data
};

struct QuerySnapshot {
    QList<DocumentSnapshot> documents; // in query order
    bool isFromCache = false;
};

} // namespace orvane::platform::firebase
