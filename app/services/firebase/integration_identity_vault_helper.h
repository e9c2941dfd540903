#pragma once
// The user's Google identities for the Firebase command line, kept in the
// secure key store: one index of identities per user, the id of the active
// one, and one credential blob (the CLI's credential file as compact JSON)
// per identity. Only an identity's account label is ever shown; the blobs
// never leave the store except as the CLI's own credential file.

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <nlohmann/json.hpp>

#include <functional>
#include <optional>
#include <utility>

struct IntegrationIdentityModel {
    QString identityId;
    QString providerId;
    QString accountLabel;
    QStringList scopes;
    std::optional<QDateTime> updatedAt;

    nlohmann::ordered_json toJson() const;
    // Missing texts read as empty, scopes only from a list, updatedAt none
    // when absent or unparsable.
    static IntegrationIdentityModel fromJson(const nlohmann::ordered_json& value);
    bool operator==(const IntegrationIdentityModel&) const = default;
};

class IntegrationIdentityVaultHelper {
public:
    static inline const QString providerGoogle = QStringLiteral("google");
    static inline const QString userIdRequiredText =
        QStringLiteral("Orvane user id required to store integration identity.");

    static QCoro::Task<QList<IntegrationIdentityModel>> listIdentities(QString userId);
    static QCoro::Task<std::optional<IntegrationIdentityModel>> activeIdentity(QString userId);
    static QCoro::Task<std::optional<QString>> activeIdentityId(QString userId);
    static QCoro::Task<void> setActiveIdentity(QString identityId, QString userId);
    static QCoro::Task<std::optional<nlohmann::ordered_json>> readCredentialBlob(QString userId);
    static QCoro::Task<bool> hasStoredCredential(QString userId);
    // Fails with userIdRequiredText without a user id; store failures pass on.
    static QCoro::Task<IntegrationIdentityModel> saveCredential(nlohmann::ordered_json blob, QString userId,
                                                                QStringList scopes);
    static QCoro::Task<void> deleteIdentity(QString identityId, QString userId);
    static QCoro::Task<std::optional<IntegrationIdentityModel>> migrateLegacyConfigstoreIfNeeded(
        std::optional<nlohmann::ordered_json> blob, QString userId);
    static QCoro::Task<QList<IntegrationIdentityModel>> compactDuplicateIdentities(QString userId);

    static bool legacyBlobLooksSignedIn(const std::optional<nlohmann::ordered_json>& blob);
    // "tokens" is an object with a non-blank "refresh_token".
    static bool blobIsUsable(const nlohmann::ordered_json& blob);
    static QString normalizeAccountLabel(const QString& label);
    static std::pair<QList<IntegrationIdentityModel>, QStringList> compactIdentitiesByAccountLabel(
        const std::optional<QString>& activeId, const QList<IntegrationIdentityModel>& identities);
    static QString resolveIdentityId(const QString& email, const std::function<QString()>& makeId,
                                     const QList<IntegrationIdentityModel>& identities);
    static std::optional<QString> matchingIdentityId(const QString& email,
                                                     const QList<IntegrationIdentityModel>& identities);
    static IntegrationIdentityModel winnerForDuplicateGroup(const QString& activeId,
                                                            const QList<IntegrationIdentityModel>& group);
    static QString emailFromCredentialBlob(const nlohmann::ordered_json& blob);
    static QStringList scopesOf(const nlohmann::ordered_json& blob);

    static QString indexKey(const QString& userId);
    static QString activeKey(const QString& userId);
    static QString credentialKey(const QString& identityId, const QString& userId);

    IntegrationIdentityVaultHelper() = delete;

private:
    static QCoro::Task<QString> readActiveRaw(QString userId);
    static QCoro::Task<void> writeIndex(QString userId, QList<IntegrationIdentityModel> identities);
};
