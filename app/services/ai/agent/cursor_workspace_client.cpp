#include "services/ai/agent/cursor_workspace_client.h"

#include "remote/cursor/cursor_grpc_client.h"
#include "services/ai/tools/cursor_sidecar_process.h"
#include "infra/clock/app_timeout.h"

#include <memory>
#include <stdexcept>

CursorWorkspaceClient::CursorWorkspaceClient(CursorGrpcClient& grpc, CursorSidecarProcess& sidecar)
    : m_grpc(grpc)
    , m_sidecar(sidecar)
{
}

namespace {
QCoro::Task<void> scanInto(CursorGrpcClient& grpc, QString projectRoot, bool respectIgnoreFiles,
                           std::shared_ptr<CursorIndexResult> out)
{
    auto scan = grpc.indexWorkspace(projectRoot, respectIgnoreFiles);
    *out = co_await scan;
}
} // namespace

QCoro::Task<CursorWorkspaceIndexResult> CursorWorkspaceClient::syncIndex(QString projectRoot, bool respectIgnoreFiles)
{
    auto running = m_sidecar.ensureRunning(true);
    co_await running;
    auto result = std::make_shared<CursorIndexResult>();
    try {
        auto limited = awaitWithTimeout(scanInto(m_grpc, projectRoot, respectIgnoreFiles, result), indexLimit);
        co_await limited;
    } catch (const TimeoutException&) {
        throw std::runtime_error(timeoutText.toStdString());
    }
    co_return CursorWorkspaceIndexResult{result->fileCount, result->symbolEntryCount};
}
