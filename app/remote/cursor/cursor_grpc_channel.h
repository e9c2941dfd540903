#pragma once
// The channel to the agent sidecar's service: plain HTTP/2 over a Unix-domain
// socket in the program's private runtime folder. Only processes of this user
// can create or reach a socket there, so a listener found on it is one this
// user started; a folder that others can enter, or that belongs to another
// user, is never used, and nothing (least of all the launch token) is sent.
// Includes the generated gRPC code: include this header from .cpp files only.

#include "orvane/cursor/v1/agent.grpc.pb.h"

#include <QString>

#include <memory>
#include <optional>

namespace grpc {
class ClientContext;
}

namespace CursorGrpcChannel {
// The socket's file name inside the runtime folder.
inline constexpr const char* socketFileName = "agent-sidecar.sock";
// A socket path longer than this does not fit a sockaddr_un.
inline constexpr int maxSocketPathBytes = 107;
// The metadata key that carries the sidecar's launch token on every call.
inline constexpr const char* launchTokenMetadataKey = "x-orvane-launch-token";
// The largest single message the client accepts (a stream event with a long
// tool output, a model list).
inline constexpr int maxEventBytes = 64 * 1024 * 1024;

// The socket the client connects to and the sidecar listens on:
// <AppPaths::runtimeDir()>/agent-sidecar.sock unless a test pointed it at an
// in-process service. Empty when there is no runtime folder.
QString socketPath();
// An empty path goes back to the default.
void setSocketPath(const QString& path);

// Creates the socket's folder when missing (0700), then checks it as
// endpointProblem does; the text of what is wrong, or none.
std::optional<QString> prepareSocketFolder();
// Why the endpoint cannot be trusted, or none: the socket's folder must be a
// folder of this user that no one else may enter or write (no group or other
// bits), and a socket already there must be a socket of this user.
std::optional<QString> endpointProblem();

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
