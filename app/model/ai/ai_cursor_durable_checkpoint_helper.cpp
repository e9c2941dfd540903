#include "model/ai/ai_cursor_durable_checkpoint_helper.h"

#include <QStringList>

AiCursorRunLifecycle AiCursorDurableCheckpointHelper::lifecycleFromProbe(bool finished, const std::optional<QString>& status, bool unfinishedLog)
{
    static const QStringList terminal = {
        QStringLiteral("finished"), QStringLiteral("done"), QStringLiteral("completed"),
        QStringLiteral("error"), QStringLiteral("cancelled"), QStringLiteral("expired"),
    };
    const QString word = status ? status->trimmed().toLower() : QString();
    if (finished || terminal.contains(word))
        return AiCursorRunLifecycle::finished;
    if (word == QLatin1String("running") || word == QLatin1String("active"))
        return AiCursorRunLifecycle::running;
    if (unfinishedLog || word == QLatin1String("recoverable"))
        return AiCursorRunLifecycle::recoverable;
    return AiCursorRunLifecycle::unknown;
}

