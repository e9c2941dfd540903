#pragma once
// The channel to the agent sidecar's service: plain HTTP/2 over a Unix-domain
// socket in the program's private runtime folder. Only processes of this user
// can create or reach a socket there, so a listener found on it is one this
// user started; a folder that others can enter, or that belongs to another
// user, is never used, and nothing (least of all the launch token) is sent.
// Where the socket is and whether it can be trusted; no gRPC here. The
// channel itself lives in the agent's client library
// (cursor_agent_rpc_channel.h).
//
// A listener of this user is not yet the sidecar: any process of the user may
// bind the socket once the sidecar has gone. Each call therefore goes over a
// connection of its own whose listener the kernel names (SO_PEERCRED), and
// nothing, least of all the launch token, is sent unless that is the sidecar
// this program started.

#include <QString>

#include <functional>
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

// A new connection to the socket (non-blocking, closed on exec); -1 with
// errno set when none can be made.
int connectToSocket();
// Why nothing may be sent over `connectedSocket`, or none: its listener must be
// a process of this user that `isSidecar` takes for the sidecar this program
// started.
std::optional<QString> peerProblem(int connectedSocket, const std::function<bool(qint64 pid)>& isSidecar);

struct Testing {
    // While one lives, a listener in this very process (a test's in-process
    // service) is taken for the sidecar.
    class TrustOwnProcess {
    public:
        TrustOwnProcess();
        ~TrustOwnProcess();
        TrustOwnProcess(const TrustOwnProcess&) = delete;
        TrustOwnProcess& operator=(const TrustOwnProcess&) = delete;
    };
};

// Whether something exists at the socket path: when nothing does, no sidecar
// listens and there is nobody to ask.
bool socketExists();
// Whether a listener takes connections on the socket. A socket file left
// behind by a sidecar that ended refuses them. Connects and closes at once;
// sends nothing.
bool socketListening();
} // namespace CursorGrpcChannel
