/*
 * Chooses a fixed English note from the kinds of activity a turn recorded, with one shared rule
 * behind both the activity-list and the display entry points.
 */
#include "services/ai/ai_assistant_delivery_helper.h"

#include "model/ai/parsed_ai_chat_display.h"

QString AiAssistantDeliveryHelper::fallbackSummaryForActivities(const QList<AiActivityItem>& activities)
{
    const qsizetype explored = std::count_if(activities.cbegin(), activities.cend(), [](const AiActivityItem& item) {
        return item.kind() == AiActivityKind::explore;
    });
    // Explore entries win over other activity: three among five items give "Explored 3 files", and
    // one gives "Explored 1 file" because the plural suffix is then empty.
    if (explored > 0) {
        return QStringLiteral("Explored %1 file%2, but the turn ended before a written summary or fix was delivered. "
                              "Retry if the issue persists.")
            .arg(explored)
            .arg(explored == 1 ? QString() : QStringLiteral("s"));
    }
    if (!activities.isEmpty())
        return QStringLiteral("The assistant ran internal steps but did not finish with a written summary. Retry if "
                              "you still need an answer.");
    return {};
}

QString AiAssistantDeliveryHelper::fallbackSummary(const ParsedAiChatDisplay& display)
{
    return fallbackSummaryForActivities(display.activities);
}

bool AiAssistantDeliveryHelper::isInternalPhaseLabel(const std::optional<QString>& label)
{
    // No label gives false, and the match is exact, ending in the single character "…", not three
    // dots.
    return label && *label == QStringLiteral("Finishing reply…");
}
