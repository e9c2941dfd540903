#pragma once
// Whether the computer can reach the outside: a TCP connection to each probe
// target, at the same time, each bounded by its time-out. Connected when at
// least one opens.
//
// While anybody listens, the checker checks at once and then every 15 s, and
// tells its listeners a status only when it differs from the last one it told
// (the first check after the listening starts is always told). A check that
// is still running when the next one falls due is not doubled.
//
// UI thread only. Time-outs and the period run on AppClock.

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <QCoro/QCoroTask>

class AppTimer;

enum class ConnectivityStatus { connected, disconnected };

struct ConnectivityProbeTarget {
    QString host; // an IP address or a host name
    quint16 port = 0;
    std::chrono::milliseconds timeout{std::chrono::seconds(5)};

    bool operator==(const ConnectivityProbeTarget&) const = default;
};

// Listening lasts as long as this object.
class ConnectivitySubscription {
public:
    virtual ~ConnectivitySubscription() = default;
};

class ConnectivityChecker : public QObject {
    Q_OBJECT
public:
    using StatusCallback = std::function<void(ConnectivityStatus status)>;

    ~ConnectivityChecker() override = default;

    // One check now.
    virtual QCoro::Task<ConnectivityStatus> checkConnectivity() = 0;
    // Status changes until the subscription is destroyed. May throw when the
    // checker cannot watch.
    virtual std::unique_ptr<ConnectivitySubscription> listen(StatusCallback onStatus) = 0;

protected:
    using QObject::QObject;
};

class TcpConnectivityChecker final : public ConnectivityChecker {
    Q_OBJECT
public:
    static constexpr std::chrono::seconds checkInterval{15};
    static constexpr std::chrono::seconds probeTimeout{5};

    // The targets are read at every check (settings may change while the
    // program runs); an empty list means there is nothing to reach, which
    // counts as connected.
    using Targets = std::function<QList<ConnectivityProbeTarget>()>;
    // One probe: true when a connection to the target opened in time.
    using Probe = std::function<QCoro::Task<bool>(ConnectivityProbeTarget target)>;

    explicit TcpConnectivityChecker(Targets targets, Probe probe = {}, QObject* parent = nullptr);
    ~TcpConnectivityChecker() override;

    // The application's targets: in a cloud deployment the addresses of the
    // connectivityProbeTargets setting; with the embedded backend the host and
    // port of its endpoint address, or none before the backend has set it.
    static QList<ConnectivityProbeTarget> applicationTargets();
    // "host:port" entries separated by commas; malformed entries are left out.
    static QList<ConnectivityProbeTarget> parseTargets(const QString& text);

    // Opens a TCP connection to `target` and closes it again. A target this
    // process serves itself (InProcessServer) is answered by whether it is
    // serving, from the event loop as a connection would be, without a
    // connection to its own listener.
    static QCoro::Task<bool> tcpProbe(ConnectivityProbeTarget target);

    QCoro::Task<ConnectivityStatus> checkConnectivity() override;
    std::unique_ptr<ConnectivitySubscription> listen(StatusCallback onStatus) override;

private:
    struct Listener {
        quint64 id;
        StatusCallback onStatus;
    };
    class Subscription;

    void unsubscribe(quint64 id);
    QCoro::Task<void> checkAndTell();

    Targets m_targets;
    Probe m_probe;
    std::vector<Listener> m_listeners;
    quint64 m_nextListenerId = 0;
    std::unique_ptr<AppTimer> m_timer;
    std::optional<ConnectivityStatus> m_lastTold;
    bool m_checking = false;
};
