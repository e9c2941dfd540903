#include "services/ide/orvane_extension_host_least.h"

std::optional<QString> OrvaneExtensionHost::consumeLastUserMessage()
{
    return std::nullopt;
}
