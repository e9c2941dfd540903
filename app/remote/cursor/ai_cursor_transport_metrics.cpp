/*
 * Reports transport happenings of agent runs twice: as a debug line and as an analytics event. The
 * metrics object holds a run's counters, which its owner updates, and logSummary passes it to the
 * helper functions. Console lines pass through one masking printer, and events through
 * unawaitedAnalytics, which keeps a reporting failure away from the run.
 */
#include "remote/cursor/ai_cursor_transport_metrics.h"

#include "infra/analytics/analytics_helper.h"
#include "infra/clock/app_clock.h"
#include "infra/error/error_text.h"
#include "infra/settings/app_settings.h"
#include "infra/logging/log_categories.h"

#include <QDebug>

namespace {
// The helper functions print through here, so masking needs no thought at each call; a new line
// should take the same way.
void printTransportLine(const QString& line)
{
    qCDebug(lcAgent).noquote() << AiCursorTransportMetricsHelper::withoutSecrets(line);
}
} // namespace

// The start is read from the monotonic clock, so a change of the system time does not distort the
// duration. It has to be compared with the same clock.
AiCursorTransportMetrics::AiCursorTransportMetrics(QString id)
    : runId(std::move(id))
    , startedAtMs(AppClock::instance().monotonicMs())
{
}

void AiCursorTransportMetrics::logSummary(bool terminal) const
{
    AiCursorTransportMetricsHelper::log(*this, terminal);
}

namespace AiCursorTransportMetricsHelper {

QString withoutSecrets(QString text)
{
    const AppSettings& settings = AppSettings::instance();
    for (const char* key : {SettingKey::aiTurnRunSecret, SettingKey::modelApiKey}) {
        const QString secret = settings.value(QLatin1String(key));
        // An unset secret must be skipped: replacing an empty text would insert the mask between
        // all characters.
        if (!secret.isEmpty())
            text.replace(secret, QStringLiteral("***"));
    }
    return text;
}

// None, empty and blank text all become "none", so the analytics value is not empty.
QString shortText(const std::optional<QString>& text)
{
    const QString trimmed = text.value_or(QString()).trimmed();
    if (trimmed.isEmpty())
        return QStringLiteral("none");
    return trimmed.left(48);
}

QString shortId(const QString& id)
{
    return id.trimmed().left(12);
}

// The duration runs up to this call, so a line built later for the same metrics shows a larger
// one.
QString summaryLine(const AiCursorTransportMetrics& metrics, bool terminal)
{
    const qint64 durationMs = AppClock::instance().monotonicMs() - metrics.startedAtMs;
    return QStringLiteral("AiCursorTransport: run=") + metrics.runId
        + QStringLiteral(" stream=") + QString::number(metrics.stream)
        + QStringLiteral(" catchUp=") + QString::number(metrics.catchUp)
        + QStringLiteral(" finalSeq=") + QString::number(metrics.finalSeq)
        + QStringLiteral(" durationMs=") + QString::number(durationMs)
        + QStringLiteral(" terminal=") + (terminal ? QStringLiteral("true") : QStringLiteral("false"))
        + QStringLiteral(" failure=") + (metrics.failure ? *metrics.failure : QStringLiteral("none"));
}

void log(const AiCursorTransportMetrics& metrics, bool terminal)
{
    printTransportLine(summaryLine(metrics, terminal));
    // The event leaves out the run id, which appears only in the console line. Its duration is
    // read from the clock again and may differ slightly from the printed one.
    unawaitedAnalytics(QStringLiteral("ai_durable_transport"), {
        {QStringLiteral("stream"), metrics.stream},
        {QStringLiteral("catch_up"), metrics.catchUp},
        {QStringLiteral("final_seq"), metrics.finalSeq},
        {QStringLiteral("duration_ms"), AppClock::instance().monotonicMs() - metrics.startedAtMs},
        {QStringLiteral("terminal"), terminal},
        {QStringLiteral("failure"), withoutSecrets(shortText(metrics.failure))},
    });
}

void logCheckpointClear(const QString& chatId, const QString& reason)
{
    // The shortened chat id stays in the console; the event carries just the reason.
    printTransportLine(QStringLiteral("AiCursorCheckpoint: clear chat=") + shortId(chatId) + QStringLiteral(" reason=") + reason);
    unawaitedAnalytics(QStringLiteral("ai_durable_checkpoint_clear"), {{QStringLiteral("reason"), reason}});
}

void logSidecarRecycle(const QString& cause)
{
    printTransportLine(QStringLiteral("AiCursorSidecar: recycle cause=") + cause);
    unawaitedAnalytics(QStringLiteral("ai_sidecar_recycle"), {{QStringLiteral("cause"), cause}});
}

void logResume(const QString& outcome, const std::optional<QString>& detail)
{
    printTransportLine(QStringLiteral("AiCursorResume: outcome=") + outcome + QStringLiteral(" detail=")
          + (detail ? *detail : QStringLiteral("none")));
    unawaitedAnalytics(QStringLiteral("ai_durable_resume"), {
        {QStringLiteral("outcome"), outcome},
        {QStringLiteral("detail"), withoutSecrets(shortText(detail))},
    });
}

void unawaitedAnalytics(const QString& name, const QVariantMap& parameters)
{
    // Callers report in the middle of handling a run, so a standard exception from analytics ends
    // here as a warning.
    try {
        AnalyticsHelper::logProductEvent(name, parameters);
    } catch (const std::exception& error) {
        qCWarning(lcAgent).noquote() << QStringLiteral("AiCursorTransportMetricsHelper analytics: ") + ErrorText::of(error);
    }
}

} // namespace AiCursorTransportMetricsHelper
