#pragma once
// A sidecar gate for the agent client: healthy or not as told, with a fixed
// launch token; it counts the health checks. While a FakeSidecarGate::Use
// lives, the client uses the gate instead of the one it had.

#include "remote/cursor/cursor_grpc_client.h"
#include "remote/cursor/cursor_sidecar_gate.h"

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

    class Use {
    public:
        explicit Use(CursorSidecarGate* gate) : m_kept(CursorGrpcClient::instance().sidecar())
        {
            CursorGrpcClient::instance().setSidecar(gate);
        }
        ~Use() { CursorGrpcClient::instance().setSidecar(m_kept); }
        Use(const Use&) = delete;
        Use& operator=(const Use&) = delete;

    private:
        CursorSidecarGate* m_kept;
    };
};
