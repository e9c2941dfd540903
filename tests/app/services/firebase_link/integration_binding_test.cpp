// A project's integration bindings: the file's format and order, the link
// document that wins over it, the binding a sign-in rewrites, the Firebase MCP
// server of a linked project (estimate, preview and send), and which Firebase
// project an agent request may use.

#include "firebase_link_fixture.h"
#include "services/ai/core/ai_token_estimator.h"

#include "infra/json/json_variant.h"
#include "infra/locale/get_storage_helper.h"
#include "services/ai/context/conversation_context_helper.h"
#include "services/ai/context/cursor_project_config_helper.h"
#include "services/ai/context/integration_mcp_attach_helper.h"
#include "services/ai/context/project_trust_store.h"
#include "services/firebase/firebase_cli_credential_file.h"
#include "services/project/firebase_integration_adapter.h"
#include "services/project/integration_binding_helper.h"
#include "support/firebase_cli_fixture.h"

#include <QDir>
#include <QFile>

#include <nlohmann/json.hpp>

using namespace firebase_link_test;

namespace {

// A file that cannot be opened reads as empty, so a missing binding file shows up as a failed
// content check.
QByteArray readBindingFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Replaces the whole file and creates the folders above it. The file is closed, and so flushed,
// when the function returns, before the code under test reads it.
void writeAll(const QString& path, const QByteArray& content)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
}

// Builds a binding for the Google provider. Without a name the optional stays unset instead of
// holding an empty text, which the check of the written keys relies on.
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

// Works on a real file in a temporary folder, written by hand in odd shapes and then through
// upsertBinding and removeBinding.
TEST(IntegrationBindings, TheFileKeepsItsOrderReplacesInPlaceAndWritesOnlyWhatIsSet)
{
    QTemporaryDir root;
    const QString file = IntegrationBindingHelper::filePath(root.path());
    // Valid JSON of the wrong shape: a list at the top is read as no bindings and raises no error.
    writeAll(file, "[1, 2]");
    EXPECT_TRUE(IntegrationBindingHelper::readCacheSync(root.path()).bindings.isEmpty());

    // The google entry stands after github and has a name, so the update below can show both that
    // the place is kept and that the old name goes. The entry "broken" is not an object.
    writeAll(file, R"({"bindings": {"github": {"providerId": "github", "resourceId": "org/repo"},
                                    "google": {"providerId": "google", "resourceId": "old", "resourceName": "Old"},
                                    "broken": 3}})");
    // Replaces the entry as a whole and does not merge it: the new binding has no name, so "Old"
    // must not survive.
    IntegrationBindingHelper::upsertBinding(google("shop-live"), root.path());
    const IntegrationBindingsCacheModel cache = IntegrationBindingHelper::readCacheSync(root.path());
    // Three keys were in the file, but the number under "broken" is not counted as a binding. The
    // assertion is fatal because the lines below index the list.
    ASSERT_EQ(cache.bindings.size(), 2);
    EXPECT_EQ(cache.bindings[0].first, "github");
    EXPECT_EQ(cache.bindings[1].first, "google");
    EXPECT_EQ(cache.bindings[1].second.resourceId, "shop-live");
    EXPECT_EQ(cache.bindings[1].second.resourceName, std::nullopt);
    EXPECT_TRUE(cache.updatedAt);
    // The ordered type keeps the keys as they stand in the file; the plain json type would sort
    // them and hide the written order.
    const nlohmann::ordered_json written = nlohmann::ordered_json::parse(readBindingFile(file).toStdString());
    QStringList keys;
    for (auto it = written["bindings"]["google"].begin(); it != written["bindings"]["google"].end(); ++it)
        keys << QString::fromStdString(it.key());
    // Unset fields are left out and not written as null. updatedAt is there although the binding
    // passed in did not set it, so the write adds it.
    EXPECT_EQ(keys, (QStringList{"providerId", "resourceId", "updatedAt"}));
    EXPECT_TRUE(readBindingFile(file).endsWith("}\n"));
    EXPECT_FALSE(readBindingFile(file).contains("\n  ")); // no indentation

    // A list file is replaced by a proper object on the next write.
    writeAll(file, "[]");
    // The write succeeds on top of a list, where there is no bindings object to update.
    IntegrationBindingHelper::upsertBinding(google("shop-live", "Shop"), root.path());
    EXPECT_EQ(IntegrationBindingHelper::linkedFirebaseBindingSync(root.path())->resourceName, "Shop");
    // The provider id is trimmed before the lookup, so the padded one still removes the entry.
    IntegrationBindingHelper::removeBinding(" google ", root.path());
    EXPECT_EQ(IntegrationBindingHelper::linkedFirebaseBindingSync(root.path()), std::nullopt);
}

