#pragma once
// The one IndexWorkspace call of the codebase index, with its time limit.

#include <QString>

#include <QCoro/QCoroTask>

#include <chrono>

struct CursorWorkspaceIndexResult {
    int fileCount = 0;
    int symbolEntryCount = 0;
};

class CursorGrpcClient;
class CursorSidecarProcess;

// Made with the agent's runtime (CursorAgentRuntime); `grpc` and `sidecar`
// must outlive it.
class CursorWorkspaceClient {
public:
    CursorWorkspaceClient(CursorGrpcClient& grpc, CursorSidecarProcess& sidecar);

    static constexpr std::chrono::seconds indexLimit{120};
    static inline const QString timeoutText =
        QStringLiteral("Workspace scan timed out after 120s. Try Sync again or narrow ignores in .gitignore.");

    // Throws std::runtime_error with timeoutText when the scan outlasts the
    // limit; other failures pass on.
    QCoro::Task<CursorWorkspaceIndexResult> syncIndex(QString projectRoot, bool respectIgnoreFiles);

private:
    CursorGrpcClient& m_grpc;
    CursorSidecarProcess& m_sidecar;
};
