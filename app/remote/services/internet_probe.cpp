/*
 * Tells whether the program is online by resolving a host name. check returns a recent positive
 * answer at once; otherwise it starts a lookup or joins the one in flight and waits for the
 * settled signal. start arms a time-out beside the lookup, and whichever ends first is accepted by
 * finish, which ignores the other.
 */
#include "remote/services/internet_probe.h"

#include "infra/clock/app_clock.h"
#include "infra/settings/app_settings.h"
#include "infra/logging/log_categories.h"

#include <QDebug>
#include <QHostInfo>
#include <QUrl>

#include <QCoro/QCoroSignal>

namespace {

void systemLookup(const QString& host, QObject* context, InternetProbe::Done done)
{
    // An address (the embedded backend's 127.0.0.1) is its own answer: the
    // lookup would only ask for its name, on a thread of its own, while the
    // start-up waits.
    if (const QHostAddress address(host); !address.isNull()) {
        // Runs the callback before returning, so finish can complete while start is still on the
        // stack.
        done({address}, QString());
        return;
    }
    QHostInfo::lookupHost(host, context, [done = std::move(done)](const QHostInfo& info) {
        if (info.error() != QHostInfo::NoError)
            done({}, info.errorString());
        else
            done(info.addresses(), QString());
    });
}

} // namespace

InternetProbe::InternetProbe(QObject* parent) : QObject(parent), m_lookup(systemLookup) {}

InternetProbe::~InternetProbe() = default;

void InternetProbe::setLookup(Lookup lookup)
{
    m_lookup = lookup ? std::move(lookup) : Lookup(systemLookup);
    // An answer found by the former lookup must not speak for the new one.
    forgetOnlineAnswer();
}

void InternetProbe::forgetOnlineAnswer()
{
    // A negative time means no cached answer; check tests for it before comparing ages.
    m_onlineAtMs = -1;
}

QString InternetProbe::probeHost() const
{
    const AppSettings& settings = AppSettings::instance();
    const QString host = settings.value(QString::fromLatin1(SettingKey::internetProbeHost)).trimmed();
    if (!host.isEmpty())
        return host;
    QString endpoints = settings.value(QString::fromLatin1(SettingKey::endpointTemplate));
    // Filled in before parsing, since braces are not valid in a host name.
    endpoints.replace(QStringLiteral("{name}"), QStringLiteral("probe"));
    return QUrl(endpoints).host();
}

QCoro::Task<bool> InternetProbe::check()
{
    const qint64 now = AppClock::instance().monotonicMs();
    if (m_onlineAtMs >= 0 && now - m_onlineAtMs < std::chrono::milliseconds(onlineAnswerLifetime).count())
        co_return true;
    if (!m_inFlight)
        start();
    // start may already have finished, for an empty host or a literal address. The signal has then
    // passed and waiting would miss it, so the stored answer is used.
    if (!m_inFlight)
        co_return bool(m_lastAnswer);
    const bool online = co_await qCoro(this, &InternetProbe::settled);
    co_return online;
}

void InternetProbe::start()
{
    const quint64 generation = m_generation.next();
    const QString host = probeHost();
    if (host.isEmpty()) {
        // finish ignores calls while nothing is in flight, so the flag is needed even for this
        // immediate failure.
        m_inFlight = true;
        finish(generation, false, QStringLiteral("no internet probe host is set"));
        return;
    }
    m_inFlight = true;
    // A fresh timer each time: tests swap the application clock between checks.
    m_timer = AppClock::instance().createTimer();
    // Started before the lookup, so that an immediate answer finds the timer and stops it.
    m_timer->start(lookupTimeout, false, [this, generation] {
        finish(generation, false,
               QStringLiteral("lookup of the probe host timed out after %1 s").arg(lookupTimeout.count()));
    });
    m_lookup(host, this, [this, generation](QList<QHostAddress> addresses, QString error) {
        const bool online = !addresses.isEmpty() && !addresses.first().isNull() && !addresses.first().toString().isEmpty();
        finish(generation, online, error);
    });
}

void InternetProbe::finish(quint64 generation, bool online, const QString& error)
{
    // A late answer after the time-out finds nothing in flight, or a newer generation if another
    // check has begun, and is dropped either way.
    if (!m_generation.isCurrent(generation) || !m_inFlight)
        return;
    m_inFlight = false;
    if (m_timer)
        m_timer->stop();
    m_lastAnswer = online;
    // Only a positive answer is cached; after a negative one the next check looks up again.
    m_onlineAtMs = online ? AppClock::instance().monotonicMs() : -1;
    if (!error.isEmpty())
        qCDebug(lcRemote).noquote() << error;
    // Emitted last, so that a waiter calling check again sees the finished state.
    Q_EMIT settled(online);
}