class IntegrationBindingLink : public FirebaseLinkFixture {};

// Checks which source answers for a project: no document, a document that is not connected, and a
// connected one, each with the same binding in the file.
TEST_F(IntegrationBindingLink, TheLinkDocumentWinsOverTheFileAndABrokenLinkGivesNone)
{
    QTemporaryDir root;
    IntegrationBindingHelper::upsertBinding(google("from-file"), root.path());
    // No document is stored for p1 yet, so the file answers.
    EXPECT_EQ(runTask(IntegrationBindingHelper::linkedFirebaseBinding("p1", root.path()))->resourceId, "from-file");

    storeLink({{"firebaseProjectId", "from-cloud"}, {"isConnected", false}});
    // The file still holds from-file, but a document that is not connected gives none and does not
    // fall back to it.
    EXPECT_EQ(runTask(IntegrationBindingHelper::linkedFirebaseBinding("p1", root.path())), std::nullopt);

    // The identity is taken from the identityId entry of the appIds map; the project id comes back
    // trimmed.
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
    // The id differs from the one in the file, so the file shows whether a sync has written.
    config.firebaseProjectId = QStringLiteral("shop-new");
    config.isConnected = false;
    // A config that is not connected leaves the earlier binding as it was; it does not remove it
    // either.
    IntegrationBindingHelper::syncFirebaseBindingFromConfig(config, QStringLiteral("id-1"), root.path());
    EXPECT_EQ(IntegrationBindingHelper::linkedFirebaseBindingSync(root.path())->resourceId, "from-file");
    config.isConnected = true;
    // The same call with the flag set does write, and the identity passed beside the config goes
    // into the binding.
    IntegrationBindingHelper::syncFirebaseBindingFromConfig(config, QStringLiteral("id-1"), root.path());
    EXPECT_EQ(IntegrationBindingHelper::linkedFirebaseBindingSync(root.path())->identityId, "id-1");
}

// The estimate is the token count of the servers' JSON plus a fixed amount for the server's tools.
TEST(IntegrationMcpEstimate, ALinkedProjectAddsTheFirebaseServerAndItsToolsToItsJson)
{
    QTemporaryDir root;
    QTemporaryDir storeFolder;
    GetStorageHelper storage(storeFolder.path());
    // The store is initialised before it is handed to the helpers, which take it as a parameter.
    runTask(storage.init());
    AiTokenEstimator estimator;
    ConversationContextHelper counter{estimator};
    // A folder with no binding and no servers of its own costs nothing; the fixed amount is not
    // added either.
    EXPECT_EQ(IntegrationMcpAttachHelper::estimateMcpContextTokens(storage, counter, root.path()), 0);
    IntegrationBindingHelper::upsertBinding(google("shop-live"), root.path());
    const QVariantMap servers = IntegrationMcpAttachHelper::mergedMcpServersForEstimate(storage, root.path());
    // Fatal, because the entry is read by this name below. Linking the project is enough to add
    // the server.
    ASSERT_EQ(servers.keys(), QStringList{"orvane-firebase"});
    const QVariantMap entry = servers.value("orvane-firebase").toMap();
    EXPECT_EQ(entry.value("env").toMap().value("FIREBASE_PROJECT"), QVariant("shop-live"));
    // The estimated command must not ask for a floating version.
    EXPECT_FALSE(entry.value("args").toStringList().join(' ').contains("@latest"));
    // Counted on the compact dump of the same map, so the expected value follows any change to the
    // entry by itself.
    const int json = counter.estimateTokens(
        QString::fromStdString(JsonVariant::toJson(servers).dump()));
    // 5280 is added once to the JSON's tokens: 100 tokens of JSON would give 5380.
    EXPECT_EQ(IntegrationMcpAttachHelper::estimateMcpContextTokens(storage, counter, root.path()), json + 5280);
}

