#include "firebase/local_backend.h"

#include "firebase/auth/local_account_registry.h"
#include "firebase/functions/callable_endpoint_server.h"
#include "firebase/functions/callable_functions_client.h"
#include "firebase/functions/handlers/account_mail_handlers.h"
#include "firebase/functions/handlers/endpoint_context.h"
#include "firebase/functions/handlers/sales_referral_handlers.h"
#include "firebase/functions/mail_outbox.h"
#include "firebase/store/local_document_backend.h"

#include "orvane/platform/plugin_registry.h"

#include <QDir>

namespace orvane::firebase {

using platform::firebase::ActingUser;
using platform::firebase::LocalDocumentBackend;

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

    std::shared_ptr<LocalBackend> backend(new LocalBackend());
    backend->m_folder = options.folder;
    backend->m_documents = opened.value();
    const auto now = [clock] { return clock->nowUtc(); };
    backend->m_accounts = std::make_shared<LocalAccountRegistry>(options.folder, now);
    backend->m_outbox =
        std::make_shared<MailOutbox>(QDir(options.folder).filePath(MailOutbox::folderName), options.mailFrom, now);
    backend->m_server = std::make_unique<CallableEndpointServer>(backend->m_accounts);
    backend->m_server->setClock(now);

    const EndpointContext context{backend->m_documents->storeActingAs(ActingUser::service()), backend->m_accounts,
                                  backend->m_outbox, clock};
    installAccountMailHandlers(*backend->m_server, context);
    installSalesReferralHandlers(*backend->m_server, context);

    if (!backend->m_server->listen(options.port))
        return Result::failure(QStringLiteral("cannot listen on 127.0.0.1"));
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
    platform::PluginRegistry::instance().registerService<platform::firebase::FirebaseFunctions>(
        std::make_shared<CallableFunctionsClient>());
}

} // namespace orvane::firebase
