#pragma once
// One invitation to a project: a document of the collection "Notifications"
// with type "invitation", written whole once and changed only by partial
// updates afterwards. Also the rows of a project's member list and the
// accounts an e-mail search finds.

#include "model/project/project_role.h"

#include <QDateTime>
#include <QString>
#include <QVariantMap>

#include <optional>

enum class ProjectInvitationStatus { pending, accepted, rejected, cancelled };

QString projectInvitationStatusText(ProjectInvitationStatus status);
// Any other text is pending.
ProjectInvitationStatus projectInvitationStatusFromText(const QString& text);

struct ProjectInvitationModel {
    static inline const QString collection = QStringLiteral("Notifications");
    static inline const QString type = QStringLiteral("invitation");

    QString uid;
    QString projectId;
    QString projectName;
    QString inviterUid;
    QString inviterName;
    QString inviteeEmail;
    std::optional<QString> inviteeUid;
    ProjectRole role = ProjectRole::view;
    ProjectInvitationStatus status = ProjectInvitationStatus::pending;
    QDateTime createdAt;
    QDateTime updatedAt;

    // Missing texts are empty, a missing invitee is none, missing dates are now.
    static ProjectInvitationModel fromMap(const QVariantMap& map);
    // The stored keys in their order; "inviteeUid" only when set.
    QVariantMap toMap() const;
    QString toString() const;

    bool operator==(const ProjectInvitationModel&) const = default;
};

struct ProjectMemberInfo {
    QString uid;
    QString displayName;
    QString email;
    ProjectRole role = ProjectRole::view;

    bool operator==(const ProjectMemberInfo&) const = default;
};

struct ProjectUserCandidate {
    QString uid;
    QString displayName;
    QString email;

    bool operator==(const ProjectUserCandidate&) const = default;
};
