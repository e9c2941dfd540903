// A project's integration bindings: the file's format and order, the link
// document that wins over it, the MCP estimate of a linked project, and which
// Firebase project an agent request may use.

#include "firebase_link_fixture.h"

#include "services/ai/context/conversation_context_helper.h"
#include "services/ai/context/integration_mcp_attach_helper.h"
#include "services/project/integration_binding_helper.h"
#include "infra/json/json_variant.h"

#include <QDir>
#include <QFile>

#include <nlohmann/json.hpp>

using namespace firebase_link_test;

namespace {

QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeAll(const QString& path, const QByteArray& content)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
}

IntegrationBindingModel google(const QString& id, const QString& name = QString())
{
    IntegrationBindingModel binding;
    binding.providerId = IntegrationBindingHelper::googleProviderId;
    binding.resourceId = id;
    if (!name.isEmpty())
        binding.resourceName = name;
    return binding;
}

} // namespace

TEST(IntegrationBindings, TheFileKeepsItsOrderReplacesInPlaceAndWritesOnlyWhatIsSet)
{
    QTemporaryDir root;
    const QString file = IntegrationBindingHelper::filePath(root.path());
    writeAll(file, "[1, 2]");
    EXPECT_TRUE(IntegrationBindingHelper::readCacheSync(root.path()).bindings.isEmpty());

    writeAll(file, R"({"bindings": {"github": {"providerId": "github", "resourceId": "org/repo"},
                                    "google": {"providerId": "google", "resourceId": "old", "resourceName": "Old"},
                                    "broken": 3}})");
    IntegrationBindingHelper::upsertBinding(google("shop-live"), root.path());
    const IntegrationBindingsCacheModel cache = IntegrationBindingHelper::readCacheSync(root.path());
    ASSERT_EQ(cache.bindings.size(), 2);
    EXPECT_EQ(cache.bindings[0].first, "github");
    EXPECT_EQ(cache.bindings[1].first, "google");
    EXPECT_EQ(cache.bindings[1].second.resourceId, "shop-live");
    EXPECT_EQ(cache.bindings[1].second.resourceName, std::nullopt);
    EXPECT_TRUE(cache.updatedAt);
    const nlohmann::ordered_json written = nlohmann::ordered_json::parse(readAll(file).toStdString());
    QStringList keys;
    for (auto it = written["bindings"]["google"].begin(); it != written["bindings"]["google"].end(); ++it)
        keys << QString::fromStdString(it.key());
    EXPECT_EQ(keys, (QStringList{"providerId", "resourceId", "updatedAt"}));
    EXPECT_TRUE(readAll(file).endsWith("}\n"));
    EXPECT_FALSE(readAll(file).contains("\n  ")); // no indentation

    // A list file is replaced by a proper object on the next write.
    writeAll(file, "[]");
    IntegrationBindingHelper::upsertBinding(google("shop-live", "Shop"), root.path());
    EXPECT_EQ(IntegrationBindingHelper::linkedFirebaseBindingSync(root.path())->resourceName, "Shop");
    IntegrationBindingHelper::removeBinding(" google ", root.path());
    EXPECT_EQ(IntegrationBindingHelper::linkedFirebaseBindingSync(root.path()), std::nullopt);
}

class IntegrationBindingLink : public FirebaseLinkFixture {};

