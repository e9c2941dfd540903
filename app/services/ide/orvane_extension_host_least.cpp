#include "services/ide/orvane_extension_host_least.h"

std::optional<QString> OrvaneExtensionHost::consumeLastUserMessage()
{
    return std::nullopt;
}

void OrvaneExtensionHost::reloadForProject(const std::optional<QString>&) {}

void IntegrationStatusLeast::refresh(const QString&, const ProjectModel&) {}
