/*
 * The hook has an empty body, so calling it changes nothing.
 */
#include "utils/helper/ai/ai_runtime_launch_helper.h"

void AiRuntimeLaunchHelper::reconcileAfterAppStart() {}
