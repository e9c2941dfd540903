// The vault of Google identities in the secure key store: which identity a
// save reuses, what compaction keeps and how it sorts, what a delete leaves
// active, and which credential files are migrated.

#include "services/firebase/integration_identity_vault_helper.h"

#include "infra/locale/get_secure_storage_helper.h"
#include "orvane/platform/plugin_registry.h"
#include "orvane/platform/secure_storage.h"
#include "secure_storage/file_secure_storage.h"
#include "support/coro_test.h"

#include <QTemporaryDir>
#include <QTimeZone>
#include <QUuid>

#include <gtest/gtest.h>

using json = nlohmann::ordered_json;
using Vault = IntegrationIdentityVaultHelper;

namespace {

json blobFor(const char* email, const char* refresh = "r")
{
    json blob = {{"tokens", {{"refresh_token", refresh}}}, {"loginScopes", {"email", "openid"}}};
    if (email)
        blob["user"] = {{"email", email}};
    return blob;
}

class IdentityVault : public ::testing::Test {
protected:
    void SetUp() override
    {
        orvane::platform::PluginRegistry::instance().registerService<orvane::platform::SecureStorage>(
            std::make_shared<orvane::secure_storage::FileSecureStorage>(m_folder.filePath(QStringLiteral("secure.json"))));
    }
    std::optional<QString> stored(const QString& key) { return runTask(GetSecureStorageHelper::read(key)); }
    QStringList labels()
    {
        QStringList out;
        for (const IntegrationIdentityModel& identity : runTask(Vault::listIdentities(m_uid)))
            out.append(identity.accountLabel);
        return out;
    }
    IntegrationIdentityModel identity(const char* id, const char* label, std::optional<QDateTime> updated = std::nullopt)
    {
        return {QString::fromUtf8(id), Vault::providerGoogle, QString::fromUtf8(label), {}, updated};
    }
    void writeIndex(const QList<IntegrationIdentityModel>& identities)
    {
        json array = json::array();
        for (const IntegrationIdentityModel& i : identities) {
            array.push_back(i.toJson());
            runTask(GetSecureStorageHelper::write(Vault::credentialKey(i.identityId, m_uid),
                                                             QString::fromStdString(blobFor("x").dump())));
        }
        runTask(GetSecureStorageHelper::write(Vault::indexKey(m_uid), QString::fromStdString(array.dump())));
    }

    QTemporaryDir m_folder;
    const QString m_uid = QStringLiteral("uid-1");
};

TEST_F(IdentityVault, ASaveReusesTheIdentityOfTheSameNormalisedEmailAndMovesItLastAndActive)
{
    const auto ada = runTask(Vault::saveCredential(blobFor(" Ada@Example.com "), QStringLiteral(" uid-1 "), {QStringLiteral("email")}));
    EXPECT_EQ(ada.accountLabel, QStringLiteral("Ada@Example.com"));
    EXPECT_FALSE(QUuid::fromString(ada.identityId).isNull());
    const auto bob = runTask(Vault::saveCredential(blobFor("bob@example.com"), m_uid, {}));
    const auto again = runTask(Vault::saveCredential(blobFor("ada@example.COM", "r2"), m_uid, {}));
    EXPECT_EQ(again.identityId, ada.identityId);
    EXPECT_EQ(labels(), (QStringList{QStringLiteral("bob@example.com"), QStringLiteral("ada@example.COM")}));
    EXPECT_EQ(runTask(Vault::activeIdentityId(m_uid)), ada.identityId);
    EXPECT_EQ(json::parse(stored(Vault::credentialKey(ada.identityId, m_uid))->toStdString())["tokens"]["refresh_token"], "r2");
    EXPECT_NE(bob.identityId, ada.identityId);

    // Without an e-mail among several identities: a new one with an empty label.
    const auto anonymous = runTask(Vault::saveCredential(blobFor(nullptr), m_uid, {}));
    EXPECT_EQ(anonymous.accountLabel, QString());
    EXPECT_EQ(runTask(Vault::listIdentities(m_uid)).size(), 3);
    // Saving needs the user.
    EXPECT_THROW(runTask(Vault::saveCredential(blobFor("a@b.c"), QStringLiteral("  "), {})), std::runtime_error);
}

TEST_F(IdentityVault, TheOnlyIdentityWithAnEmptyLabelIsReusedWhateverTheNewEmail)
{
    const auto first = runTask(Vault::saveCredential(blobFor(nullptr), m_uid, {}));
    const auto second = runTask(Vault::saveCredential(blobFor("eve@example.com"), m_uid, {}));
    EXPECT_EQ(second.identityId, first.identityId);
    EXPECT_EQ(labels(), QStringList{QStringLiteral("eve@example.com")});
}

TEST_F(IdentityVault, CompactionKeepsTheActiveOrTheNewestOfADuplicateAndSortsActiveFirstThenByLabel)
{
    const QDateTime t0 = QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC);
    // Neither duplicate active: the later one stays; the other's credential goes.
    writeIndex({identity("a", "same@x.com", t0), identity("b", " SAME@x.com", t0.addSecs(60)), identity("c", "zed@x.com"),
                identity("d", "", t0)});
    const auto kept = runTask(Vault::compactDuplicateIdentities(m_uid));
    QStringList ids;
    for (const auto& i : kept)
        ids.append(i.identityId);
    EXPECT_EQ(ids, (QStringList{QStringLiteral("d"), QStringLiteral("b"), QStringLiteral("c")}));
    EXPECT_EQ(stored(Vault::credentialKey(QStringLiteral("a"), m_uid)), std::nullopt);
    EXPECT_EQ(runTask(Vault::listIdentities(m_uid)).size(), 3);

