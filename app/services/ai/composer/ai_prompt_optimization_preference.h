#pragma once
// Whether the composer asks before a charged prompt rewrite: the local key
// "ai_skip_prompt_optimization_confirm" (missing means ask). The confirmation's
// "Don't show again" stores true; the IDE settings store false again. The key
// is in the store handed in (the program's local store).

class GetStorageHelper;

namespace AiPromptOptimizationPreference {
inline constexpr const char* key = "ai_skip_prompt_optimization_confirm";
bool skipConfirmation(GetStorageHelper& storage);
void setSkipConfirmation(GetStorageHelper& storage, bool skip);
} // namespace AiPromptOptimizationPreference
