/*
 * Ignores the project folder and returns default-constructed, empty options.
 */
#include "utils/helper/firebase/integration_mcp_attach_helper.h"

QCoro::Task<IntegrationMcpSendOptions> IntegrationMcpAttachHelper::projectSendOptions(QString)
{
    co_return IntegrationMcpSendOptions{};
}
