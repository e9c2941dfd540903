/*
 * Completes the awaited task without doing any work.
 */
#include "utils/helper/runtime/scrivel_editor_warmup_helper.h"

QCoro::Task<void> ScrivelEditorWarmupHelper::warmup()
{
    co_return;
}
