#pragma once
// Runs one unary call of the agent service on gRPC's callback API and hands
// the answer back to the awaiting coroutine's thread. Include from .cpp files
// of the agent's client library only (pulls in the gRPC headers).

#include "remote/cursor/cursor_agent_rpc_channel.h"
#include "remote/cursor/cursor_grpc_error.h"

#include <grpcpp/client_context.h>

#include <QFuture>
#include <QPromise>

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTask>

#include <chrono>
#include <memory>
#include <optional>

namespace CursorGrpcCall {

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
    start(*state->stub, &state->context, &state->request, &state->response, [state](grpc::Status status) {
        state->promise.addResult(status);
        state->promise.finish();
    });
    const grpc::Status status = co_await finished;
    if (!status.ok())
        throw CursorGrpcError(int(status.error_code()), QString::fromStdString(status.error_message()));
    Response response = state->response;
    co_return response;
}

} // namespace CursorGrpcCall
