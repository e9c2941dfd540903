#include "remote/cursor/cursor_grpc_channel.h"

#include "infra/settings/app_paths.h"
#include "remote/cursor/cursor_grpc_error.h"

#include <grpcpp/create_channel.h>
#include <grpcpp/security/credentials.h>
#include <grpcpp/support/channel_arguments.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <mutex>

#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace CursorGrpcChannel {
namespace {
std::mutex channelMutex;
QString chosenPath;
std::shared_ptr<grpc::Channel> cachedChannel;
QString cachedPath;

QString defaultSocketPath()
{
    const QString folder = AppPaths::runtimeDir();
    return folder.isEmpty() ? QString() : QDir(folder).filePath(QString::fromLatin1(socketFileName));
}
} // namespace

QString socketPath()
{
    {
        std::lock_guard lock(channelMutex);
        if (!chosenPath.isEmpty())
            return chosenPath;
    }
    return defaultSocketPath();
}

void setSocketPath(const QString& path)
{
    std::lock_guard lock(channelMutex);
    chosenPath = path;
}

std::optional<QString> prepareSocketFolder()
{
    const QString path = socketPath();
    if (path.isEmpty())
        return u"There is no runtime folder for the AI runtime's socket."_s;
    const QString folder = QFileInfo(path).absolutePath();
    const QByteArray encodedFolder = QFile::encodeName(folder);
    if (!QFileInfo::exists(folder)) {
        // Made 0700 from the start: there is no moment in which others may enter.
        QDir().mkpath(QFileInfo(folder).absolutePath());
        if (::mkdir(encodedFolder.constData(), 0700) != 0 && !QFileInfo::exists(folder))
            return u"The AI runtime's folder %1 could not be created."_s.arg(folder);
    }
    // The program's own folder is kept private; another user's is never touched.
    struct stat info {};
    if (::lstat(encodedFolder.constData(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::geteuid()
        && (info.st_mode & 077) != 0)
        ::chmod(encodedFolder.constData(), 0700);
    return endpointProblem();
}

std::optional<QString> endpointProblem()
{
    const QString path = socketPath();
    if (path.isEmpty())
        return u"There is no runtime folder for the AI runtime's socket."_s;
    const QByteArray encoded = QFile::encodeName(path);
    if (encoded.size() > maxSocketPathBytes)
        return u"The AI runtime's socket path is too long (%1 bytes, at most %2): %3"_s.arg(encoded.size())
            .arg(maxSocketPathBytes)
            .arg(path);
    const QString folder = QFileInfo(path).absolutePath();
    struct stat info {};
    // The folder as the connection will reach it: a link to a folder of
    // another user is that user's folder.
    if (::stat(QFile::encodeName(folder).constData(), &info) != 0 || !S_ISDIR(info.st_mode))
        return u"The AI runtime's folder %1 is missing."_s.arg(folder);
    if (info.st_uid != ::geteuid())
        return u"The AI runtime's folder %1 belongs to another user; its socket is not used."_s.arg(folder);
    if ((info.st_mode & 077) != 0)
        return u"The AI runtime's folder %1 is open to other users (mode %2); its socket is not used."_s.arg(folder)
            .arg(info.st_mode & 0777, 3, 8, QChar(u'0'));
    struct stat socket {};
    if (::lstat(encoded.constData(), &socket) == 0) {
        if (!S_ISSOCK(socket.st_mode))
            return u"%1 is not a socket; it is not used."_s.arg(path);
        if (socket.st_uid != ::geteuid())
            return u"The socket %1 belongs to another user; it is not used."_s.arg(path);
    }
    return std::nullopt;
}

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
