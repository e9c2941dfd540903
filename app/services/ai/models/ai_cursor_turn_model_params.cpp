/*
 * Builds the sidecar's parameter list with fast ahead of thinking; an unset optional becomes empty
 * text, so missing, blank and half-filled thinking pairs are all dropped by one check.
 */
#include "services/ai/models/ai_cursor_turn_model_params.h"

#include <QVariantMap>

QVariantList AiCursorTurnModelParams::toSdkParams() const
{
    QVariantList params;
    if (fast)
        params.append(QVariantMap{{QStringLiteral("id"), QStringLiteral("fast")}, {QStringLiteral("value"), QStringLiteral("true")}});
    const QString id = thinkingParameterId.value_or(QString()).trimmed();
    const QString value = thinkingValue.value_or(QString()).trimmed();
    if (!id.isEmpty() && !value.isEmpty())
        params.append(QVariantMap{{QStringLiteral("id"), id}, {QStringLiteral("value"), value}});
    return params;
}
