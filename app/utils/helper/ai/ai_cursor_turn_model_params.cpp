/*
 * Lists the turn's model settings as id and value pairs, leaving out those that are not set.
 */
#include "utils/helper/ai/ai_cursor_turn_model_params.h"

#include <QVariantMap>

QVariantList AiCursorTurnModelParams::toSdkParams() const
{
    QVariantList params;
    if (fastMode)
        params.append(QVariantMap{{QStringLiteral("id"), QStringLiteral("fast")}, {QStringLiteral("value"), QStringLiteral("true")}});
    // An id without a value, or a value without an id, adds no entry.
    if (levelParameterId && !levelParameterId->isEmpty() && levelValue && !levelValue->isEmpty())
        params.append(QVariantMap{{QStringLiteral("id"), *levelParameterId}, {QStringLiteral("value"), *levelValue}});
    return params;
}