// A request may name the bound project or none at all. Naming a different one is refused, and so
// is any request while nothing is bound.
TEST(IntegrationRegistry, BridgeRequestsActOnlyOnTheBoundProject)
{
    const std::optional<IntegrationBindingModel> bound = google("shop-live");
    // In each row either projectId or block is set, never both: a request is resolved to a project
    // or refused with a reason.
    struct Row {
        std::optional<IntegrationBindingModel> binding;
        std::optional<QString> requested;
        std::optional<QString> projectId;
        std::optional<FirebaseBridgeProjectBlockReason> block;
    };
    // A binding with a blank id counts as not linked. With a real binding, a blank or absent
    // request falls back to the bound project, and a padded one matches after trimming.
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
        // The bound project is reported just for a cross-project refusal, where it differs from
        // the one asked for; in the other cases it stays unset.
        EXPECT_EQ(resolved.boundProjectId.has_value(), row.block == FirebaseBridgeProjectBlockReason::crossProject);
    }
    // The lookup ignores case and surrounding spaces: " Google " finds the provider.
    const std::optional<IntegrationSpecModel> entry = IntegrationRegistryHelper::specFor(" Google ");
    ASSERT_TRUE(entry);
    // Both counts are exact, so adding a denied tool or another active integration means changing
    // them here.
    EXPECT_EQ(IntegrationRegistryHelper::deniedToolNamesFor(*entry).size(), 10);
    EXPECT_EQ(IntegrationRegistryHelper::activeSpecs().size(), 1);
}

// The Firebase command line's MCP server against a temporary home with the
// vault's identity of user-1 and the fake `firebase` as the installed one.
class FirebaseMcpAttach : public FirebaseLinkFixture {
protected:
    // The base class is set up first. A failed assertion here keeps the test body from running
    // with a store that is not ready.
    void SetUp() override
    {
        FirebaseLinkFixture::SetUp();
        runTask(storage.init());
        ASSERT_TRUE(storage.isReady());
        // The tests compare this text with command arguments and with a key in the credential
        // file, so it has to be the absolute form of the path.
        root = QFileInfo(project.path()).absoluteFilePath();
    }
    // Stores a credential of user-1 in the vault, in the command line's own layout. The refresh
    // token is the parameter, as it is what a test later looks for in the credential file.
    void saveIdentity(const char* refreshToken)
    {
        const nlohmann::ordered_json blob = {
            {"tokens", {{"access_token", "at"}, {"refresh_token", refreshToken}}},
            {"user", {{"email", "ada@example.com"}}}};
        runTask(IntegrationIdentityVaultHelper::saveCredential(blob, QStringLiteral("user-1"), {}));
    }
    // The project's own mcp.json, trusted as it is.
    void trustedMcpFile(const QByteArray& content)
    {
        writeAll(root + QStringLiteral("/mcp.json"), content);
        // The trust is recorded for the digest of exactly the bytes written above, so file and
        // answer belong together and have to be changed together.
        ProjectTrustStore::record(storage, CursorProjectConfigHelper::trustKey(root), ProjectTrustStore::mcpServersKind,
                                  ProjectTrustStore::digestOf(content), true);
    }
    // The servers a real send would get. An empty project id stands for no open project.
    QVariantMap sendServers(const QString& projectId = QStringLiteral("p1"))
    {
        return runTask(IntegrationMcpAttachHelper::projectSendOptions(storage, root, projectId)).mcpServers;
    }

    FirebaseCliFixture cli;
    QTemporaryDir project;
    QString root;
    // The store of the project's trust answers, in a folder of its own.
    QTemporaryDir storeFolder;
    // Built from storeFolder's path, so it has to stay declared after it: members are initialised
    // in the order of their declaration.
    GetStorageHelper storage{storeFolder.path()};
};

