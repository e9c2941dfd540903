#pragma once
// What the language controller needs of the machine: how a server of the
// registry is started here, the install of the Node.js-based servers, a
// Flutter project's package resolution, and the start of a server process.
// machineEditorLanguageTooling() is the real one; tests give their own.

#include "services/lsp/lsp_server_launch.h"

#include <QString>

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

class LspConfig;
struct LspServerConfig;

class EditorLanguageTooling {
public:
    virtual ~EditorLanguageTooling() = default;

    // None when the server cannot be started on this machine now.
    virtual QCoro::Task<std::optional<LspServerLaunch>> resolveLaunch(const LspServerConfig& server) = 0;
    // Yes when every Node.js-based server is installed afterwards.
    virtual QCoro::Task<bool> installIfNeeded() = 0;
    virtual bool needsPubGetOnOpen(const QString& root) = 0;
    // Throws when the packages could not be resolved.
    virtual QCoro::Task<void> pubGet(QString root) = 0;
    // The client of a started server process, before its handshake; throws
    // when the process cannot be started.
    virtual QCoro::Task<std::shared_ptr<LspConfig>> startServer(LspServerLaunch launch) = 0;
};

std::shared_ptr<EditorLanguageTooling> machineEditorLanguageTooling();
