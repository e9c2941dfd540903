#pragma once
// The channel to the agent sidecar's service: plain HTTP/2 to 127.0.0.1:47821.
// Includes the generated gRPC code: include this header from .cpp files only.

#include "orvane/cursor/v1/agent.grpc.pb.h"

#include <QString>

#include <memory>

namespace grpc {
class ClientContext;
}

namespace CursorGrpcChannel {
inline constexpr int defaultPort = 47821;
// The metadata key that carries the sidecar's launch token on every call.
inline constexpr const char* launchTokenMetadataKey = "x-orvane-launch-token";
// The largest single message the client accepts (a stream event with a long
// tool output, a model list).
inline constexpr int maxEventBytes = 64 * 1024 * 1024;

// The port the client connects to; defaultPort unless a test points it at an
// in-process service.
int port();
void setPort(int port);

// A new channel to 127.0.0.1:port() without transport security.
std::shared_ptr<grpc::Channel> channelForEndpoint();
// The one channel the client reuses for every call (made again after setPort).
std::shared_ptr<grpc::Channel> sharedChannel();
std::unique_ptr<orvane::cursor::v1::CursorAgentService::Stub> clientForEndpoint();
// Adds the sidecar's launch token, unless it is empty, to a call's metadata.
void authorize(grpc::ClientContext& context, const QString& launchToken);
} // namespace CursorGrpcChannel
