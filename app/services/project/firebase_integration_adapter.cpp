/*
 * Turns a project folder and a linked Firebase project id into the command, arguments and
 * environment that start the MCP server. The stub and the real entry both end in mcpStdioPayload,
 * so they share one shape; the real one first awaits credentials, a project pin, the choice of
 * executable and its environment, in that order. The sign-in path runs apart from this: it saves
 * the login, then looks up the project's binding and stores it under the saved identity. No state
 * is held here between calls.
 */
#include "services/project/firebase_integration_adapter.h"

#include "services/project/integration_binding_helper.h"
#include "services/project/project_disk_sync_helper.h"
#include "services/runtime/firebase_cli_helper.h"

#include <QDebug>
#include <QFileInfo>

namespace {

QStringList mcpArguments(const QString& folder)
{
    return {QStringLiteral("mcp"), QStringLiteral("--dir"), folder};
}

} // namespace

QString FirebaseIntegrationAdapter::mcpWorkingDirectory(const QString& projectRoot)
{
    // A relative path is resolved against the process's current directory: " app " with /work as
    // current directory gives "/work/app". The folder does not have to exist.
    const QString trimmed = projectRoot.trimmed();
    if (trimmed.isEmpty())
        return {};
    const QString absolute = QFileInfo(trimmed).absoluteFilePath();
    return absolute.isEmpty() ? trimmed : absolute;
}

std::optional<QVariantMap> FirebaseIntegrationAdapter::mcpStdioPayload(const QStringList& argv, const QVariantMap& env,
                                                                       const QString& firebaseProjectId)
{
    if (argv.isEmpty())
        return std::nullopt;
    const QString command = argv.first().trimmed();
    const QString projectId = firebaseProjectId.trimmed();
    if (command.isEmpty() || projectId.isEmpty())
        return std::nullopt;
    // The environment is copied because `env` is const; insert replaces a FIREBASE_PROJECT that is
    // already in it, so the linked project wins over an inherited value.
    QVariantMap environment = env;
    environment.insert(QStringLiteral("FIREBASE_PROJECT"), projectId);
    return QVariantMap{{QStringLiteral("command"), command},
                       {QStringLiteral("args"), argv.mid(1)},
                       {QStringLiteral("env"), environment}};
}

std::optional<QVariantMap> FirebaseIntegrationAdapter::buildMcpServerConfigStub(const QString& firebaseProjectId,
                                                                                const QString& projectRoot)
{
    // The list is "firebase", "mcp", "--dir", folder; the payload takes the first as command and
    // the other three as args. The folder is not checked here, so only a blank project id gives no
    // entry.
    return mcpStdioPayload(QStringList{QStringLiteral("firebase")} + mcpArguments(mcpWorkingDirectory(projectRoot)), {},
                           firebaseProjectId);
}

QCoro::Task<std::optional<QVariantMap>> FirebaseIntegrationAdapter::buildMcpServerConfig(QString firebaseProjectId,
                                                                                         QString projectRoot)
{
    const QString folder = mcpWorkingDirectory(projectRoot);
    const QString projectId = firebaseProjectId.trimmed();
    if (folder.isEmpty() || projectId.isEmpty())
        co_return std::nullopt;
    auto materializing = FirebaseCliHelper::materializeActiveCredentials();
    co_await materializing;
    FirebaseCliHelper::pinActiveProjectForDirectory(projectId, folder);

    // The server comes from the pinned install (the managed copy of the
    // version the committed lockfile pins) when it is there, else from the
    // command line installed on this machine.
    FirebaseInvocation invocation{FirebaseCliHelper::managedCliPath(), mcpArguments(folder)};
    // The fallback is asked for only when the managed path is no regular file. Whichever was
    // chosen must still pass the executable check below.
    if (!QFileInfo(invocation.executable).isFile()) {
        auto choosing = FirebaseCliHelper::firebaseInvocation(mcpArguments(folder));
        invocation = co_await choosing;
    }
    if (!QFileInfo(invocation.executable).isExecutable()) {
        qWarning().noquote() << QStringLiteral("FirebaseIntegrationAdapter.buildMcpServerConfig: no Firebase command "
                                               "line at ")
                                    + invocation.executable + QStringLiteral("; the send goes without its MCP server.");
        co_return std::nullopt;
    }
    auto materializingArgv = FirebaseCliHelper::materializeCommandArgv(invocation.executable, invocation.arguments);
    const QStringList argv = co_await materializingArgv;
    auto composing = FirebaseCliHelper::environment();
    const ProcessEnvironment environment = co_await composing;
    QVariantMap env;
    for (auto it = environment.cbegin(); it != environment.cend(); ++it)
        env.insert(it.key(), it.value());
    // The first entry of argv becomes the command, so argv has to hold the executable as well as
    // its arguments.
    co_return mcpStdioPayload(argv, env, projectId);
}

QCoro::Task<void> FirebaseIntegrationAdapter::persistLoginToVault(QString projectId, QString localFolderPath)
{
    auto persisting = FirebaseCliHelper::persistLoginToVault();
    const std::optional<IntegrationIdentityModel> saved = co_await persisting;
    const QString folder = localFolderPath.trimmed();
    // The login has already been persisted at this point; a blank folder or identity only skips
    // the update of the binding.
    if (!saved || saved->identityId.trimmed().isEmpty() || folder.isEmpty())
        co_return;
    const QString root = ProjectDiskSyncHelper::resolveSupportedProjectRoot(folder).value_or(folder);
    auto finding = IntegrationBindingHelper::firebaseBinding(projectId.trimmed(), root);
    const std::optional<IntegrationBindingModel> binding = co_await finding;
    if (!binding || binding->resourceId.trimmed().isEmpty())
        co_return;
    IntegrationBindingHelper::upsertBinding(binding->copyWith(saved->identityId.trimmed(), std::nullopt), root);
}
