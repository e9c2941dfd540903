// The user's Google identities for the Firebase command line, kept in the secure key store.
#include "services/firebase/integration_identity_vault_helper.h"

#include "infra/locale/get_secure_storage_helper.h"

#include <QUuid>

#include <algorithm>
#include <stdexcept>

using json = nlohmann::ordered_json;

namespace {

QString memberText(const json& object, const char* member)
{
    if (!object.is_object())
        return {};
    const auto found = object.find(member);
    if (found == object.end() || found->is_null())
        return {};
    if (found->is_string())
        return QString::fromStdString(found->get<std::string>());
    return QString::fromStdString(found->dump());
}

std::optional<json> decodeJson(const std::optional<QString>& text)
{
    if (!text || text->trimmed().isEmpty())
        return std::nullopt;
    try {
        return json::parse(text->toStdString());
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

QString newIdentityId()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

} // namespace

json IntegrationIdentityModel::toJson() const
{
    json out = json::object();
    out["identityId"] = identityId.toStdString();
    out["providerId"] = providerId.toStdString();
    out["accountLabel"] = accountLabel.toStdString();
    json list = json::array();
    for (const QString& scope : scopes)
        list.push_back(scope.toStdString());
    out["scopes"] = list;
    if (updatedAt)
        out["updatedAt"] = updatedAt->toUTC().toString(Qt::ISODateWithMs).toStdString();
    return out;
}

IntegrationIdentityModel IntegrationIdentityModel::fromJson(const json& value)
{
    IntegrationIdentityModel model;
    model.identityId = memberText(value, "identityId");
    model.providerId = memberText(value, "providerId");
    model.accountLabel = memberText(value, "accountLabel");
    if (value.is_object() && value.contains("scopes") && value["scopes"].is_array()) {
        for (const json& scope : value["scopes"])
            model.scopes.append(scope.is_string() ? QString::fromStdString(scope.get<std::string>())
                                                  : QString::fromStdString(scope.dump()));
    }
    const QString updated = memberText(value, "updatedAt");
    if (!updated.isEmpty()) {
        const QDateTime parsed = QDateTime::fromString(updated, Qt::ISODateWithMs);
        if (parsed.isValid())
            model.updatedAt = parsed.toUTC();
    }
    return model;
}

QString IntegrationIdentityVaultHelper::indexKey(const QString& userId)
{
    return QStringLiteral("integration_idx_") + userId.trimmed() + u'_' + providerGoogle;
}

QString IntegrationIdentityVaultHelper::activeKey(const QString& userId)
{
    return QStringLiteral("integration_active_") + userId.trimmed() + u'_' + providerGoogle;
}

QString IntegrationIdentityVaultHelper::credentialKey(const QString& identityId, const QString& userId)
{
    return QStringLiteral("integration_cred_") + userId.trimmed() + u'_' + providerGoogle + u'_' + identityId.trimmed();
}

QString IntegrationIdentityVaultHelper::normalizeAccountLabel(const QString& label)
{
    return label.trimmed().toLower();
}

bool IntegrationIdentityVaultHelper::blobIsUsable(const json& blob)
{
    if (!blob.is_object() || !blob.contains("tokens") || !blob["tokens"].is_object())
        return false;
    return !memberText(blob["tokens"], "refresh_token").trimmed().isEmpty();
}

bool IntegrationIdentityVaultHelper::legacyBlobLooksSignedIn(const std::optional<json>& blob)
{
    return blob && blob->is_object() && !blob->empty() && blobIsUsable(*blob);
}

QString IntegrationIdentityVaultHelper::emailFromCredentialBlob(const json& blob)
{
    if (!blob.is_object() || !blob.contains("user") || !blob["user"].is_object())
        return {};
    return memberText(blob["user"], "email").trimmed();
}

QStringList IntegrationIdentityVaultHelper::scopesOf(const json& blob)
{
    QStringList scopes;
    if (blob.is_object() && blob.contains("loginScopes") && blob["loginScopes"].is_array()) {
        for (const json& scope : blob["loginScopes"])
            scopes.append(scope.is_string() ? QString::fromStdString(scope.get<std::string>())
                                            : QString::fromStdString(scope.dump()));
    }
    return scopes;
}

std::optional<QString> IntegrationIdentityVaultHelper::matchingIdentityId(
    const QString& email, const QList<IntegrationIdentityModel>& identities)
{
    const QString wanted = normalizeAccountLabel(email);
    if (wanted.isEmpty())
        return std::nullopt;
    for (const IntegrationIdentityModel& identity : identities) {
        if (normalizeAccountLabel(identity.accountLabel) == wanted)
            return identity.identityId;
    }
    return std::nullopt;
}

QString IntegrationIdentityVaultHelper::resolveIdentityId(const QString& email, const std::function<QString()>& makeId,
                                                          const QList<IntegrationIdentityModel>& identities)
{
    if (const auto match = matchingIdentityId(email, identities))
        return *match;
    if (identities.size() == 1 && normalizeAccountLabel(identities.first().accountLabel).isEmpty())
        return identities.first().identityId;
    return makeId();
}

IntegrationIdentityModel IntegrationIdentityVaultHelper::winnerForDuplicateGroup(
    const QString& activeId, const QList<IntegrationIdentityModel>& group)
{
    if (!activeId.isEmpty()) {
        for (const IntegrationIdentityModel& member : group) {
            if (member.identityId == activeId)
                return member;
        }
    }
    IntegrationIdentityModel choice = group.first();
    for (qsizetype i = 1; i < group.size(); ++i) {
        const IntegrationIdentityModel& member = group[i];
        if (member.updatedAt && (!choice.updatedAt || *member.updatedAt > *choice.updatedAt))
            choice = member;
    }
    return choice;
}

std::pair<QList<IntegrationIdentityModel>, QStringList> IntegrationIdentityVaultHelper::compactIdentitiesByAccountLabel(
    const std::optional<QString>& activeIdIn, const QList<IntegrationIdentityModel>& identities)
{
    const QString activeId = activeIdIn.value_or(QString()).trimmed();
    QStringList groupOrder;
    QHash<QString, QList<IntegrationIdentityModel>> groups;
    QList<IntegrationIdentityModel> ungrouped;
    for (const IntegrationIdentityModel& identity : identities) {
        const QString label = normalizeAccountLabel(identity.accountLabel);
        if (label.isEmpty()) {
            ungrouped.append(identity);
            continue;
        }
        if (!groups.contains(label))
            groupOrder.append(label);
        groups[label].append(identity);
    }
    QList<IntegrationIdentityModel> kept;
    QStringList dropped;
    for (const QString& label : groupOrder) {
        const QList<IntegrationIdentityModel>& group = groups[label];
        const IntegrationIdentityModel winner = winnerForDuplicateGroup(activeId, group);
        kept.append(winner);
        for (const IntegrationIdentityModel& member : group) {
            if (member.identityId != winner.identityId)
                dropped.append(member.identityId);
        }
    }
    kept.append(ungrouped);
    std::stable_sort(kept.begin(), kept.end(), [&](const IntegrationIdentityModel& a, const IntegrationIdentityModel& b) {
        const bool aActive = !activeId.isEmpty() && a.identityId == activeId;
        const bool bActive = !activeId.isEmpty() && b.identityId == activeId;
        if (aActive != bActive)
            return aActive;
        return a.accountLabel.toLower() < b.accountLabel.toLower();
    });
    return {kept, dropped};
}

QCoro::Task<QList<IntegrationIdentityModel>> IntegrationIdentityVaultHelper::listIdentities(QString userId)
{
    userId = userId.trimmed();
    QList<IntegrationIdentityModel> identities;
    if (userId.isEmpty())
        co_return identities;
    std::optional<QString> raw;
    try {
        auto reading = GetSecureStorageHelper::read(indexKey(userId));
        raw = co_await reading;
    } catch (const std::exception&) {
        co_return identities;
    }
    const std::optional<json> decoded = decodeJson(raw);
    if (!decoded || !decoded->is_array())
        co_return identities;
    for (const json& entry : *decoded) {
        if (!entry.is_object())
            continue;
        IntegrationIdentityModel identity = IntegrationIdentityModel::fromJson(entry);
        if (!identity.identityId.isEmpty())
            identities.append(identity);
    }
    co_return identities;
}

QCoro::Task<QString> IntegrationIdentityVaultHelper::readActiveRaw(QString userId)
{
    try {
        auto reading = GetSecureStorageHelper::read(activeKey(userId));
        const std::optional<QString> raw = co_await reading;
        co_return raw.value_or(QString()).trimmed();
    } catch (const std::exception&) {
        co_return QString();
    }
}

QCoro::Task<std::optional<IntegrationIdentityModel>> IntegrationIdentityVaultHelper::activeIdentity(QString userId)
{
    userId = userId.trimmed();
    if (userId.isEmpty())
        co_return std::nullopt;
    auto reading = readActiveRaw(userId);
    const QString active = co_await reading;
    auto listing = listIdentities(userId);
    const QList<IntegrationIdentityModel> identities = co_await listing;
    if (identities.isEmpty())
        co_return std::nullopt;
    for (const IntegrationIdentityModel& identity : identities) {
        if (!active.isEmpty() && identity.identityId == active)
            co_return identity;
    }
    co_return identities.first();
}

QCoro::Task<std::optional<QString>> IntegrationIdentityVaultHelper::activeIdentityId(QString userId)
{
    auto finding = activeIdentity(userId);
    const std::optional<IntegrationIdentityModel> active = co_await finding;
    if (!active)
        co_return std::nullopt;
    co_return active->identityId;
}

QCoro::Task<void> IntegrationIdentityVaultHelper::setActiveIdentity(QString identityId, QString userId)
{
    identityId = identityId.trimmed();
    userId = userId.trimmed();
    if (identityId.isEmpty() || userId.isEmpty())
        co_return;
    auto writing = GetSecureStorageHelper::write(activeKey(userId), identityId);
    co_await writing;
}

QCoro::Task<std::optional<json>> IntegrationIdentityVaultHelper::readCredentialBlob(QString userId)
{
    userId = userId.trimmed();
    if (userId.isEmpty())
        co_return std::nullopt;
    auto finding = activeIdentityId(userId);
    const std::optional<QString> id = co_await finding;
    if (!id || id->isEmpty())
        co_return std::nullopt;
    std::optional<QString> raw;
    try {
        auto reading = GetSecureStorageHelper::read(credentialKey(*id, userId));
        raw = co_await reading;
    } catch (const std::exception&) {
        co_return std::nullopt;
    }
    std::optional<json> decoded = decodeJson(raw);
    if (!decoded || !decoded->is_object())
        co_return std::nullopt;
    co_return decoded;
}

QCoro::Task<bool> IntegrationIdentityVaultHelper::hasStoredCredential(QString userId)
{
    auto reading = readCredentialBlob(userId);
    const std::optional<json> blob = co_await reading;
    co_return blob && blobIsUsable(*blob);
}

QCoro::Task<void> IntegrationIdentityVaultHelper::writeIndex(QString userId, QList<IntegrationIdentityModel> identities)
{
    json array = json::array();
    for (const IntegrationIdentityModel& identity : identities)
        array.push_back(identity.toJson());
    auto writing = GetSecureStorageHelper::write(indexKey(userId), QString::fromStdString(array.dump()));
    co_await writing;
}

QCoro::Task<IntegrationIdentityModel> IntegrationIdentityVaultHelper::saveCredential(json blob, QString userId,
                                                                                     QStringList scopes)
{
    userId = userId.trimmed();
    if (userId.isEmpty())
        throw std::runtime_error(userIdRequiredText.toStdString());
    const QString email = emailFromCredentialBlob(blob);
    auto compacting = compactDuplicateIdentities(userId);
    const QList<IntegrationIdentityModel> identities = co_await compacting;
    IntegrationIdentityModel identity;
    identity.identityId = resolveIdentityId(email, newIdentityId, identities);
    identity.providerId = providerGoogle;
    identity.accountLabel = email;
    identity.scopes = scopes;
    identity.updatedAt = QDateTime::currentDateTimeUtc();
    auto writingBlob =
        GetSecureStorageHelper::write(credentialKey(identity.identityId, userId), QString::fromStdString(blob.dump()));
    co_await writingBlob;
    QList<IntegrationIdentityModel> index;
    for (const IntegrationIdentityModel& other : identities) {
        if (other.identityId != identity.identityId)
            index.append(other);
    }
    index.append(identity);
    auto writingIndex = writeIndex(userId, index);
    co_await writingIndex;
    auto activating = setActiveIdentity(identity.identityId, userId);
    co_await activating;
    co_return identity;
}

QCoro::Task<QList<IntegrationIdentityModel>> IntegrationIdentityVaultHelper::compactDuplicateIdentities(QString userId)
{
    userId = userId.trimmed();
    auto listing = listIdentities(userId);
    const QList<IntegrationIdentityModel> identities = co_await listing;
    if (userId.isEmpty())
        co_return identities;
    auto reading = readActiveRaw(userId);
    const QString active = co_await reading;
    auto [kept, dropped] = compactIdentitiesByAccountLabel(active, identities);
    if (!dropped.isEmpty()) {
        for (const QString& id : dropped) {
            auto removing = GetSecureStorageHelper::remove(credentialKey(id, userId));
            co_await removing;
        }
        auto writing = writeIndex(userId, kept);
        co_await writing;
    }
    co_return kept;
}

QCoro::Task<void> IntegrationIdentityVaultHelper::deleteIdentity(QString identityId, QString userId)
{
    identityId = identityId.trimmed();
    userId = userId.trimmed();
    if (identityId.isEmpty() || userId.isEmpty())
        co_return;
    auto removing = GetSecureStorageHelper::remove(credentialKey(identityId, userId));
    co_await removing;
    auto listing = listIdentities(userId);
    const QList<IntegrationIdentityModel> identities = co_await listing;
    QList<IntegrationIdentityModel> remaining;
    for (const IntegrationIdentityModel& identity : identities) {
        if (identity.identityId != identityId)
            remaining.append(identity);
    }
    auto writing = writeIndex(userId, remaining);
    co_await writing;
    auto reading = readActiveRaw(userId);
    const QString active = co_await reading;
    if (active != identityId)
        co_return;
    if (remaining.isEmpty()) {
        auto clearing = GetSecureStorageHelper::remove(activeKey(userId));
        co_await clearing;
    } else {
        auto activating = setActiveIdentity(remaining.first().identityId, userId);
        co_await activating;
    }
}

QCoro::Task<std::optional<IntegrationIdentityModel>> IntegrationIdentityVaultHelper::migrateLegacyConfigstoreIfNeeded(
    std::optional<json> blob, QString userId)
{
    userId = userId.trimmed();
    if (userId.isEmpty() || !legacyBlobLooksSignedIn(blob))
        co_return std::nullopt;
    auto checking = hasStoredCredential(userId);
    if (co_await checking) {
        auto finding = activeIdentity(userId);
        const std::optional<IntegrationIdentityModel> active = co_await finding;
        co_return active;
    }
    auto saving = saveCredential(*blob, userId, scopesOf(*blob));
    const IntegrationIdentityModel saved = co_await saving;
    co_return saved;
}
