#pragma once
// One project: the document of the collection "Projects" keyed by its uid.
// A plain value; changes are made with copyWith and replace the old value.

#include "model/project/project_role.h"
#include "model/support/support_tier.h"

#include <QDateTime>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <optional>

struct ProjectModel {
    QString uid;
    QString name;
    QString description;
    QString iconEmoji;
    QString typeId = QStringLiteral("flutter_app");
    std::optional<QString> localDiskPath;
    QString ownerUid;
    QStringList memberUids;
    QMap<QString, QString> memberRoles;
    QDateTime createdAt;
    QDateTime updatedAt;
    bool isSkillChanged = false;
    SupportTier supportTier = SupportTier::free;
    bool deployReadyNotification = false;

    // Missing keys take their defaults; `now` stands in for missing dates. A
    // document without "memberRoles" gets them derived from the members.
    static ProjectModel fromMap(const QVariantMap& map, const QDateTime& now);
    static ProjectModel fromMap(const QVariantMap& map);
    // The full document, in the stored key order, with "nameSortKey".
    QVariantMap toMap() const;
    QString toString() const;

    struct Changes {
        std::optional<QString> description;
        std::optional<QString> iconEmoji;
        std::optional<bool> isSkillChanged;
        std::optional<QString> localDiskPath;
        std::optional<QMap<QString, QString>> memberRoles;
        std::optional<QStringList> memberUids;
        std::optional<QString> name;
        std::optional<QString> ownerUid;
        std::optional<SupportTier> supportTier;
        std::optional<QString> typeId;
        std::optional<QDateTime> updatedAt;
    };
    ProjectModel copyWith(const Changes& changes) const;

    ProjectRole roleForMember(const QString& uid) const;
    bool isOwner(const QString& uid) const { return roleForMember(uid) == ProjectRole::owner; }

    // The name trimmed and lower-cased: the key of the name search.
    static QString nameSortKeyOf(const QString& name);

    bool operator==(const ProjectModel&) const = default;
};

// Trimmed and lower-cased: invitation addresses and the name-search query.
QString normalizeProjectEmail(const QString& text);

// Support opens and users who may load any project open every editor; others
// only the projects they are members of (the view role included).
bool projectRoleCanOpenProjectEditor(bool mayLoadExisting, const QString& uid, const ProjectModel& project,
                                     bool canOpenAsSupport = false);
bool projectCanInitiateCloudSync(const std::optional<QString>& uid, bool openedAsSupport, const ProjectModel& project);
QString projectCloudSyncBlockedReason(const std::optional<QString>& uid, bool openedAsSupport,
                                      const ProjectModel& project);
