/*
 * Passes the language controller's questions about this machine on to the helpers that start
 * servers, install them and run Flutter. It adds two things of its own: a failed package
 * resolution becomes an exception, and a started stdio client is handed on as the shared base
 * type. The object holds no state, so each call of the factory can make a new one.
 */
#include "controller/editor_language_controller/editor_language_tooling.h"

#include "services/runtime/flutter_package_resolve_helper.h"
#include "services/runtime/flutter_process_helper.h"
#include "services/ide/language_server_tooling_helper.h"
#include "services/lsp/lsp_server_registry.h"
#include "services/lsp/lsp_stdio_config.h"

#include <stdexcept>

namespace {

class MachineEditorLanguageTooling final : public EditorLanguageTooling {
public:
    QCoro::Task<std::optional<LspServerLaunch>> resolveLaunch(const LspServerConfig& server) override
    {
        return LanguageServerToolingHelper::resolveLaunch(server);
    }
    QCoro::Task<bool> installIfNeeded() override { return LanguageServerToolingHelper::installIfNeeded(); }
    bool needsPubGetOnOpen(const QString& root) override { return FlutterPackageResolveHelper::needsPubGetOnOpen(root); }
    QCoro::Task<void> pubGet(QString root) override
    {
        auto resolving = FlutterProcessHelper::pubGet(std::move(root));
        const ProcessResult result = co_await resolving;
        // The exit code becomes the exception the interface promises: 0 returns normally, while 1
        // throws "flutter pub get exited with 1".
        if (result.exitCode != 0)
            throw std::runtime_error(QStringLiteral("flutter pub get exited with %1").arg(result.exitCode).toStdString());
    }
    QCoro::Task<std::shared_ptr<LspConfig>> startServer(LspServerLaunch launch) override
    {
        auto starting = LspStdioConfig::start(std::move(launch));
        std::unique_ptr<LspStdioConfig> client = co_await starting;
        // Sole ownership turns into shared ownership of the base type here, so the client lives
        // until its last holder lets go.
        co_return std::shared_ptr<LspConfig>(std::move(client));
    }
};

} // namespace

std::shared_ptr<EditorLanguageTooling> machineEditorLanguageTooling()
{
    return std::make_shared<MachineEditorLanguageTooling>();
}
