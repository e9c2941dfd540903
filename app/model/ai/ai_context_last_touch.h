#pragma once
// One file edit of an agent turn as the chat remembers it: the edited path,
// the tool that edited it and a short description of the change.

#include <QString>
#include <QVariantMap>

struct AiContextLastTouch {
    QString path;
    QString tool;
    QString detail;

    // "path" and "tool", plus the trimmed "detail" when it is not empty.
    QVariantMap toMap() const;
    // Absent or non-text members read as empty texts.
    static AiContextLastTouch fromMap(const QVariantMap& map);
    // "path — detail", else "path (tool)", else the path; empty without a path.
    QString formatLine() const;

    bool operator==(const AiContextLastTouch&) const = default;
};
