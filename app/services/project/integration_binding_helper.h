#pragma once
// A project's bindings to the resources of integration providers (for now the
// Google binding: the Firebase project the app is linked to), kept in the
// project folder as ".orvane/integrations.json"; the registry of providers
// with the agent tools each denies; and which Firebase project a request of
// the agent may act on.

#include "services/firebase/firebase_config_model.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <QCoro/QCoroTask>

#include <optional>
#include <utility>

struct IntegrationBindingModel {
    QString providerId;
    QString resourceId;
    std::optional<QString> resourceName;
    std::optional<QString> identityId;
    std::optional<QString> regionId;
    QVariantMap extra;
    std::optional<QDateTime> updatedAt;

    bool isLinked() const { return !resourceId.trimmed().isEmpty(); }
    IntegrationBindingModel copyWith(std::optional<QString> identity, std::optional<QDateTime> updated) const;
    bool operator==(const IntegrationBindingModel&) const = default;
};

struct IntegrationBindingsCacheModel {
    // By provider id, in the file's order.
    QList<std::pair<QString, IntegrationBindingModel>> bindings;
    std::optional<QDateTime> updatedAt;

    std::optional<IntegrationBindingModel> forProvider(const QString& providerId) const;
};

enum class FirebaseBridgeProjectBlockReason { notLinked, crossProject };

struct FirebaseBridgeProjectResolution {
    std::optional<QString> projectId;
    std::optional<FirebaseBridgeProjectBlockReason> blockReason;
    std::optional<QString> boundProjectId;
    bool isLinked() const { return projectId && !projectId->trimmed().isEmpty(); }
};

class IntegrationBindingHelper {
public:
    static inline const QString googleProviderId = QStringLiteral("google");
    static inline const QString relativePath = QStringLiteral(".orvane/integrations.json");

    // The file of a project root (backslashes as "/", trimmed); empty for an empty root.
    static QString filePath(const QString& projectRoot);
    // Never fails: a missing, unreadable or malformed file is an empty cache.
    static IntegrationBindingsCacheModel readCacheSync(const QString& projectRoot);
    static IntegrationBindingsCacheModel parse(const QByteArray& content);
    // Throws when the folder or the file cannot be written; nothing for an empty root.
    static void writeCache(const IntegrationBindingsCacheModel& cache, const QString& projectRoot);
    static QByteArray encode(const IntegrationBindingsCacheModel& cache, const QDateTime& now);
    static void upsertBinding(IntegrationBindingModel binding, const QString& projectRoot);
    static void removeBinding(const QString& providerId, const QString& projectRoot);
    static std::optional<IntegrationBindingModel> linkedFirebaseBindingSync(const QString& projectRoot);
    // The link document wins over the file: a document that is not connected gives none.
    static QCoro::Task<std::optional<IntegrationBindingModel>> linkedFirebaseBinding(QString projectId,
                                                                                   QString projectRoot);
    // After a sign-in: the file's Google binding when it names a project, else
    // the connected link document's, else the project id the folder's own
    // Firebase files name; none otherwise.
    static QCoro::Task<std::optional<IntegrationBindingModel>> firebaseBinding(QString projectId, QString projectRoot);
    static void syncFirebaseBindingFromConfig(const FirebaseConfigModel& config,
                                              const std::optional<QString>& identityId, const QString& projectRoot);
    static FirebaseBridgeProjectResolution resolveBridgeProject(const std::optional<IntegrationBindingModel>& binding,
                                                                const std::optional<QString>& requestedProjectId);

    IntegrationBindingHelper() = delete;
};

struct IntegrationToolPolicyRule {
    QString toolName;
    QString reason;
};

struct IntegrationSpecModel {
    QString id;
    QString displayName;
    bool enabled = false;
    bool comingSoon = false;
    std::optional<QString> mcpServerName;
    int mcpToolCount = 0;
    QList<IntegrationToolPolicyRule> deniedTools;
};

class IntegrationRegistryHelper {
public:
    static const QList<IntegrationSpecModel>& all();
    static QList<IntegrationSpecModel> activeSpecs();
    static std::optional<IntegrationSpecModel> specFor(const QString& providerId);
    static QStringList deniedToolNamesFor(const IntegrationSpecModel& entry);
    IntegrationRegistryHelper() = delete;
};
