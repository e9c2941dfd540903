#pragma once
// The loopback HTTP server through which the agent calls back into the IDE
// while a turn runs: verify the project, provision Firebase services, ask the
// user. Bound once on the first free port of eight, it serves until the
// application ends. Every call but the health probe carries the run's access
// token (query "token", else header "x-orvane-bridge-token").
//
// Any local program can reach a loopback port, so the server also bounds a
// body to 8 MiB before reading it, answers failures with a generic text, sends
// no cross-origin headers, and accepts a call only for the open project (or one
// of its chat worktrees) with every path inside it.

#include "services/orvane/orvane_verify_bridge_request.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariantMap>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>

class QTcpServer;
class QTcpSocket;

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

    static OrvaneVerifyBridgeServer& instance();

    OrvaneVerifyBridgeServer();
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
    struct Connection;
    void accept();
    void readFrom(const std::shared_ptr<Connection>& connection);
    QCoro::Task<void> respond(std::shared_ptr<Connection> connection);
    QCoro::Task<std::pair<int, QVariantMap>> route(QString method, QString path, QString queryToken, QString headerToken,
                                                   QByteArray body);
    std::optional<QString> checkPaths(const QString& projectRoot, const QStringList& paths) const;

    QTcpServer* m_server = nullptr;
    int m_port = 0;
    QString m_token;
    VerifyHandler m_verify;
    FirebaseServicesHandler m_firebaseServices;
    AskHandler m_ask;
    RootsSource m_roots;
};
