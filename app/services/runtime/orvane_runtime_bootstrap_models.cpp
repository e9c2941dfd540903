#include "services/runtime/orvane_runtime_bootstrap_models.h"

#include "infra/process/orvane_process.h"

#include <QNetworkReply>

#include <cmath>
#include <csignal>
#include <functional>

RuntimeInstallProgress::RuntimeInstallProgress(RuntimeInstallPhase phase, double fraction, qint64 receivedBytes,
                                               std::optional<qint64> totalBytes, std::optional<QString> message,
                                               QString toolName)
    : m_phase(phase)
    , m_fraction(fraction)
    , m_receivedBytes(receivedBytes)
    , m_totalBytes(totalBytes)
    , m_message(std::move(message))
    , m_toolName(std::move(toolName))
{
}

QString RuntimeInstallProgress::formatMb(qint64 bytes)
{
    const double mb = static_cast<double>(bytes) / 1048576.0;
    if (mb >= 100.0)
        return QString::number(static_cast<qint64>(std::round(mb))) + QStringLiteral(" MB");
    return QString::number(mb, 'f', 1) + QStringLiteral(" MB");
}

QString RuntimeInstallProgress::detailLabel() const
{
    if (m_message && !m_message->trimmed().isEmpty())
        return m_message->trimmed();
    switch (m_phase) {
    case RuntimeInstallPhase::downloading:
        if (m_totalBytes && *m_totalBytes > 0)
            return formatMb(m_receivedBytes) + QStringLiteral(" / ") + formatMb(*m_totalBytes);
        return formatMb(m_receivedBytes) + QStringLiteral(" downloaded");
    case RuntimeInstallPhase::extracting:
        return m_toolName.isEmpty() ? QStringLiteral("Unpacking Flutter SDK") : QStringLiteral("Unpacking ") + m_toolName;
    case RuntimeInstallPhase::configuring:
        return m_toolName.isEmpty() ? QStringLiteral("One-time setup — simulator web support is included")
                                    : QStringLiteral("Setting up ") + m_toolName;
    }
    return {};
}

bool RuntimeInstallProgress::operator==(const RuntimeInstallProgress& other) const
{
    return m_phase == other.m_phase && m_fraction == other.m_fraction && m_receivedBytes == other.m_receivedBytes
        && m_totalBytes == other.m_totalBytes && m_message == other.m_message && m_toolName == other.m_toolName;
}

size_t RuntimeInstallProgress::hash() const
{
    size_t h = std::hash<int>()(static_cast<int>(m_phase));
    auto mix = [&h](size_t v) { h = h * 31 + v; };
    mix(std::hash<double>()(m_fraction));
    mix(std::hash<qint64>()(m_receivedBytes));
    mix(m_totalBytes ? std::hash<qint64>()(*m_totalBytes) : 0);
    mix(m_message ? qHash(*m_message) : 0);
    mix(qHash(m_toolName));
    return h;
}

RuntimeInstallException::RuntimeInstallException(const QString& message)
    : std::runtime_error(("Bad state: " + message).toStdString())
    , m_message(message)
{
}

void RuntimeInstallCancelToken::cancel()
{
    if (m_cancelled)
        return;
    m_cancelled = true;
    if (m_paused)
        resume();
    interrupt();
}

void RuntimeInstallCancelToken::pause()
{
    if (m_cancelled || m_paused)
        return;
    m_paused = true;
    m_resume = SharedFuture<bool>();
    interrupt();
}

void RuntimeInstallCancelToken::resume()
{
    if (!m_paused)
        return;
    m_paused = false;
    std::optional<SharedFuture<bool>> pending = std::exchange(m_resume, std::nullopt);
    if (pending && !pending->isSettled())
        pending->settle(true);
}

QCoro::Task<void> RuntimeInstallCancelToken::awaitResume()
{
    if (!m_paused || !m_resume)
        co_return;
    const SharedFuture<bool> pending = *m_resume;
    auto waiting = pending.wait();
    co_await waiting;
}

void RuntimeInstallCancelToken::check() const
{
    if (m_cancelled)
        throw RuntimeInstallCancelledException();
    if (m_paused)
        throw RuntimeInstallPausedException();
}

void RuntimeInstallCancelToken::check(const std::shared_ptr<RuntimeInstallCancelToken>& token)
{
    if (token)
        token->check();
}

void RuntimeInstallCancelToken::setActiveClient(QNetworkReply* reply)
{
    m_activeClient = reply;
}

void RuntimeInstallCancelToken::interrupt()
{
    const QPointer<QObject> client = std::exchange(m_activeClient, nullptr);
    if (auto* reply = qobject_cast<QNetworkReply*>(client.data()))
        reply->abort();
    if (m_activeProcess)
        m_activeProcess->kill(SIGKILL);
}
