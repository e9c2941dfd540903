#pragma once
// Delivery notes for replies that ended without a written summary.

#include "model/ai/ai_activity_item.h"

#include <QList>
#include <QString>

class AiAssistantDeliveryHelper {
public:
    // The note for a display that holds only these activities (status
    // entries excluded) and no file changes: the number of explore entries,
    // else that internal steps ran, else nothing.
    static QString fallbackSummaryForActivities(const QList<AiActivityItem>& activities);
};
