// The per-chat worktrees' events.
#include "services/ai/tools/ai_worktree_telemetry_helper.h"

#include "infra/analytics/analytics_helper.h"

#include <QCryptographicHash>
#include <QDebug>

QString AiWorktreeTelemetryHelper::hashOf(const QString& id)
{
    // The first eight bytes of the id's SHA-256: stable across runs and builds.
    const QByteArray digest = QCryptographicHash::hash(id.toUtf8(), QCryptographicHash::Sha256);
    return QString::fromLatin1(digest.left(8).toHex());
}

QString AiWorktreeTelemetryHelper::analyticsName(const QString& event)
{
    const QString prefix = QStringLiteral("worktree_");
    return QStringLiteral("ai_worktree_") + (event.startsWith(prefix) ? event.mid(prefix.size()) : event);
}

QVariantMap AiWorktreeTelemetryHelper::parameters(const std::optional<QString>& chatId,
                                                  const std::optional<QString>& projectId, std::optional<int> count)
{
    QVariantMap parameters;
    if (chatId && !chatId->trimmed().isEmpty())
        parameters.insert(QStringLiteral("chat_hash"), hashOf(*chatId));
    if (projectId && !projectId->trimmed().isEmpty())
        parameters.insert(QStringLiteral("project_hash"), hashOf(*projectId));
    if (count)
        parameters.insert(QStringLiteral("count"), *count);
    return parameters;
}

void AiWorktreeTelemetryHelper::log(const QString& event, const std::optional<QString>& chatId,
                                    const std::optional<QString>& projectId, std::optional<int> count)
{
    const QVariantMap values = parameters(chatId, projectId, count);
    QString line = QStringLiteral("[AiWorktree] ") + event;
    // In the order they were added: chat, project, count.
    for (const char* name : {"chat_hash", "project_hash", "count"}) {
        const QString key = QLatin1String(name);
        if (values.contains(key))
            line += QLatin1Char(' ') + key + QLatin1Char('=') + values.value(key).toString();
    }
    qInfo().noquote() << line;
    AnalyticsHelper::logProductEvent(analyticsName(event), values);
}