// Compares the two ways to build the server entry. The stub is a plain value for previews, while
// the real one also prepares the credential file the command will read.
TEST_F(FirebaseMcpAttach, TheSendsEntryWritesTheActiveIdentityAndPinsTheProjectWhileTheStubTouchesNothing)
{
    // Saved before the stub is built, so the missing credential file below is down to the stub and
    // not to a lack of an identity.
    saveIdentity("rt-ada");
    const std::optional<QVariantMap> stub = FirebaseIntegrationAdapter::buildMcpServerConfigStub(" shop-live ", root);
    ASSERT_TRUE(stub);
    // The stub names the command without a folder; the real entry further down has the full path
    // of the installed one.
    EXPECT_EQ(stub->value("command"), "firebase");
    EXPECT_EQ(stub->value("args").toStringList(), (QStringList{"mcp", "--dir", root}));
    EXPECT_EQ(stub->value("env").toMap(), (QVariantMap{{"FIREBASE_PROJECT", "shop-live"}}));
    EXPECT_FALSE(FirebaseCliCredentialFile::read()) << "the stub writes no credential";

    // The same padded id as for the stub, and both entries carry it trimmed.
    const std::optional<QVariantMap> entry =
        runTask(FirebaseIntegrationAdapter::buildMcpServerConfig(" shop-live ", root));
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->value("command"), cli.tools().folder() + "/firebase") << "the installed command line, never npx";
    EXPECT_EQ(entry->value("args").toStringList(), (QStringList{"mcp", "--dir", root}));
    const QVariantMap env = entry->value("env").toMap();
    EXPECT_EQ(env.value("FIREBASE_PROJECT"), "shop-live");
    EXPECT_TRUE(env.value("PATH").toString().contains(cli.tools().folder())) << "the tool environment";
    const std::optional<nlohmann::ordered_json> credential = FirebaseCliCredentialFile::read();
    ASSERT_TRUE(credential);
    EXPECT_EQ((*credential)["tokens"]["refresh_token"], "rt-ada");
    // Beside the tokens, the credential file maps the project's folder to its Firebase project.
    EXPECT_EQ((*credential)["activeProjects"][root.toStdString()], "shop-live");

    // A blank project or a blank folder gives no entry at all, not one with an empty value in it.
    EXPECT_FALSE(runTask(FirebaseIntegrationAdapter::buildMcpServerConfig("  ", root)));
    EXPECT_FALSE(runTask(FirebaseIntegrationAdapter::buildMcpServerConfig("shop-live", " ")));
    // The first word is the command and is trimmed. The linked project overrides a
    // FIREBASE_PROJECT passed in, so "other" is lost while KEEP stays.
    const std::optional<QVariantMap> overridden = FirebaseIntegrationAdapter::mcpStdioPayload(
        {" node ", "server.js"}, {{"FIREBASE_PROJECT", "other"}, {"KEEP", "1"}}, "shop-live");
    ASSERT_TRUE(overridden);
    EXPECT_EQ(overridden->value("command"), "node");
    EXPECT_EQ(overridden->value("env").toMap(), (QVariantMap{{"FIREBASE_PROJECT", "shop-live"}, {"KEEP", "1"}}));
    // Without a command there is nothing to start, so the result is none.
    EXPECT_FALSE(FirebaseIntegrationAdapter::mcpStdioPayload({}, {}, "shop-live"));
}

