#pragma once
// An in-process agent service on a Unix-domain socket in a private temporary
// folder (or in a folder the test gives) that the agent client is pointed at,
// and takes for the sidecar although it runs in the test's own process, while
// it lives. Each call answers from a handler given as
// plain maps keyed by the protocol's field names; requests and the launch
// token metadata of every call are recorded. Handlers run on gRPC threads.

#include "remote/cursor/cursor_grpc_channel.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <memory>

struct FakeStreamEvent {
    int seq = 0;
    QString event;
    QByteArray payloadJson;
};

struct FakeFollowScript {
    QList<FakeStreamEvent> events;
    // gRPC status code to end with (0 = OK) and its message.
    int statusCode = 0;
    QString statusMessage;
    // Keep the stream open after the events until the client cancels.
    bool holdOpen = false;
};

class FakeAgentService {
public:
    using Handler = std::function<QVariantMap(const QVariantMap& request)>;

    // `socketFolder` empty: a fresh private folder of its own.
    explicit FakeAgentService(const QString& socketFolder = QString());
    ~FakeAgentService();
    FakeAgentService(const FakeAgentService&) = delete;
    FakeAgentService& operator=(const FakeAgentService&) = delete;

    QString socketPath() const;
    // call: "Health", "StartTurn", "CancelRun", "CloseAgent", "ProbeRun",
    // "LookupActiveRun", "ListModels", "IndexWorkspace". A handler that
    // throws ends the call with UNAVAILABLE. Health answers "2.0.17" by default.
    void on(const QString& call, Handler handler);
    void onFollowRun(std::function<FakeFollowScript(const QVariantMap& request)> handler);

    QList<QVariantMap> requests(const QString& call) const;
    int calls(const QString& call) const;
    // The launch token metadata of every call, in order (empty when absent).
    QList<QByteArray> launchTokens() const;
    // Whether a held-open FollowRun saw its client cancel.
    bool followCancelled() const;

    struct Impl;

private:
    CursorGrpcChannel::Testing::TrustOwnProcess m_trust;
    std::unique_ptr<Impl> m_impl;
};
