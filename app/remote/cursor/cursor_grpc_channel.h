#pragma once
// The channel to the agent sidecar's service: plain HTTP/2 over a Unix-domain
// socket in the program's private runtime folder. Only processes of this user
// can create or reach a socket there, so a listener found on it is one this
// user started; a folder that others can enter, or that belongs to another
// user, is never used, and nothing (least of all the launch token) is sent.
// Where the socket is and whether it can be trusted; no gRPC here. The
// channel itself lives in the agent's client library
// (cursor_agent_rpc_channel.h).

#include <QString>

#include <optional>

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

// Whether something exists at the socket path: when nothing does, no sidecar
// listens and there is nobody to ask.
bool socketExists();
// Whether a listener takes connections on the socket. A socket file left
// behind by a sidecar that ended refuses them. Connects and closes at once;
// sends nothing.
bool socketListening();
} // namespace CursorGrpcChannel