// The folder's mcp.json defines a server under the same name as the linked one, and the command
// value tells which of the two was used.
TEST_F(FirebaseMcpAttach, ALinkedProjectsSendReplacesItsOwnServerOfThatNameAndAnUnlinkedOneKeepsIt)
{
    saveIdentity("rt-ada");
    trustedMcpFile(R"({"mcpServers": {"orvane-firebase": {"command": "mine"}, "other": {"command": "o"}}})");
    EXPECT_EQ(sendServers().value("orvane-firebase").toMap().value("command"), "mine") << "not linked";

    // Linked through the file alone; no link document exists until the end of this test.
    IntegrationBindingHelper::upsertBinding(google("shop-live"), root);
    QVariantMap servers = sendServers();
    // The merge replaces the one entry of that name and leaves the project's other server in
    // place.
    EXPECT_EQ(servers.keys(), (QStringList{"orvane-firebase", "other"}));
    EXPECT_EQ(servers.value("orvane-firebase").toMap().value("command"), cli.tools().folder() + "/firebase");
    // The folder's binding is still there, but without an open project it is not used.
    EXPECT_EQ(sendServers(QString()).value("orvane-firebase").toMap().value("command"), "mine")
        << "no open project, no binding";

    // The preview counts the stub for the binding it is given.
    EXPECT_EQ(IntegrationMcpAttachHelper::previewMcpServers(storage, google("shop-live"), root)
                  .value("orvane-firebase").toMap().value("command"),
              "firebase");
    // The preview goes by the binding passed in: with none given, the one in the folder's file is
    // not looked up.
    EXPECT_EQ(IntegrationMcpAttachHelper::previewMcpServers(storage, std::nullopt, root)
                  .value("orvane-firebase").toMap().value("command"),
              "mine");
    // A blank folder gives no servers, even with a binding at hand.
    EXPECT_TRUE(IntegrationMcpAttachHelper::previewMcpServers(storage, google("shop-live"), " ").isEmpty());

    // A link document that is not connected outweighs the file.
    storeLink({{"firebaseProjectId", "shop-live"}, {"isConnected", false}});
    // The file still binds shop-live, so the project's own server can come back just because of
    // the document.
    EXPECT_EQ(sendServers().value("orvane-firebase").toMap().value("command"), "mine");
}

// Goes through the sources of a binding in turn: the folder's Firebase files, the binding file,
// then the link document.
TEST_F(FirebaseMcpAttach, ASignInStoresTheBestBindingAgainUnderTheSavedIdentity)
{
    // The folder's own Firebase files name the project: the sign-in writes it.
    writeAll(root + "/.firebaserc", R"({"projects": {"default": "from-rc"}})");
    // Puts the credential file in the state a finished sign-in leaves, which the next call takes
    // into the vault.
    FirebaseCliCredentialFile::write({{"tokens", {{"refresh_token", "rt-1"}}}, {"user", {{"email", "ada@example.com"}}}});
    runTask(FirebaseIntegrationAdapter::persistLoginToVault("p1", root));
    std::optional<IntegrationBindingModel> bound = IntegrationBindingHelper::linkedFirebaseBindingSync(root);
    ASSERT_TRUE(bound);
    EXPECT_EQ(bound->resourceId, "from-rc");
    // Fatal, because the id is dereferenced next and compared with that of the second account
    // later.
    ASSERT_TRUE(bound->identityId);
    const QString first = *bound->identityId;
    // The identity in the binding is the one the vault now holds as active for user-1.
    EXPECT_EQ(runTask(IntegrationIdentityVaultHelper::activeIdentity("user-1"))->identityId, first);

    // The file's binding comes first; another account is another identity.
    IntegrationBindingModel named = google("shop-live", "Shop");
    // Replaces the binding from the first sign-in. The new one has no identity, so the id found
    // below was written by the second sign-in.
    IntegrationBindingHelper::upsertBinding(named, root);
    FirebaseCliCredentialFile::write({{"tokens", {{"refresh_token", "rt-2"}}}, {"user", {{"email", "bo@example.com"}}}});
    runTask(FirebaseIntegrationAdapter::persistLoginToVault("p1", root));
    bound = IntegrationBindingHelper::linkedFirebaseBindingSync(root);
    // .firebaserc still says from-rc, and the binding file outranks it. The name is kept as well;
    // the identity is what changes.
    EXPECT_EQ(bound->resourceId, "shop-live");
    EXPECT_EQ(bound->resourceName, "Shop");
    EXPECT_NE(bound->identityId, first);

    // Without a file binding the connected link document gives it.
    IntegrationBindingHelper::removeBinding("google", root);
    // Both local sources have to go, otherwise from-rc would be a candidate beside the document.
    QFile::remove(root + "/.firebaserc");
    storeLink({{"firebaseProjectId", "from-cloud"}, {"isConnected", true}});
    EXPECT_EQ(runTask(IntegrationBindingHelper::firebaseBinding("p1", root))->resourceId, "from-cloud");
    storeLink({{"firebaseProjectId", "from-cloud"}, {"isConnected", false}});
    // With the local sources gone and the document not connected, nothing is left to bind.
    EXPECT_EQ(runTask(IntegrationBindingHelper::firebaseBinding("p1", root)), std::nullopt);
}
