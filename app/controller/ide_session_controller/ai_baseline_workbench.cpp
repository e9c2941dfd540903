/*
 * Keeps a plain, non-owning pointer to the workbench registered last; clearing compares first, so
 * an older workbench cannot unregister its successor.
 */
#include "controller/ide_session_controller/ai_baseline_workbench.h"

namespace {

AiBaselineWorkbench* registered = nullptr;

} // namespace

AiBaselineWorkbench* AiBaselineWorkbench::application()
{
    return registered;
}

void AiBaselineWorkbench::setApplication(AiBaselineWorkbench* workbench)
{
    registered = workbench;
}

void AiBaselineWorkbench::clearApplication(const AiBaselineWorkbench* workbench)
{
    if (registered == workbench)
        registered = nullptr;
}
