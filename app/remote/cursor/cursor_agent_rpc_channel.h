#pragma once
// The gRPC channel to the agent sidecar's socket (cursor_grpc_channel.h says
// where it is and when it may be used). Part of the agent's client library
// (liborvane_agent_rpc.so): include it only there and from tests, since it
// pulls in the generated gRPC code.

#include "remote/cursor/cursor_grpc_channel.h"

#include "orvane/cursor/v1/agent.grpc.pb.h"

#include <functional>
#include <memory>

namespace grpc {
class ClientContext;
}

namespace CursorGrpcChannel {
// A stub on a channel of its own over a new connection to the socket, without
// transport security. Throws CursorClientStateError with the endpoint's
// problem when the endpoint cannot be trusted, or the peer's when the
// listener is not the sidecar `isSidecar` names (peerProblem), and
// CursorGrpcError (unavailable) when no connection can be made.
std::unique_ptr<orvane::cursor::v1::CursorAgentService::Stub> clientForEndpoint(
    const std::function<bool(qint64 pid)>& isSidecar);
// Adds the sidecar's launch token, unless it is empty, to a call's metadata.
void authorize(grpc::ClientContext& context, const QString& launchToken);
} // namespace CursorGrpcChannel
