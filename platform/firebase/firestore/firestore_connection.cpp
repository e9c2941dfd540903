#include "firebase/firestore/firestore_connection.h"

#include <grpcpp/create_channel.h>
#include <grpcpp/security/credentials.h>
#include <grpcpp/support/channel_arguments.h>

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutexLocker>

#include <exception>

namespace orvane::platform::firebase::firestore {

namespace {

std::shared_ptr<grpc::Channel> channelFor(const CloudDocumentStoreConfig& config)
{
    grpc::ChannelArguments arguments;
    arguments.SetMaxReceiveMessageSize(CloudDocumentStoreLimits::maxMessageBytes);
    if (!config.emulatorHost.isEmpty())
        return grpc::CreateCustomChannel(config.emulatorHost.toStdString(), grpc::InsecureChannelCredentials(),
                                         arguments);
    return grpc::CreateCustomChannel(CloudDocumentStoreLimits::cloudEndpoint,
                                     grpc::SslCredentials(grpc::SslCredentialsOptions()), arguments);
}

} // namespace

Connection::Connection(const CloudDocumentStoreConfig& config)
    : m_names(config.projectId, config.databaseId.isEmpty() ? QStringLiteral("(default)") : config.databaseId),
      m_channel(channelFor(config)),
      m_stub(v1::Firestore::NewStub(m_channel)),
      m_tokens(config.idTokens),
      m_clock(config.clock ? config.clock : systemStoreClock())
{
}

QCoro::Task<StoreResult<std::string>> Connection::bearerToken(bool forceRefresh)
{
    auto tokens = m_tokens;
    if (!tokens || !tokens->hasCurrentUser()) {
        QMutexLocker lock(&m_mutex);
        m_lastUser = ActingUser::signedOut();
        co_return std::string();
    }
    QString token;
    try {
        auto tokenTask = tokens->idToken(forceRefresh);
        token = co_await tokenTask;
    } catch (const std::exception&) {
        // The token source's message may quote what it was sent; it stays out.
        co_return StoreError{StoreErrorCode::Unavailable, QStringLiteral("The sign-in token could not be had.")};
    }
    std::string bearer = token.toStdString();
    {
        QMutexLocker lock(&m_mutex);
        m_lastUser = actingUserOfToken(bearer);
    }
    co_return bearer;
}

void Connection::prepare(grpc::ClientContext& context, const std::string& token, bool withDeadline) const
{
    const std::string database = m_names.database();
    context.AddMetadata("google-cloud-resource-prefix", database);
    context.AddMetadata("x-goog-request-params", "database=" + database);
    if (!token.empty())
        context.AddMetadata("authorization", "Bearer " + token);
    if (withDeadline)
        context.set_deadline(std::chrono::system_clock::now() + CloudDocumentStoreLimits::callDeadline);
}

ActingUser Connection::actingUser() const
{
    QMutexLocker lock(&m_mutex);
    return m_lastUser;
}

ActingUser actingUserOfToken(const std::string& token)
{
    if (token.empty())
        return ActingUser::signedOut();
    if (token == "owner")
        return ActingUser::service();
    const QByteArray text = QByteArray::fromStdString(token);
    const QList<QByteArray> parts = text.split('.');
    if (parts.size() != 3)
        return ActingUser::signedOut();
    const auto decoded = QByteArray::fromBase64Encoding(parts.at(1), QByteArray::Base64UrlEncoding
                                                                          | QByteArray::OmitTrailingEquals);
    if (!decoded)
        return ActingUser::signedOut();
    const QJsonObject payload = QJsonDocument::fromJson(*decoded).object();
    QString uid = payload.value(QStringLiteral("user_id")).toString();
    if (uid.isEmpty())
        uid = payload.value(QStringLiteral("sub")).toString();
    return ActingUser::user(uid);
}

} // namespace orvane::platform::firebase::firestore
