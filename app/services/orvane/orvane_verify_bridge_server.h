#pragma once
// The loopback HTTP server through which the agent calls back into the IDE
// while a turn runs: verify the project, provision Firebase services, ask the
// user, and ask whether one of its commands may run ("/command": the
// assistant's command rules of AiShellExecutor decide, and what the program
// answers itself, git and gh among them, it runs). Bound once on the first free port of eight, it serves until the
// application ends. Every call but the health probe carries the run's access
// token (query "token", else header "x-orvane-bridge-token").
//
// Any local program can reach a loopback port, so the server runs on the
// hardened loopback transport (LoopbackHttpListener: its own thread, Host
// check, header and request time-outs, a connection cap): a call's route and
// token are checked on its head and its size bounded to 8 MiB before one byte
// of the body is read. It answers failures with a generic text, sends no
// cross-origin headers, and accepts a call only for the open project (or one
// of its chat worktrees) with every path inside it. An upload that names a
// file the assistant may not read (AiProtectedPathsHelper), or a folder holding
// one, is refused with "path_protected".

#include "services/orvane/orvane_verify_bridge_request.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariantMap>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

class AiShellExecutor;
class GitWorkflowHelper;

namespace orvane::platform {
class LoopbackHttpListener;
struct HttpRequest;
} // namespace orvane::platform

class OrvaneVerifyBridgeServer : public QObject {
    Q_OBJECT
public:
    using VerifyHandler = std::function<QCoro::Task<QVariantMap>(OrvaneVerifyBridgeRequest)>;
    using FirebaseServicesHandler = std::function<QCoro::Task<QVariantMap>(OrvaneFirebaseServicesBridgeRequest)>;
    using AskHandler = std::function<QCoro::Task<QVariantMap>(OrvaneAskBridgeRequest)>;
    // The folders a call may name as its project root: the open project and
    // its chat worktrees.
    using RootsSource = std::function<QStringList()>;

    static constexpr int portCount = 8;
    static constexpr qint64 maxBodyBytes = 8 * 1024 * 1024;
    static constexpr int maxHeaderBytes = 16 * 1024;
    static constexpr int maxConnections = 32;

    // The "git …" commands it answers run through `git` (the program's git
    // runner), which must outlive the server.
    explicit OrvaneVerifyBridgeServer(GitWorkflowHelper& git);
    ~OrvaneVerifyBridgeServer() override;

    void configure(AskHandler ask, FirebaseServicesHandler firebaseServices, VerifyHandler verify);
    // Until set, no folder is open and every call naming a project is
    // refused; the application sets the project attached to the codebase
    // index (codebaseIndexRoots).
    void setRootsSource(RootsSource source);
    // Binds and starts serving when not yet running. Throws std::runtime_error
    // without a verify handler or when none of the ports is free.
    void ensureRunning();
    bool isRunning() const;
    // The bound port, or the first of the range before binding.
    int port() const;
    // http://127.0.0.1:PORT?token=TOKEN
    QUrl baseUri() const;

private:
    void screen(quint64 connection, const orvane::platform::HttpRequest& head);
    QCoro::Task<void> respond(quint64 connection, orvane::platform::HttpRequest request);
    void send(quint64 connection, int status, const QVariantMap& body);
    void setTicking(bool on);
    void tick();
    std::optional<std::pair<int, QVariantMap>> routeHead(const QString& method, const QString& path,
                                                         const QString& presentedToken) const;
    QCoro::Task<std::pair<int, QVariantMap>> route(QString path, QByteArray body);
    std::optional<QString> checkPaths(const QString& projectRoot, const QStringList& paths) const;
    // The assistant's shell executor that decides "/command" calls, made on
    // the first one (its making deletes shell spill files older than seven
    // days).
    const AiShellExecutor& shell();

    GitWorkflowHelper& m_git;
    std::unique_ptr<orvane::platform::LoopbackHttpListener> m_listener;
    std::shared_ptr<void> m_tickTimer;
    bool m_running = false;
    int m_port = 0;
    QString m_token;
    VerifyHandler m_verify;
    FirebaseServicesHandler m_firebaseServices;
    AskHandler m_ask;
    RootsSource m_roots;
    std::unique_ptr<AiShellExecutor> m_shell;
};
