/*
 * Builds a checkpoint by handing each map member to AiContextRecordReaders, whose readers settle
 * what a malformed value becomes; a missing key reaches them as an invalid QVariant.
 */
#include "model/ai/ai_harness_checkpoint.h"

#include "model/ai/ai_context_record_readers.h"

AiHarnessCheckpoint AiHarnessCheckpoint::fromMap(const QVariantMap& map)
{
    AiHarnessCheckpoint checkpoint;
    if (map.isEmpty())
        return checkpoint;
    checkpoint.goal = AiContextRecordReaders::text(map.value(QStringLiteral("goal")));
    checkpoint.openTodos = AiContextRecordReaders::distinctTrimmedTexts(map.value(QStringLiteral("openTodos")));
    checkpoint.updatedAtMs = AiContextRecordReaders::roundedMilliseconds(map.value(QStringLiteral("updatedAtMs")));
    return checkpoint;
}
