#include "remote/cursor/cursor_agent_rpc_channel.h"

#include "remote/cursor/cursor_grpc_error.h"

#include <grpcpp/client_context.h>
#include <grpcpp/create_channel_posix.h>
#include <grpcpp/support/channel_arguments.h>

#include <cerrno>
#include <cstring>

#include <sys/socket.h>
#include <unistd.h>

namespace {
// gRPC runs the callbacks of every channel's calls on one shared completion
// queue, whose threads start with the first call of the first channel and are
// stopped and joined when the last channel goes. Each call here has a channel
// of its own, so the queue would be stopped and started again around every
// call, racing with the calls still finishing on it (a queue released twice).
// One idle channel that has made a call holds the queue, and gRPC itself, for
// as long as this library is loaded. It talks to nobody: it runs over one end
// of a socket pair whose other end is closed, and its only call has a
// deadline that has already passed.
void holdCallbackQueue()
{
    static const bool held = [] {
        int pair[2];
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, pair) != 0)
            return false;
        ::close(pair[1]);
        static const std::shared_ptr<grpc::Channel>* const channel = new std::shared_ptr<grpc::Channel>(
            grpc::CreateCustomInsecureChannelFromFd("localhost", pair[0], grpc::ChannelArguments()));
        static auto* const stub = orvane::cursor::v1::CursorAgentService::NewStub(*channel).release();
        static auto* const context = new grpc::ClientContext();
        static auto* const request = new orvane::cursor::v1::HealthRequest();
        static auto* const response = new orvane::cursor::v1::HealthResponse();
        context->set_deadline(std::chrono::system_clock::now());
        stub->async()->Health(context, request, response, [](grpc::Status) {});
        return true;
    }();
    (void)held;
}
} // namespace

namespace CursorGrpcChannel {

std::unique_ptr<orvane::cursor::v1::CursorAgentService::Stub> clientForEndpoint(
    const std::function<bool(qint64 pid)>& isSidecar)
{
    if (const std::optional<QString> problem = endpointProblem())
        throw CursorClientStateError(*problem);
    holdCallbackQueue();
    const int socket = connectToSocket();
    if (socket < 0) {
        const QString reason = QString::fromLocal8Bit(std::strerror(errno));
        throw CursorGrpcError(14, QStringLiteral("failed to connect to %1: %2").arg(socketPath(), reason));
    }
    if (const std::optional<QString> problem = peerProblem(socket, isSidecar)) {
        ::close(socket);
        throw CursorClientStateError(*problem);
    }
    // gRPC's default 4 MB receive limit would fail a whole run on one large
    // tool output; the sidecar's events are bounded by maxEventBytes instead.
    grpc::ChannelArguments arguments;
    arguments.SetMaxReceiveMessageSize(maxEventBytes);
    // The channel owns the connection and closes it when the last call on it
    // ends. The stub and every call's context hold the channel; the calls let
    // go of both on the application's thread (CursorGrpcCall::releaseOnAppThread),
    // never inside one of gRPC's callbacks.
    return orvane::cursor::v1::CursorAgentService::NewStub(
        grpc::CreateCustomInsecureChannelFromFd("localhost", socket, arguments));
}

void authorize(grpc::ClientContext& context, const QString& launchToken)
{
    if (!launchToken.isEmpty())
        context.AddMetadata(launchTokenMetadataKey, launchToken.toStdString());
}

} // namespace CursorGrpcChannel
