#pragma once
// A sidecar gate for the agent client: healthy or not as told, with a fixed
// launch token and sidecar pid (this process); it counts the health checks. While a FakeSidecarGate::Use
// lives, the client it names uses the gate instead of the one it had.

#include "remote/cursor/cursor_grpc_client.h"
#include "remote/cursor/cursor_sidecar_gate.h"

#include <unistd.h>

class FakeSidecarGate final : public CursorSidecarGate {
public:
    bool healthy = true;
    QString token;
    int checks = 0;

    QCoro::Task<bool> ensureHealthy() override
    {
        ++checks;
        co_return healthy;
    }
    QString launchToken() const override { return token; }
    // This process by default: the fake services of tests run in it.
    bool isSidecarProcess(qint64 pid) const override { return pid == sidecarPid; }
    qint64 sidecarPid = ::getpid();

    class Use {
    public:
        Use(CursorGrpcClient& client, CursorSidecarGate* gate)
            : m_client(client)
            , m_kept(client.sidecar())
        {
            client.setSidecar(gate);
        }
        ~Use() { m_client.setSidecar(m_kept); }
        Use(const Use&) = delete;
        Use& operator=(const Use&) = delete;

    private:
        CursorGrpcClient& m_client;
        CursorSidecarGate* m_kept;
    };
};
