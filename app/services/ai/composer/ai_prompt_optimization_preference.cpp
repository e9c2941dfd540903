/*
 * Reads and writes one flag under a fixed key; a stored value that is not a bool goes through
 * QVariant's conversion.
 */
#include "services/ai/composer/ai_prompt_optimization_preference.h"

#include "infra/locale/get_storage_helper.h"

#include <QString>

bool AiPromptOptimizationPreference::skipConfirmation(GetStorageHelper& storage)
{
    return storage.getByKey(QLatin1String(key)).toBool();
}

void AiPromptOptimizationPreference::setSkipConfirmation(GetStorageHelper& storage, bool skip)
{
    storage.setByKey(QLatin1String(key), skip);
}
