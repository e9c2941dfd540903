#pragma once
// The gRPC channel to the agent sidecar's socket (cursor_grpc_channel.h says
// where it is and when it may be used). Part of the agent's client library
// (liborvane_agent_rpc.so): include it only there and from tests, since it
// pulls in the generated gRPC code.

#include "remote/cursor/cursor_grpc_channel.h"

#include "orvane/cursor/v1/agent.grpc.pb.h"

#include <memory>

namespace grpc {
class ClientContext;
}

namespace CursorGrpcChannel {
// A new channel to the socket without transport security.
std::shared_ptr<grpc::Channel> channelForEndpoint();
// The one channel the client reuses for every call (made again after setSocketPath).
std::shared_ptr<grpc::Channel> sharedChannel();
// A stub on the shared channel; throws CursorClientStateError with the
// endpoint's problem instead when the endpoint cannot be trusted.
std::unique_ptr<orvane::cursor::v1::CursorAgentService::Stub> clientForEndpoint();
// Adds the sidecar's launch token, unless it is empty, to a call's metadata.
void authorize(grpc::ClientContext& context, const QString& launchToken);
} // namespace CursorGrpcChannel
