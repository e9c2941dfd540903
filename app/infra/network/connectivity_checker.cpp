/*
 * Answers whether the outside is reachable by running one probe per target, and repeats that on a
 * timer while there are listeners. checkConnectivity() starts the probes and combines their
 * results; checkAndTell() wraps it for listeners and remembers the last status told. listen()
 * starts the timer with the first listener, and destroying the last subscription stops it through
 * unsubscribe(). The coroutines can outlive the checker, so checkAndTell() looks at a QPointer
 * before it touches members after its wait.
 */
#include "infra/network/connectivity_checker.h"

#include "infra/async/event_loop_yield.h"
#include "infra/clock/app_clock.h"
#include "infra/crash/guarded_scope.h"
#include "infra/network/in_process_server.h"
#include "infra/settings/app_settings.h"

#include <QCoreApplication>
#include <QTcpSocket>
#include <QUrl>

#include <coroutine>

namespace {

// Waits for a connection to open, fail or take too long, whichever comes first.
class ConnectAttempt {
public:
    ConnectAttempt(QTcpSocket* socket, AppTimer* timer, ConnectivityProbeTarget target)
        : m_socket(socket), m_timer(timer), m_target(std::move(target))
    {
    }

    bool await_ready() const noexcept { return false; }

    void await_suspend(std::coroutine_handle<> waiting)
    {
        // Settles once; the socket and the timer are stopped before the waiting
        // coroutine resumes, so neither calls back into a finished attempt.
        auto settle = std::make_shared<std::function<void(bool)>>();
        *settle = [this, waiting, settled = false](bool opened) mutable {
            if (settled)
                return;
            settled = true;
            // Stored before the resume, because await_resume() reads it as soon as the coroutine
            // continues.
            m_opened = opened;
            QObject::disconnect(m_socket, nullptr, nullptr, nullptr);
            m_timer->stop();
            // Comes last: the resumed coroutine may run to its end and destroy this attempt, so no
            // member may be touched afterwards.
            waiting.resume();
        };
        QObject::connect(m_socket, &QTcpSocket::connected, m_socket, [settle] { (*settle)(true); });
        QObject::connect(m_socket, &QTcpSocket::errorOccurred, m_socket, [settle] { (*settle)(false); });
        m_timer->start(m_target.timeout, false, [settle] { (*settle)(false); });
        // Handlers and timer are in place before this call, so a failure reported during it still
        // settles the attempt.
        m_socket->connectToHost(m_target.host, m_target.port);
    }

    bool await_resume() const noexcept { return m_opened; }

private:
    QTcpSocket* m_socket;
    AppTimer* m_timer;
    ConnectivityProbeTarget m_target;
    bool m_opened = false;
};

} // namespace

class TcpConnectivityChecker::Subscription final : public ConnectivitySubscription {
public:
    Subscription(TcpConnectivityChecker* owner, quint64 id) : m_owner(owner), m_id(id) {}
    ~Subscription() override
    {
        // The checker may be destroyed before its subscriptions; the QPointer is then null and
        // there is no list left to leave.
        if (m_owner)
            m_owner->unsubscribe(m_id);
    }

private:
    QPointer<TcpConnectivityChecker> m_owner;
    quint64 m_id;
};

TcpConnectivityChecker::TcpConnectivityChecker(Targets targets, Probe probe, QObject* parent)
    : ConnectivityChecker(parent), m_targets(std::move(targets)), m_probe(std::move(probe))
{
    // Without a probe of the caller's own, real TCP connections are made.
    if (!m_probe)
        m_probe = &TcpConnectivityChecker::tcpProbe;
}

TcpConnectivityChecker::~TcpConnectivityChecker() = default;

QList<ConnectivityProbeTarget> TcpConnectivityChecker::applicationTargets()
{
    const AppSettings& settings = AppSettings::instance();
    if (!settings.usesEmbeddedBackend())
        return parseTargets(settings.value(QString::fromLatin1(SettingKey::connectivityProbeTargets)));
    QString endpoint = settings.value(QString::fromLatin1(SettingKey::endpointTemplate));
    if (endpoint.isEmpty())
        return {}; // the backend has not started serving yet: nothing to wait for
    // The placeholder is filled with an arbitrary name just to get a parsable URL; the probe uses
    // nothing but its host and port.
    const QUrl url(endpoint.replace(QStringLiteral("{name}"), QStringLiteral("probe")));
    if (!url.isValid() || url.host().isEmpty())
        return {};
    // An endpoint without an explicit port gets 443 for https and 80 for any other scheme.
    const int port = url.port(url.scheme() == QLatin1String("https") ? 443 : 80);
    return {{url.host(), quint16(port), probeTimeout}};
}

