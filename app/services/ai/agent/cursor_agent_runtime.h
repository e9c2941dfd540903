#pragma once
// The agent side of one program run: the gRPC client of the sidecar, the
// sidecar process behind it (the client's gate), the agent client and service
// over them, the one-shot generation and the workspace index call. The program
// makes one (the `cursorAgentRuntime` provider of the container) and hands its
// parts to their users; a test makes its own.

#include "remote/cursor/cursor_grpc_client.h"
#include "services/ai/agent/cursor_agent_client.h"
#include "services/ai/agent/cursor_agent_service.h"
#include "services/ai/agent/cursor_meta_generate_service.h"
#include "services/ai/agent/cursor_workspace_client.h"
#include "services/ai/tools/cursor_sidecar_process.h"

class GetStorageHelper;

class CursorAgentRuntime {
public:
    // Hands the sidecar process to the gRPC client as its gate; nothing starts
    // before the first call. The agent service reads the project's consents
    // from `storage`, the program's local store.
    explicit CursorAgentRuntime(GetStorageHelper& storage);
    ~CursorAgentRuntime();
    CursorAgentRuntime(const CursorAgentRuntime&) = delete;
    CursorAgentRuntime& operator=(const CursorAgentRuntime&) = delete;

    CursorGrpcClient& grpc() { return m_grpc; }
    CursorSidecarProcess& sidecar() { return m_sidecar; }
    CursorAgentClient& client() { return m_client; }
    CursorAgentService& service() { return m_service; }
    CursorMetaGenerateService& metaGenerate() { return m_metaGenerate; }
    CursorWorkspaceClient& workspace() { return m_workspace; }

private:
    CursorGrpcClient m_grpc;
    CursorSidecarProcess m_sidecar{m_grpc};
    CursorAgentClient m_client{m_grpc, m_sidecar};
    CursorAgentService m_service;
    CursorMetaGenerateService m_metaGenerate{m_client};
    CursorWorkspaceClient m_workspace{m_grpc, m_sidecar};
};
