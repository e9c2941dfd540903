#pragma once
// What the agent's client needs of the sidecar behind its endpoint: a healthy
// sidecar before a call, the launch token each call carries, and which
// process the sidecar is. The sidecar process (CursorSidecarProcess)
// implements it; the agent's runtime that makes both hands it to the client
// (CursorGrpcClient::setSidecar).

#include <QString>

#include <QCoro/QCoroTask>

class CursorSidecarGate {
public:
    virtual ~CursorSidecarGate() = default;

    // Starts the sidecar when needed and recycles an unhealthy one; whether a
    // healthy sidecar answers afterwards. May throw with a text for the user.
    virtual QCoro::Task<bool> ensureHealthy() = 0;
    // The token the running sidecar was started with; empty when none.
    virtual QString launchToken() const = 0;
    // Whether the process `pid` (the listener on the socket) is the sidecar
    // the program started; nothing is sent to any other.
    virtual bool isSidecarProcess(qint64 pid) const = 0;
};
