#include "remote/cursor/cursor_agent_rpc_channel.h"

#include "remote/cursor/cursor_grpc_error.h"

#include <grpcpp/client_context.h>
#include <grpcpp/create_channel.h>
#include <grpcpp/security/credentials.h>
#include <grpcpp/support/channel_arguments.h>

#include <QFile>

#include <mutex>

namespace CursorGrpcChannel {
namespace {
std::mutex channelMutex;
std::shared_ptr<grpc::Channel> cachedChannel;
QString cachedPath;
} // namespace

std::shared_ptr<grpc::Channel> channelForEndpoint()
{
    const std::string target = "unix:" + QFile::encodeName(socketPath()).toStdString();
    // gRPC's default 4 MB receive limit would fail a whole run on one large
    // tool output; the sidecar's events are bounded by maxEventBytes instead.
    grpc::ChannelArguments arguments;
    arguments.SetMaxReceiveMessageSize(maxEventBytes);
    return grpc::CreateCustomChannel(target, grpc::InsecureChannelCredentials(), arguments);
}

std::shared_ptr<grpc::Channel> sharedChannel()
{
    const QString path = socketPath();
    {
        std::lock_guard lock(channelMutex);
        if (cachedChannel && cachedPath == path)
            return cachedChannel;
    }
    auto channel = channelForEndpoint();
    std::lock_guard lock(channelMutex);
    cachedChannel = channel;
    cachedPath = path;
    return channel;
}

std::unique_ptr<orvane::cursor::v1::CursorAgentService::Stub> clientForEndpoint()
{
    if (const std::optional<QString> problem = endpointProblem())
        throw CursorClientStateError(*problem);
    return orvane::cursor::v1::CursorAgentService::NewStub(sharedChannel());
}

void authorize(grpc::ClientContext& context, const QString& launchToken)
{
    if (!launchToken.isEmpty())
        context.AddMetadata(launchTokenMetadataKey, launchToken.toStdString());
}

} // namespace CursorGrpcChannel