    // The active one wins its group and leads, whatever the index order.
    const auto [sorted, dropped] = Vault::compactIdentitiesByAccountLabel(
        QStringLiteral("m"), {identity("z", "zoe@x.com"), identity("y", "mia@x.com", t0.addSecs(999)), identity("m", "Mia@x.com"),
                              identity("a", "amy@x.com")});
    QStringList order;
    for (const auto& i : sorted)
        order.append(i.identityId);
    EXPECT_EQ(order, (QStringList{QStringLiteral("m"), QStringLiteral("a"), QStringLiteral("z")}));
    EXPECT_EQ(dropped, QStringList{QStringLiteral("y")});
    // Members without a time never replace the first.
    EXPECT_EQ(Vault::winnerForDuplicateGroup({}, {identity("p", "q"), identity("r", "q")}).identityId, QStringLiteral("p"));
}

TEST_F(IdentityVault, DeletingTheActiveIdentityActivatesTheFirstLeftAndTheLastDeleteRemovesTheActiveKey)
{
    writeIndex({identity("a", "a@x"), identity("b", "b@x"), identity("c", "c@x")});
    runTask(Vault::setActiveIdentity(QStringLiteral("b"), m_uid));
    runTask(Vault::deleteIdentity(QStringLiteral("b"), m_uid));
    EXPECT_EQ(stored(Vault::activeKey(m_uid)), QStringLiteral("a"));
    EXPECT_EQ(stored(Vault::credentialKey(QStringLiteral("b"), m_uid)), std::nullopt);
    runTask(Vault::deleteIdentity(QStringLiteral("c"), m_uid));
    EXPECT_EQ(stored(Vault::activeKey(m_uid)), QStringLiteral("a"));
    runTask(Vault::deleteIdentity(QStringLiteral("a"), m_uid));
    EXPECT_EQ(stored(Vault::activeKey(m_uid)), std::nullopt);
    EXPECT_EQ(runTask(Vault::activeIdentity(m_uid)), std::nullopt);

    // An active key naming nobody reads as the first identity, unchanged.
    writeIndex({identity("k", "k@x"), identity("l", "l@x")});
    runTask(Vault::setActiveIdentity(QStringLiteral("gone"), m_uid));
    EXPECT_EQ(runTask(Vault::activeIdentityId(m_uid)), QStringLiteral("k"));
    EXPECT_EQ(stored(Vault::activeKey(m_uid)), QStringLiteral("gone"));
}

TEST_F(IdentityVault, OnlyACredentialFileWithARefreshTokenIsMigratedAndAFilledVaultIsLeftAlone)
{
    for (const json& notSignedIn : {json::object(), json{{"tokens", {{"access_token", "a"}}}},
                                    json{{"tokens", {{"refresh_token", "  "}}}}, json{{"tokens", "r"}}}) {
        EXPECT_EQ(runTask(Vault::migrateLegacyConfigstoreIfNeeded(notSignedIn, m_uid)), std::nullopt) << notSignedIn.dump();
    }
    EXPECT_EQ(runTask(Vault::migrateLegacyConfigstoreIfNeeded(std::nullopt, m_uid)), std::nullopt);
    EXPECT_TRUE(runTask(Vault::listIdentities(m_uid)).isEmpty());

    const auto migrated = runTask(Vault::migrateLegacyConfigstoreIfNeeded(blobFor("ada@x.com"), m_uid));
    ASSERT_TRUE(migrated.has_value());
    EXPECT_EQ(migrated->scopes, (QStringList{QStringLiteral("email"), QStringLiteral("openid")}));
    EXPECT_TRUE(runTask(Vault::hasStoredCredential(m_uid)));
    const auto again = runTask(Vault::migrateLegacyConfigstoreIfNeeded(blobFor("eve@x.com"), m_uid));
    EXPECT_EQ(again->identityId, migrated->identityId);
    EXPECT_EQ(labels(), QStringList{QStringLiteral("ada@x.com")});

    // An index that is not JSON reads as empty.
    runTask(GetSecureStorageHelper::write(Vault::indexKey(m_uid), QStringLiteral("{not json")));
    EXPECT_TRUE(runTask(Vault::listIdentities(m_uid)).isEmpty());
    EXPECT_FALSE(runTask(Vault::hasStoredCredential(m_uid)));
}

} // namespace
