#include "utils/helper/ide/ide_task_progress_helper.h"

void IdeTaskProgressHelper::dismissSafely() {}
