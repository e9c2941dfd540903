#pragma once
// One person's presence in an open project: the document named by their uid
// in the project's "EditorPresence" sub-collection. A plain value.

#include <QDateTime>
#include <QString>
#include <QVariantMap>

#include <chrono>
#include <optional>

enum class ProjectEditorPresenceMode { view, edit };

QString projectEditorPresenceModeName(ProjectEditorPresenceMode mode);

struct ProjectEditorPresenceModel {
    // An entry older than this is gone for readers; exactly this old still counts.
    static constexpr std::chrono::seconds expiry{120};

    QString uid;
    QString displayName;
    bool isSupport = false;
    ProjectEditorPresenceMode mode = ProjectEditorPresenceMode::view;
    // Local time; none while the server timestamp of the last write is unresolved.
    std::optional<QDateTime> heartbeatAt;

    static ProjectEditorPresenceModel fromMap(const QVariantMap& map);
    QVariantMap toMap() const;
    QString toString() const;

    bool isExpired(const QDateTime& now) const;
    // By the application clock.
    bool isExpired() const;

    // The incoming snapshot of this entry, keeping this entry's heartbeat (and
    // name) while the incoming one's server timestamp is still pending.
    ProjectEditorPresenceModel mergeIncomingSnapshot(const ProjectEditorPresenceModel& incoming) const;

    bool operator==(const ProjectEditorPresenceModel&) const = default;
};
