#include "services/ai/composer/ai_prompt_optimization_preference.h"

#include "infra/locale/get_storage_helper.h"

#include <QString>

bool AiPromptOptimizationPreference::skipConfirmation()
{
    return GetStorageHelper::instance().getByKey(QLatin1String(key)).toBool();
}

void AiPromptOptimizationPreference::setSkipConfirmation(bool skip)
{
    GetStorageHelper::instance().setByKey(QLatin1String(key), skip);
}
