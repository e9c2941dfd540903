#pragma once
// The record of an unfinished checklist that a chat may carry from an earlier
// turn: a goal and its open to-dos. Least form until the context helpers land:
// the record and its reader.

#include <QStringList>
#include <QVariantMap>

struct AiHarnessCheckpoint {
    QString goal;
    QStringList openTodos;
    qint64 updatedAtMs = 0;

    // The empty checkpoint for an empty map. Throws std::invalid_argument when
    // "updatedAtMs" is present and not a number.
    static AiHarnessCheckpoint fromMap(const QVariantMap& map);

    bool operator==(const AiHarnessCheckpoint&) const = default;
};
