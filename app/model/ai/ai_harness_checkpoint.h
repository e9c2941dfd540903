#pragma once
// The record of an unfinished checklist that a chat may carry from an earlier
// turn: a goal and its open to-dos. Read leniently: a member of the wrong kind
// (a time that is not a number, to-dos that are not a list) reads as absent;
// to-dos are trimmed, without blanks or repeats. Whether a checkpoint is empty
// and when it is stale: AiChatFreshnessHelper.

#include <QStringList>
#include <QVariantMap>

struct AiHarnessCheckpoint {
    QString goal;
    QStringList openTodos;
    qint64 updatedAtMs = 0;

    // The empty checkpoint for an empty map.
    static AiHarnessCheckpoint fromMap(const QVariantMap& map);

    bool operator==(const AiHarnessCheckpoint&) const = default;
};
