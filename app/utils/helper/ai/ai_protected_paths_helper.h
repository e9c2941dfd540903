#pragma once
// Paths kept away from the assistant.
// Least form until the agent run helpers land: nothing is protected.

#include "model/message/message_model.h"

namespace AiProtectedPathsHelper {

inline FileBaselines filterFileMap(const FileBaselines& files)
{
    return files;
}

} // namespace AiProtectedPathsHelper
