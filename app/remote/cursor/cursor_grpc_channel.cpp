#include "remote/cursor/cursor_grpc_channel.h"

#include <grpcpp/create_channel.h>
#include <grpcpp/support/channel_arguments.h>
#include <grpcpp/security/credentials.h>

#include <mutex>

namespace CursorGrpcChannel {
namespace {
std::mutex channelMutex;
int currentPort = defaultPort;
std::shared_ptr<grpc::Channel> cachedChannel;
int cachedPort = 0;
} // namespace

int port()
{
    std::lock_guard lock(channelMutex);
    return currentPort;
}

void setPort(int value)
{
    std::lock_guard lock(channelMutex);
    currentPort = value;
}

std::shared_ptr<grpc::Channel> channelForEndpoint()
{
    const std::string target = "127.0.0.1:" + std::to_string(port());
    // gRPC's default 4 MB receive limit would fail a whole run on one large
    // tool output; the sidecar's events are bounded by maxEventBytes instead.
    grpc::ChannelArguments arguments;
    arguments.SetMaxReceiveMessageSize(maxEventBytes);
    return grpc::CreateCustomChannel(target, grpc::InsecureChannelCredentials(), arguments);
}

std::shared_ptr<grpc::Channel> sharedChannel()
{
    {
        std::lock_guard lock(channelMutex);
        if (cachedChannel && cachedPort == currentPort)
            return cachedChannel;
    }
    auto channel = channelForEndpoint();
    std::lock_guard lock(channelMutex);
    cachedChannel = channel;
    cachedPort = currentPort;
    return channel;
}

std::unique_ptr<orvane::cursor::v1::CursorAgentService::Stub> clientForEndpoint()
{
    return orvane::cursor::v1::CursorAgentService::NewStub(sharedChannel());
}

void authorize(grpc::ClientContext& context, const QString& launchToken)
{
    if (!launchToken.isEmpty())
        context.AddMetadata(launchTokenMetadataKey, launchToken.toStdString());
}

} // namespace CursorGrpcChannel
