#pragma once
// The record of a user project's link to a Firebase project: the document
// "Projects/<projectId>/FirebaseConfig/config", written whole. Also the two
// small shapes the link is read as: a project of the signed-in account and
// the project a local project is linked to.

#include <QDateTime>
#include <QString>
#include <QVariantMap>

#include <optional>

struct FirebaseConfigModel {
    static inline const QString collectionSegment = QStringLiteral("FirebaseConfig");
    static inline const QString documentId = QStringLiteral("config");

    QString uid;
    QString projectId;
    QString firebaseProjectId;
    QString firebaseProjectName;
    bool isConnected = false;
    bool remoteConfigSeeded = false;
    QVariantMap appIds;
    QDateTime updatedAt;

    // "Projects/<projectId>/FirebaseConfig".
    static QString collectionFor(const QString& projectId);
    // Missing members read as their defaults; a missing `updatedAt` as `now`.
    static FirebaseConfigModel fromMap(const QVariantMap& map, const QDateTime& now);
    QVariantMap toMap() const;
};

// One Firebase project of the signed-in account. Equal by project id.
struct FirebaseProjectSummary {
    QString projectId;
    QString displayName;

    // "<display name> (<project id>)".
    QString text() const;
    bool operator==(const FirebaseProjectSummary& other) const { return projectId == other.projectId; }
};

// The Firebase project a local project is linked to.
struct FirebaseLinkedProjectInfo {
    QString projectId;
    std::optional<QString> displayName;

    // Both trimmed; a blank name is none.
    static FirebaseLinkedProjectInfo of(const QString& projectId, const QString& displayName = QString());
    bool operator==(const FirebaseLinkedProjectInfo&) const = default;
};
