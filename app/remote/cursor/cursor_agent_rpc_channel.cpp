#include "remote/cursor/cursor_agent_rpc_channel.h"

#include "remote/cursor/cursor_grpc_error.h"

#include <grpcpp/client_context.h>
#include <grpcpp/create_channel_posix.h>
#include <grpcpp/support/channel_arguments.h>

#include <QCoreApplication>

#include <cerrno>
#include <cstring>

#include <unistd.h>

namespace CursorGrpcChannel {

std::unique_ptr<orvane::cursor::v1::CursorAgentService::Stub> clientForEndpoint(
    const std::function<bool(qint64 pid)>& isSidecar)
{
    if (const std::optional<QString> problem = endpointProblem())
        throw CursorClientStateError(*problem);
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
    // ends. That last call may end on one of gRPC's threads, inside its own
    // callback, where a channel must not be destroyed: the channel itself is
    // let go of on the application's thread.
    std::shared_ptr<grpc::Channel> channel = grpc::CreateCustomInsecureChannelFromFd("localhost", socket, arguments);
    grpc::Channel* raw = channel.get();
    const std::shared_ptr<grpc::Channel> handed(raw, [kept = std::move(channel)](grpc::Channel*) mutable {
        QMetaObject::invokeMethod(QCoreApplication::instance(), [last = std::move(kept)]() {}, Qt::QueuedConnection);
    });
    return orvane::cursor::v1::CursorAgentService::NewStub(handed);
}

void authorize(grpc::ClientContext& context, const QString& launchToken)
{
    if (!launchToken.isEmpty())
        context.AddMetadata(launchTokenMetadataKey, launchToken.toStdString());
}

} // namespace CursorGrpcChannel
