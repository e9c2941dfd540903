#include "services/ai/agent/cursor_agent_runtime.h"

CursorAgentRuntime::CursorAgentRuntime()
{
    m_grpc.setSidecar(&m_sidecar);
}

CursorAgentRuntime::~CursorAgentRuntime()
{
    m_grpc.setSidecar(nullptr);
}
