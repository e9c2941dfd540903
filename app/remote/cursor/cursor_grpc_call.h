#pragma once
// Runs one unary call of the agent service on gRPC's callback API and hands
// the answer back to the awaiting coroutine's thread. Include from .cpp files
// of the agent's client library only (pulls in the gRPC headers).

#include "remote/cursor/cursor_agent_rpc_channel.h"
#include "remote/cursor/cursor_grpc_error.h"

#include <grpcpp/client_context.h>

#include <QCoreApplication>
#include <QFuture>
#include <QPromise>

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTask>

#include <chrono>
#include <memory>
#include <optional>

namespace CursorGrpcCall {

// Lets go of `owned` (what holds a call's context, its stub and so the
// channel) on the application's thread. A call's last callback runs on one of
// gRPC's threads, where the last channel must not be destroyed: its end stops
// and joins those very threads. Without an application (at exit) it is kept.
template <class T>
void releaseOnAppThread(std::shared_ptr<T> owned)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) {
        new std::shared_ptr<T>(std::move(owned));
        return;
    }
    QMetaObject::invokeMethod(app, [kept = std::move(owned)]() {}, Qt::QueuedConnection);
}

// `start(stub, context, request, response, done)` starts the call, for
// example `stub.async()->Health(context, request, response, std::move(done))`.
// The call carries the launch token (none when empty). A deadline is set only
// when given; gRPC failures throw CursorGrpcError.
template <class Response, class Request, class Start>
QCoro::Task<Response> unary(std::shared_ptr<orvane::cursor::v1::CursorAgentService::Stub> stub, Request request,
                            Start start, QString launchToken,
                            std::optional<std::chrono::milliseconds> deadline = std::nullopt)
{
    struct State {
        grpc::ClientContext context;
        Request request;
        Response response;
        QPromise<grpc::Status> promise;
        std::shared_ptr<orvane::cursor::v1::CursorAgentService::Stub> stub;
    };
    auto state = std::make_shared<State>();
    state->request = std::move(request);
    state->stub = std::move(stub);
    CursorGrpcChannel::authorize(state->context, launchToken);
    if (deadline)
        state->context.set_deadline(std::chrono::system_clock::now() + *deadline);
    state->promise.start();
    QFuture<grpc::Status> finished = state->promise.future();
    start(*state->stub, &state->context, &state->request, &state->response, [state](grpc::Status status) mutable {
        state->promise.addResult(status);
        state->promise.finish();
        releaseOnAppThread(std::move(state));
    });
    const grpc::Status status = co_await finished;
    if (!status.ok())
        throw CursorGrpcError(int(status.error_code()), QString::fromStdString(status.error_message()));
    Response response = state->response;
    co_return response;
}

} // namespace CursorGrpcCall
