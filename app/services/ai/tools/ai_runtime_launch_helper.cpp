// Keeps the agent runtime (the sidecar process) alive across start, project open and wake from sleep.
#include "services/ai/tools/ai_runtime_launch_helper.h"

#include "infra/error/error_text.h"
#include "infra/logging/log_categories.h"
#include "model/ai/ai_cursor_durable_checkpoint_helper.h"
#include "remote/cursor/ai_cursor_transport_metrics.h"

#include <QDebug>

namespace {

void printLine(const QString& line)
{
    qCInfo(lcAgent).noquote() << line;
}

void printFailure(const QString& line)
{
    qCWarning(lcAgent).noquote() << line;
}

} // namespace

// Both references are used after the first suspension, so the sidecar and the storage must outlive
// the task.
QCoro::Task<void> AiRuntimeLaunchHelper::reconcileAfterAppStart(AiRuntimeSidecar& sidecar, GetStorageHelper& storage)
{
    try {
        auto reconciling = sidecar.reconcileOnLaunch();
        const std::optional<QString> version = co_await reconciling;
        // No version only means no line here; the checkpoints are still counted. A throw from the
        // reconcile, however, jumps to the catch and skips the count.
        if (version)
            printLine(QStringLiteral("AiRuntimeLaunchHelper: AI runtime ready (") + *version + QLatin1Char(')'));
        const qsizetype pending = AiCursorDurableCheckpointHelper::listAll(storage).size();
        if (pending > 0) {
            printLine(QStringLiteral("AiRuntimeLaunchHelper: ") + QString::number(pending) +
                      QStringLiteral(" durable checkpoint(s) pending resume"));
            // Logged only for a count above zero, so a launch with nothing to resume leaves
            // neither a line nor a metric.
            AiCursorTransportMetricsHelper::logResume(QStringLiteral("launch_pending"), QString::number(pending));
        }
    } catch (...) {
        printFailure(QString::fromUtf8("AiRuntimeLaunchHelper: reconcile failed — ") +
                     ErrorText::of(std::current_exception()));
    }
}

// projectId is taken by value because it is read again after two awaits, when a caller's temporary
// would be gone.
QCoro::Task<void> AiRuntimeLaunchHelper::resetForProjectOpen(QString projectId, AiRuntimeSidecar& sidecar)
{
    try {
        auto resetting = sidecar.resetForProjectOpen();
        co_await resetting;
        // Probed only after the reset has completed, so the version printed is the one that
        // answers afterwards; an empty answer is printed as "unknown".
        auto probing = sidecar.probeLiveVersion();
        const std::optional<QString> version = co_await probing;
        printLine(QStringLiteral("AiRuntimeLaunchHelper: project open AI runtime ready (") +
                  version.value_or(QStringLiteral("unknown")) + QStringLiteral(" project=") + projectId +
                  QLatin1Char(')'));
    } catch (...) {
        printFailure(QString::fromUtf8("AiRuntimeLaunchHelper: project open reset failed — ") +
                     ErrorText::of(std::current_exception()));
    }
}

// Goes from the cheapest answer to the most disruptive: a protected turn ends it at once, a
// healthy sidecar ends it next, and only an unhealthy one is reloaded.
QCoro::Task<void> AiRuntimeLaunchHelper::ensureHealthyAfterForeground(std::chrono::milliseconds away,
                                                                      AiRuntimeSidecar& sidecar)
{
    try {
        // Must come before the health check and the reload, since a reload would recycle the
        // runtime under a running agent turn.
        if (sidecar.protectedSessions() > 0) {
            printLine(QString::fromUtf8("AiRuntimeLaunchHelper: wake reload skipped — protected turn in flight"));
            co_return;
        }
        // The cast cuts off fractions: 20900 ms is printed as 20 s.
        const QString seconds = QString::number(std::chrono::duration_cast<std::chrono::seconds>(away).count());
        auto checking = sidecar.isHealthy();
        if (co_await checking) {
            // Compared in milliseconds, not in the rounded seconds above: 19999 ms stays silent,
            // 20000 ms prints the line. A short absence with a healthy sidecar therefore leaves no
            // trace in the log.
            if (away >= wakeReportAway)
                printLine(QString::fromUtf8("AiRuntimeLaunchHelper: wake — sidecar healthy (away=") + seconds +
                          QStringLiteral("s)"));
            co_return;
        }
        printLine(QString::fromUtf8("AiRuntimeLaunchHelper: wake — sidecar unhealthy (away=") + seconds +
                  QString::fromUtf8("s) — reloading"));
        auto reloading = sidecar.reloadIfUnhealthy(QStringLiteral("wake"));
        co_await reloading;
        // The reload returns nothing, so a second probe tells whether it helped. There is one
        // attempt only; without a version the outcome is printed and the method ends.
        auto probing = sidecar.probeLiveVersion();
        const std::optional<QString> version = co_await probing;
        if (version)
            printLine(QStringLiteral("AiRuntimeLaunchHelper: wake AI runtime ready (") + *version + QLatin1Char(')'));
        else
            printLine(QStringLiteral("AiRuntimeLaunchHelper: wake AI runtime still unhealthy after reload"));
    } catch (...) {
        printFailure(QString::fromUtf8("AiRuntimeLaunchHelper: wake recovery failed — ") +
                     ErrorText::of(std::current_exception()));
    }
}