TEST_F(IntegrationBindingLink, TheLinkDocumentWinsOverTheFileAndABrokenLinkGivesNone)
{
    QTemporaryDir root;
    IntegrationBindingHelper::upsertBinding(google("from-file"), root.path());
    EXPECT_EQ(runTask(IntegrationBindingHelper::linkedFirebaseBinding("p1", root.path()))->resourceId, "from-file");

    storeLink({{"firebaseProjectId", "from-cloud"}, {"isConnected", false}});
    EXPECT_EQ(runTask(IntegrationBindingHelper::linkedFirebaseBinding("p1", root.path())), std::nullopt);

    storeLink({{"firebaseProjectId", " from-cloud "},
               {"firebaseProjectName", "Cloud"},
               {"isConnected", true},
               {"appIds", QVariantMap{{"identityId", "id-7"}}}});
    const std::optional<IntegrationBindingModel> linked =
        runTask(IntegrationBindingHelper::linkedFirebaseBinding("p1", root.path()));
    ASSERT_TRUE(linked);
    EXPECT_EQ(linked->resourceId, "from-cloud");
    EXPECT_EQ(linked->resourceName, "Cloud");
    EXPECT_EQ(linked->identityId, "id-7");

    // A saved connection writes the file's binding; a broken one writes nothing.
    FirebaseConfigModel config;
    config.firebaseProjectId = QStringLiteral("shop-new");
    config.isConnected = false;
    IntegrationBindingHelper::syncFirebaseBindingFromConfig(config, QStringLiteral("id-1"), root.path());
    EXPECT_EQ(IntegrationBindingHelper::linkedFirebaseBindingSync(root.path())->resourceId, "from-file");
    config.isConnected = true;
    IntegrationBindingHelper::syncFirebaseBindingFromConfig(config, QStringLiteral("id-1"), root.path());
    EXPECT_EQ(IntegrationBindingHelper::linkedFirebaseBindingSync(root.path())->identityId, "id-1");
}

TEST(IntegrationMcpEstimate, ALinkedProjectAddsTheFirebaseServerAndItsToolsToItsJson)
{
    QTemporaryDir root;
    EXPECT_EQ(IntegrationMcpAttachHelper::estimateMcpContextTokens(root.path()), 0);
    IntegrationBindingHelper::upsertBinding(google("shop-live"), root.path());
    const QVariantMap servers = IntegrationMcpAttachHelper::mergedMcpServersForEstimate(root.path());
    ASSERT_EQ(servers.keys(), QStringList{"orvane-firebase"});
    const QVariantMap entry = servers.value("orvane-firebase").toMap();
    EXPECT_EQ(entry.value("env").toMap().value("FIREBASE_PROJECT"), QVariant("shop-live"));
    EXPECT_FALSE(entry.value("args").toStringList().join(' ').contains("@latest"));
    const int json = ConversationContextHelper::instance().estimateTokens(
        QString::fromStdString(JsonVariant::toJson(servers).dump()));
    EXPECT_EQ(IntegrationMcpAttachHelper::estimateMcpContextTokens(root.path()), json + 5280);
}

TEST(IntegrationRegistry, BridgeRequestsActOnlyOnTheBoundProject)
{
    const std::optional<IntegrationBindingModel> bound = google("shop-live");
    struct Row {
        std::optional<IntegrationBindingModel> binding;
        std::optional<QString> requested;
        std::optional<QString> projectId;
        std::optional<FirebaseBridgeProjectBlockReason> block;
    };
    const QList<Row> rows{
        {std::nullopt, QString("shop-live"), std::nullopt, FirebaseBridgeProjectBlockReason::notLinked},
        {google("  "), std::nullopt, std::nullopt, FirebaseBridgeProjectBlockReason::notLinked},
        {bound, QString(" shop-live "), QString("shop-live"), std::nullopt},
        {bound, QString("  "), QString("shop-live"), std::nullopt},
        {bound, std::nullopt, QString("shop-live"), std::nullopt},
        {bound, QString("other"), std::nullopt, FirebaseBridgeProjectBlockReason::crossProject},
    };
    for (const Row& row : rows) {
        const FirebaseBridgeProjectResolution resolved =
            IntegrationBindingHelper::resolveBridgeProject(row.binding, row.requested);
        EXPECT_EQ(resolved.projectId, row.projectId);
        EXPECT_EQ(resolved.blockReason, row.block);
        EXPECT_EQ(resolved.boundProjectId.has_value(), row.block == FirebaseBridgeProjectBlockReason::crossProject);
    }
    const std::optional<IntegrationSpecModel> entry = IntegrationRegistryHelper::specFor(" Google ");
    ASSERT_TRUE(entry);
    EXPECT_EQ(IntegrationRegistryHelper::deniedToolNamesFor(*entry).size(), 10);
    EXPECT_EQ(IntegrationRegistryHelper::activeSpecs().size(), 1);
}
