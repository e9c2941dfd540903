/*
 * Hands the sidecar to the gRPC client and takes it back before members are destroyed.
 */
#include "services/ai/agent/cursor_agent_runtime.h"

CursorAgentRuntime::CursorAgentRuntime(GetStorageHelper& storage)
    : m_service(m_client, m_grpc, m_sidecar, storage)
{
    m_grpc.setSidecar(&m_sidecar);
}

CursorAgentRuntime::~CursorAgentRuntime()
{
    m_grpc.setSidecar(nullptr);
}
