/*
 * Shared do-nothing plan host whose build attempt ends at once with a message for the user.
 */
#include "widgets/project_editor_view/ai_assistant/cards/ai_plan_canvas_no_plan.h"

AiPlanCanvasNoPlan& AiPlanCanvasNoPlan::application()
{
    static AiPlanCanvasNoPlan host;
    return host;
}

QCoro::Task<std::optional<QString>> AiPlanCanvasNoPlan::buildPlanFromMessage(QString, bool)
{
    co_return QStringLiteral("No reviewable plan on this message.");
}