QList<ConnectivityProbeTarget> TcpConnectivityChecker::parseTargets(const QString& text)
{
    QList<ConnectivityProbeTarget> targets;
    for (const QString& entry : text.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        // The scheme is put in front so that QUrl splits host from port.
        const QUrl url(QStringLiteral("tcp://") + entry.trimmed(), QUrl::StrictMode);
        // port() is -1 when none is given. From "alpha:53, beta, gamma:70/x" just alpha:53
        // remains: beta has no port and gamma has a path.
        if (!url.isValid() || url.host().isEmpty() || url.port() <= 0 || !url.path().isEmpty())
            continue;
        targets.append({url.host(), quint16(url.port()), probeTimeout});
    }
    return targets;
}

QCoro::Task<bool> TcpConnectivityChecker::tcpProbe(ConnectivityProbeTarget target)
{
    if (const InProcessServer* served = InProcessServer::listeningAt(target.host, target.port);
        served && served->serving) {
        // Copied before the wait, because `served` points at the process's record, which may be
        // replaced or cleared meanwhile.
        const std::function<bool()> serving = served->serving;
        co_await yieldToEventLoop();
        co_return serving();
    }
    // The socket is deleted through the event loop: it may still be inside its
    // own signal when the attempt settles.
    std::unique_ptr<QTcpSocket, void (*)(QTcpSocket*)> socket(new QTcpSocket(), [](QTcpSocket* s) {
        s->abort();
        s->deleteLater();
    });
    std::unique_ptr<AppTimer> timer = AppClock::instance().createTimer();
    ConnectAttempt attempt(socket.get(), timer.get(), target);
    const bool opened = co_await attempt;
    co_return opened;
}

QCoro::Task<ConnectivityStatus> TcpConnectivityChecker::checkConnectivity()
{
    const QList<ConnectivityProbeTarget> targets = m_targets ? m_targets() : QList<ConnectivityProbeTarget>();
    if (targets.isEmpty())
        co_return ConnectivityStatus::connected;
    // Every probe starts now; the answer waits for all of them.
    std::vector<QCoro::Task<bool>> probes;
    probes.reserve(std::size_t(targets.size()));
    // A QCoro task runs as soon as it is created, up to its first wait, so this loop starts the
    // probes side by side.
    for (const ConnectivityProbeTarget& target : targets)
        probes.push_back(m_probe(target));
    bool anyOpened = false;
    // Awaiting in turn adds no waiting time, as the probes already run: three that each time out
    // after 5 s end together after about 5 s, not 15.
    for (QCoro::Task<bool>& probe : probes) {
        const bool opened = co_await std::move(probe);
        anyOpened = anyOpened || opened;
    }
    co_return anyOpened ? ConnectivityStatus::connected : ConnectivityStatus::disconnected;
}

std::unique_ptr<ConnectivitySubscription> TcpConnectivityChecker::listen(StatusCallback onStatus)
{
    const quint64 id = ++m_nextListenerId;
    m_listeners.push_back({id, std::move(onStatus)});
    // Later listeners share the running timer. They are not told the current status on joining,
    // but hear the next one that is told.
    if (m_listeners.size() == 1) {
        m_lastTold.reset();
        m_timer = AppClock::instance().createTimer();
        QPointer<TcpConnectivityChecker> self = this;
        m_timer->start(checkInterval, true, [self] {
            if (self)
                GuardedScope::start(self->checkAndTell());
        });
        // With no targets this check ends without suspending, so the callback can run before
        // listen() has returned the subscription.
        GuardedScope::start(checkAndTell());
    }
    return std::make_unique<Subscription>(this, id);
}

void TcpConnectivityChecker::unsubscribe(quint64 id)
{
    std::erase_if(m_listeners, [id](const Listener& l) { return l.id == id; });
    // A check still under way runs to its end, but finds no listeners and tells nobody.
    if (m_listeners.empty()) {
        m_timer.reset();
        m_lastTold.reset();
    }
}

QCoro::Task<void> TcpConnectivityChecker::checkAndTell()
{
    // If the last listener leaves and a new one arrives during a running check, that check serves
    // the newcomer, because the listeners are read after its wait.
    if (m_checking)
        co_return;
    m_checking = true;
    QPointer<TcpConnectivityChecker> self = this;
    auto checkConnectivityTask = checkConnectivity();
    const ConnectivityStatus status = co_await checkConnectivityTask;
    // The checker may have been destroyed during the wait, so this test precedes any use of a
    // member.
    if (!self)
        co_return;
    m_checking = false;
    if (m_listeners.empty() || m_lastTold == status)
        co_return;
    // Set before the calls, since a callback may end the last subscription, which clears this
    // value again. A listener removed during the round is still called, from the copy.
    m_lastTold = status;
    // A copy: a listener may stop listening while being told.
    for (const Listener& listener : std::vector<Listener>(m_listeners))
        if (listener.onStatus)
            listener.onStatus(status);
}
