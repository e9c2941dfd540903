/*
 * Writes a chat's working memory as a map and rebuilds it from one. toMap() leaves out empty
 * members and fromMap() gives absent ones their empty value, so both agree on what absence means.
 * Text lists go through the shared record readers, while the touches have a loop of their own
 * because each is a map. Neither direction cuts a list to the struct's size limits.
 */
#include "model/ai/ai_context_working_memory.h"

#include "kernels/js/js_text.h"
#include "model/ai/ai_context_record_readers.h"

#include <QSet>
#include <QVariantList>

QVariantMap AiContextWorkingMemory::toMap() const
{
    QVariantMap map;
    const QString goal = jsTrim(activeGoal);
    if (!goal.isEmpty())
        map.insert(QStringLiteral("activeGoal"), goal);
    if (!editedPaths.isEmpty())
        map.insert(QStringLiteral("editedPaths"), editedPaths);
    if (!lastTouches.isEmpty()) {
        QVariantList touches;
        for (const AiContextLastTouch& touch : lastTouches)
            touches << touch.toMap();
        map.insert(QStringLiteral("lastTouches"), touches);
    }
    if (!facts.isEmpty())
        map.insert(QStringLiteral("facts"), facts);
    if (!constraints.isEmpty())
        map.insert(QStringLiteral("constraints"), constraints);
    if (!composerTargets.isEmpty())
        map.insert(QStringLiteral("composerTargets"), composerTargets);
    const QString openFile = jsTrim(openFilePath);
    if (!openFile.isEmpty())
        map.insert(QStringLiteral("openFilePath"), openFile);
    // 0 is both the default and what fromMap() reads for an absent member, so leaving it out loses
    // nothing.
    if (updatedAtMs > 0)
        map.insert(QStringLiteral("updatedAtMs"), updatedAtMs);
    return map;
}

AiContextWorkingMemory AiContextWorkingMemory::fromMap(const QVariantMap& map)
{
    using namespace AiContextRecordReaders;
    AiContextWorkingMemory memory;
    if (map.isEmpty())
        return memory;
    memory.activeGoal = text(map.value(QStringLiteral("activeGoal")));
    memory.editedPaths = distinctTrimmedTexts(map.value(QStringLiteral("editedPaths")));
    const QVariant touches = map.value(QStringLiteral("lastTouches"));
    if (touches.typeId() == QMetaType::QVariantList) {
        QSet<QString> seen;
        for (const QVariant& item : touches.toList()) {
            if (item.typeId() != QMetaType::QVariantMap)
                continue;
            const AiContextLastTouch touch = AiContextLastTouch::fromMap(item.toMap());
            // The tool is not part of the key: two touches with the same path and detail but
            // different tools count as one, and the first stays. The same path with another detail
            // is kept as a separate touch.
            const QString key = touch.path + QLatin1Char('|') + touch.detail;
            if (jsTrim(touch.path).isEmpty() || seen.contains(key))
                continue;
            seen.insert(key);
            memory.lastTouches << touch;
        }
    }
    memory.facts = distinctTrimmedTexts(map.value(QStringLiteral("facts")));
    memory.constraints = distinctTrimmedTexts(map.value(QStringLiteral("constraints")));
    memory.composerTargets = distinctTrimmedTexts(map.value(QStringLiteral("composerTargets")));
    memory.openFilePath = text(map.value(QStringLiteral("openFilePath")));
    memory.updatedAtMs = roundedMilliseconds(map.value(QStringLiteral("updatedAtMs")));
    return memory;
}

bool AiContextWorkingMemory::isEmpty() const
{
    // The time stamp does not count: a memory holding only updatedAtMs is empty, although toMap()
    // still writes that member.
    return jsTrim(activeGoal).isEmpty() && jsTrim(openFilePath).isEmpty() && editedPaths.isEmpty()
           && lastTouches.isEmpty() && facts.isEmpty() && constraints.isEmpty() && composerTargets.isEmpty();
}
