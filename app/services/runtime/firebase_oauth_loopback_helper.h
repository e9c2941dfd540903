#pragma once
// The browser's way back from Google's sign-in page: a small HTTP listener on
// 127.0.0.1 (never another address) at port 47825 that takes the first GET
// carrying the expected state and a code, answers each request with a page,
// and completes once. Only this program's own listener is ever closed to free
// the port; a port held by another program fails the start.

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTcpServer>

#include <QCoro/QCoroTask>

#include <chrono>
#include <memory>
#include <optional>

class QTcpSocket;

class FirebaseOAuthLoopbackCapture final : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds codeWait{300000};
    static constexpr qsizetype maxRequestBytes = 16384;

    FirebaseOAuthLoopbackCapture(QString expectedState, QObject* parent = nullptr);
    ~FirebaseOAuthLoopbackCapture() override;

    // Binds 127.0.0.1:port; false with the reason in `error`.
    bool listen(quint16 port, QString* error);
    QString redirectUri() const;
    quint16 port() const;
    bool isListening() const { return m_server.isListening(); }
    bool isCompleted() const { return m_completed; }

    // The captured code, or none (an error page, a wrong state, the limit, a close).
    QCoro::Task<std::optional<QString>> waitForCode(std::chrono::milliseconds limit = codeWait);
    // Completes with none when nothing completed yet, then stops listening
    // and cuts open connections.
    void close();

Q_SIGNALS:
    void completed();

private:
    void accept();
    void handle(QTcpSocket* socket);
    void complete(std::optional<QString> code);

    QString m_state;
    QTcpServer m_server;
    QHash<QTcpSocket*, QByteArray> m_pending;
    bool m_completed = false;
    std::optional<QString> m_code;
};

class FirebaseOAuthLoopbackHelper {
public:
    static constexpr quint16 defaultPort = 47825;
    static QString portInUseText(quint16 port);
    // The started capture; throws std::runtime_error when the port cannot be bound.
    static std::shared_ptr<FirebaseOAuthLoopbackCapture> start(const QString& expectedState);
    // Test support: another port (0: any free one); none: 47825.
    static void setPortForTesting(std::optional<quint16> port);
    FirebaseOAuthLoopbackHelper() = delete;
};
