#include "model/ai/ai_harness_checkpoint.h"

#include "model/account/user_map_readers.h"

#include <cmath>
#include <stdexcept>

AiHarnessCheckpoint AiHarnessCheckpoint::fromMap(const QVariantMap& map)
{
    AiHarnessCheckpoint checkpoint;
    if (map.isEmpty())
        return checkpoint;
    const QVariant goal = map.value(QStringLiteral("goal"));
    checkpoint.goal = UserMapReaders::isNull(goal) ? QString() : goal.toString();
    for (const QVariant& todo : map.value(QStringLiteral("openTodos")).toList())
        checkpoint.openTodos << todo.toString();
    const QVariant time = map.value(QStringLiteral("updatedAtMs"));
    if (!UserMapReaders::isNull(time)) {
        const bool real = time.typeId() == QMetaType::Double;
        if (!real && !UserMapReaders::isInteger(time))
            throw std::invalid_argument("harness checkpoint \"updatedAtMs\" is not a number");
        checkpoint.updatedAtMs = real ? qint64(std::llround(time.toDouble())) : time.toLongLong();
    }
    return checkpoint;
}
