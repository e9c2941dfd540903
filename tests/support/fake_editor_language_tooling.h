#pragma once
// The machine as the language controller sees it, scripted by a test: which
// servers resolve a launch, what the install answers, whether pub get is
// needed (and whether it fails), and the client each start gives. By default
// every server resolves and starts an in-process client (FakeLspConfig), or
// the client `clientFor` makes (a scripted stdio server, for one). Starts can
// be held until the test releases them, to overlap attaches.

#include "controller/editor_language_controller/editor_language_tooling.h"
#include "services/lsp/lsp_server_registry.h"

#include "support/fake_lsp_config.h"

#include <QHash>
#include <QSet>
#include <QStringList>

#include <functional>
#include <memory>
#include <stdexcept>

#include "infra/async/shared_future.h"

class FakeEditorLanguageTooling final : public EditorLanguageTooling {
public:
    QSet<QString> unavailable; // ids whose launch resolves to none
    QSet<QString> failingStart; // ids whose start throws
    bool installAnswer = true;
    bool needsPubGet = false;
    bool pubGetFails = false;
    // The client of a start, by server id; null: a FakeLspConfig.
    std::function<std::shared_ptr<LspConfig>(const LspServerLaunch&)> clientFor;

    QStringList resolved; // ids, in order
    QList<LspServerLaunch> started;
    int installs = 0;
    int pubGets = 0;
    // While set, starts wait until release().
    bool holdStarts = false;

    void release()
    {
        holdStarts = false;
        SharedFuture<bool> gate = std::exchange(m_gate, {});
        gate.settle(true);
    }

    QCoro::Task<std::optional<LspServerLaunch>> resolveLaunch(const LspServerConfig& server) override
    {
        resolved.append(server.id);
        if (unavailable.contains(server.id))
            co_return std::nullopt;
        LspServerLaunch launch;
        launch.executable = QStringLiteral("/fake/") + server.id;
        co_return launch;
    }
    QCoro::Task<bool> installIfNeeded() override
    {
        ++installs;
        co_return installAnswer;
    }
    bool needsPubGetOnOpen(const QString&) override { return needsPubGet; }
    QCoro::Task<void> pubGet(QString) override
    {
        ++pubGets;
        if (pubGetFails)
            throw std::runtime_error("flutter not found");
        co_return;
    }
    QCoro::Task<std::shared_ptr<LspConfig>> startServer(LspServerLaunch launch) override
    {
        if (holdStarts) {
            auto waiting = m_gate.wait();
            co_await waiting;
        }
        const QString id = launch.executable.section(QLatin1Char('/'), -1);
        if (failingStart.contains(id))
            throw std::runtime_error("spawn failed");
        started.append(launch);
        if (clientFor)
            co_return clientFor(launch);
        co_return std::make_shared<FakeLspConfig>(launch.languageId);
    }

private:
    SharedFuture<bool> m_gate;
};
