#include "firebase/local_backend.h"

#include "firebase/analytics/local_analytics.h"
#include "firebase/auth/local_account_registry.h"
#include "firebase/auth/local_firebase_auth.h"
#include "firebase/auth/local_google_sign_in.h"
#include "firebase/files/local_file_backend.h"
#include "firebase/functions/callable_endpoint_server.h"
#include "firebase/functions/callable_functions_client.h"
#include "firebase/functions/handlers/account_mail_handlers.h"
#include "firebase/functions/handlers/ai_turn_billing_handlers.h"
#include "firebase/functions/handlers/development_grants.h"
#include "firebase/functions/handlers/endpoint_context.h"
#include "firebase/functions/handlers/sales_referral_handlers.h"
#include "firebase/functions/mail_outbox.h"
#include "firebase/remote_config/local_remote_config.h"
#include "firebase/store/local_document_backend.h"

#include "orvane/platform/firebase/id_token_source.h"
#include "orvane/platform/plugin_registry.h"

#include <QDir>
#include <QHttpServerRequest>
#include <QHttpServerResponder>

namespace orvane::firebase {

using platform::firebase::ActingUser;
using platform::firebase::LocalDocumentBackend;
using platform::firebase::LocalFileBackend;

namespace {

// Answers one request of the download route from the file store.
void serveFileDownload(LocalFileBackend& files, const QHttpServerRequest& request, QHttpServerResponder& responder)
{
    const QByteArray method = request.method() == QHttpServerRequest::Method::Get ? QByteArrayLiteral("GET")
                                                                                  : QByteArrayLiteral("OTHER");
    platform::firebase::FileDownloadReply reply =
        files.serveDownload(method, request.url().path(QUrl::FullyEncoded), request.url().query(QUrl::FullyEncoded));
    const auto status = QHttpServerResponder::StatusCode(reply.status);
    if (reply.stream) // the responder streams the file and then deletes it
        return responder.write(reply.stream.release(), {{QByteArrayLiteral("Content-Type"), reply.contentType}}, status);
    responder.write(reply.body, {{QByteArrayLiteral("Content-Type"), reply.contentType}}, status);
}

} // namespace

LocalResult<std::shared_ptr<LocalBackend>> LocalBackend::start(const LocalBackendOptions& options)
{
    using Result = LocalResult<std::shared_ptr<LocalBackend>>;
    if (options.folder.isEmpty() || !QDir().mkpath(options.folder))
        return Result::failure(QStringLiteral("cannot create the backend folder ") + options.folder);
    std::shared_ptr<platform::firebase::StoreClock> clock =
        options.clock ? options.clock : platform::firebase::systemStoreClock();

    auto opened = LocalDocumentBackend::open(QDir(options.folder).filePath(storeFileName), clock);
    if (!opened)
        return Result::failure(opened.error().toString());

    auto files = LocalFileBackend::open(QDir(options.folder).filePath(filesFolderName), clock);
    if (!files.ok())
        return Result::failure(files.error().toString());

    std::shared_ptr<LocalBackend> backend(new LocalBackend());
    backend->m_folder = options.folder;
    backend->m_clock = clock;
    backend->m_documents = opened.value();
    backend->m_files = files.value();
    const auto now = [clock] { return clock->nowUtc(); };
    backend->m_accounts = std::make_shared<LocalAccountRegistry>(options.folder, now);
    backend->m_outbox =
        std::make_shared<MailOutbox>(QDir(options.folder).filePath(MailOutbox::folderName), options.mailFrom, now);
    backend->m_server = std::make_unique<CallableEndpointServer>(backend->m_accounts);
    backend->m_server->setClock(now);
    backend->m_remoteConfig = std::make_shared<platform::firebase::LocalRemoteConfig>(
        QDir(options.folder).filePath(platform::firebase::LocalRemoteConfig::defaultFileName));
    backend->m_analytics = std::make_shared<platform::firebase::LocalAnalytics>(
        QDir(options.folder).filePath(platform::firebase::LocalAnalytics::defaultFileName), now);

    const EndpointContext context{backend->m_documents->storeActingAs(ActingUser::service()), backend->m_accounts,
                                  backend->m_outbox, clock};
    installAccountMailHandlers(*backend->m_server, context);
    installSalesReferralHandlers(*backend->m_server, context);
    installAiTurnBillingHandlers(*backend->m_server, context, AiTurnBillingOptions{{}, options.modelApiKey});
    backend->m_grants = std::make_unique<DevelopmentGrants>(
        context, DevelopmentGrantOptions{options.devGrantTokens, options.devGrantAiAccessDays});
    backend->m_grants->start();

    std::weak_ptr<LocalFileBackend> weakFiles = backend->m_files;
    backend->m_server->setRouteHandler(LocalFileBackend::downloadRoutePrefix,
                                       [weakFiles](const QHttpServerRequest& request, QHttpServerResponder&& responder) {
                                           if (auto files = weakFiles.lock())
                                               serveFileDownload(*files, request, responder);
                                           else
                                               responder.write(QHttpServerResponder::StatusCode::ServiceUnavailable);
                                       });

    if (!backend->m_server->listen(options.port))
        return Result::failure(QStringLiteral("cannot listen on 127.0.0.1"));
    backend->m_files->setDownloadBaseUrl(QStringLiteral("http://127.0.0.1:%1").arg(backend->m_server->port()));
    return Result::success(std::move(backend));
}

LocalBackend::~LocalBackend() = default;

QString LocalBackend::endpointTemplate() const
{
    return m_server->endpointTemplate();
}

QString LocalBackend::serverRootUrl() const
{
    return QStringLiteral("http://127.0.0.1:%1/").arg(m_server->port());
}

void LocalBackend::registerPlugins() const
{
    platform::firebase::registerLocalDocumentBackend(m_documents);
    std::weak_ptr<LocalDocumentBackend> documents = m_documents;
    platform::firebase::registerLocalFileBackend(m_files, [documents] {
        auto current = documents.lock();
        return current ? ActingUser::user(current->signedInUid()) : ActingUser::signedOut();
    });
    platform::PluginRegistry::instance().registerService<platform::firebase::FirebaseFunctions>(
        std::make_shared<CallableFunctionsClient>());
    platform::PluginRegistry::instance().registerService<platform::firebase::RemoteConfig>(m_remoteConfig);
    platform::PluginRegistry::instance().registerService<platform::firebase::Analytics>(m_analytics);
}

void LocalBackend::registerAuthPlugins(const QString& sessionFile, platform::GoogleAccountChooser chooser) const
{
    auto& registry = platform::PluginRegistry::instance();
    const auto now = [clock = m_clock] { return clock->nowUtc(); };
    auto auth = std::make_shared<LocalFirebaseAuth>(m_accounts, m_documents, sessionFile, now);
    registry.registerService<platform::firebase::FirebaseAuth>(auth);
    registry.registerService<platform::firebase::FirebaseIdTokenSource>(auth);
    registry.registerService<platform::GoogleSignInPlatform>(
        std::make_shared<LocalGoogleSignIn>(m_accounts, std::move(chooser)));
}

} // namespace orvane::firebase
