/*
 * Opens the document and file stores of one folder, builds the accounts, outbox, remote
 * configuration and analytics around them, and answers callable endpoints and file downloads on
 * 127.0.0.1. beginOpening may run ahead of start, which adopts its result if folder and clock
 * agree and otherwise opens the stores itself. start then builds in a fixed order: stores,
 * services, endpoint handlers, settling of abandoned turns, listening, upkeep. The register
 * methods hand the same shared objects to the PluginRegistry, so plug-ins and endpoint handlers
 * work over one set of stores and accounts.
 */
#include "firebase/local_backend.h"

#include "firebase/common/private_files.h"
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
#include "firebase/functions/handlers/project_deletion_handlers.h"
#include "firebase/functions/handlers/project_sharing_handlers.h"
#include "firebase/functions/handlers/sales_organisation_handlers.h"
#include "firebase/functions/handlers/user_admin_handlers.h"
#include "firebase/functions/handlers/development_sample_organisation.h"
#include "firebase/functions/handlers/sales_referral_handlers.h"
#include "firebase/common/mail_outbox.h"
#include "firebase/remote_config/local_remote_config.h"
#include "firebase/functions/handlers/app_release_handlers.h"
#include "firebase/store/local_document_backend.h"

#include "orvane/platform/firebase/id_token_source.h"
#include "orvane/platform/plugin_registry.h"

#include <QDir>
#include <QFuture>
#include <QIODevice>
#include <QtConcurrent/QtConcurrentRun>

namespace orvane::platform::firebase {

namespace {

// Answers one request of the download route from the file store.
HttpReply serveFileDownload(LocalFileBackend& files, const HttpRequest& request)
{
    // Path and query go on still percent-encoded; decoding them is left to the file store.
    platform::firebase::FileDownloadReply download =
        files.serveDownload(request.method, request.encodedPath(), request.encodedQuery());
    HttpReply reply;
    reply.status = download.status;
    reply.headers = {{QByteArrayLiteral("Content-Type"), download.contentType}};
    reply.body = download.body;
    // The reply shares ownership of its stream, so the device is released from the download and
    // lives as long as the last holder of the reply's pointer.
    reply.stream = std::shared_ptr<QIODevice>(download.stream.release());
    return reply;
}

} // namespace

// The two stores of one backend folder: the document store opened on a worker
// (a database, mostly waiting for its files to be created or read); the file
// store's folders made here, its index opened by its first use, the upkeep's
// sweep at the latest (a start's first screen reads no stored file). Neither
// touches the other; both are awaited before either is used or a start gives
// up, as is the tightening of the folder's tree on a worker.
struct LocalBackendOpening {
    QString folder;
    std::shared_ptr<StoreClock> clock;
    // Empty when the folder was made ready. When set, none of the futures below was begun, so
    // their results must not be asked for.
    QString folderError;
    QFuture<StoreResult<std::shared_ptr<LocalDocumentBackend>>> documents;
    QFuture<FileStoreResult<std::shared_ptr<LocalFileBackend>>> files;
    QFuture<void> tightened;

    // Futures that were never begun are passed over: `tightened` with TreeTightening::left, all
    // three after a folder error.
    void wait()
    {
        if (tightened.isValid())
            tightened.waitForFinished();
        if (documents.isValid())
            documents.waitForFinished();
        if (files.isValid())
            files.waitForFinished();
    }
    // Dropping an opening that no start took blocks until its workers are done, so none of them is
    // still at work in the folder afterwards.
    ~LocalBackendOpening() { wait(); }
};

std::shared_ptr<LocalBackendOpening> LocalBackend::beginOpening(const QString& folder,
                                                                std::shared_ptr<StoreClock> clock,
                                                                TreeTightening tightening)
{
    auto opening = std::make_shared<LocalBackendOpening>();
    opening->folder = folder;
    // A missing clock is replaced here, so both stores and later the whole backend share one clock
    // object.
    opening->clock = clock ? std::move(clock) : systemStoreClock();
    // An empty folder name is refused before anything is created; QDir would take it for the
    // current directory.
    if (folder.isEmpty() || !ensurePrivateFolder(folder)) {
        opening->folderError = QStringLiteral("cannot create the backend folder ") + folder;
        return opening;
    }
    // Everything below the folder, the blobs of every stored project included.
    if (tightening == TreeTightening::withOpening)
        opening->tightened = QtConcurrent::run([folder] { tightenTree(folder); });
    // The sweep of the blob folder is the start's upkeep (LocalBackendOptions::upkeep).
    opening->files = QtFuture::makeReadyFuture(LocalFileBackend::open(QDir(folder).filePath(filesFolderName), opening->clock,
                                                                      LocalFileBackend::OpeningSweep::left,
                                                                      LocalFileBackend::IndexOpening::atFirstUse));
    // The worker gets its own copies of the path and the clock and never reaches into `opening`.
    // The file is made private before the database opens it, because the side files take over its
    // mode.
    opening->documents = QtConcurrent::run([storeFile = QDir(folder).filePath(storeFileName), clock = opening->clock] {
        // SQLite gives its -wal and -shm files the mode of the database file.
        ensurePrivateFile(storeFile);
        return LocalDocumentBackend::open(storeFile, clock);
    });
    return opening;
}

LocalResult<std::shared_ptr<LocalBackend>> LocalBackend::start(const LocalBackendOptions& options)
{
    using Result = LocalResult<std::shared_ptr<LocalBackend>>;
    std::shared_ptr<LocalBackendOpening> opening = options.opening;
    // Without a clock in the options, an opening begun with any clock matches, and the backend
    // then runs on that clock. With one, it must be the same object, not merely an equal clock.
    const bool matches = opening && opening->folder == options.folder &&
                         (!options.clock || opening->clock == options.clock);
    if (!matches) {
        // Stores begun for another folder or clock finish opening first.
        if (opening)
            opening->wait();
        opening = beginOpening(options.folder, options.clock);
    }
    // This comes before the results are read: after a folder error there are no results to read.
    if (!opening->folderError.isEmpty())
        return Result::failure(opening->folderError);
    // The clock comes from the opening, not the options, whose clock may be empty.
    std::shared_ptr<platform::firebase::StoreClock> clock = opening->clock;
    opening->wait();
    auto opened = opening->documents.result();
    auto files = opening->files.result();
    if (!opened)
        return Result::failure(opened.error().toString());
    if (!files.ok())
        return Result::failure(files.error().toString());

    // The constructor is private, so make_shared cannot reach it. Each failure return below drops
    // this pointer and with it everything built so far.
    std::shared_ptr<LocalBackend> backend(new LocalBackend());
    backend->m_folder = options.folder;
    backend->m_clock = clock;
    backend->m_documents = opened.value();
    backend->m_files = files.value();
    // Membership of a project decides who reaches its git bundles.
    backend->m_files->setProjectDocuments(backend->m_documents->storeActingAs(ActingUser::service()));
    backend->m_accounts = std::make_shared<LocalAccountRegistry>(options.folder, clock);
    backend->m_outbox =
        std::make_shared<MailOutbox>(QDir(options.folder).filePath(MailOutbox::folderName), options.mailFrom, clock);
    backend->m_server = std::make_unique<CallableEndpointServer>(backend->m_accounts, clock);
    backend->m_remoteConfig = std::make_shared<platform::firebase::LocalRemoteConfig>(
        QDir(options.folder).filePath(platform::firebase::LocalRemoteConfig::defaultFileName));
    backend->m_analytics = std::make_shared<platform::firebase::LocalAnalytics>(
        QDir(options.folder).filePath(platform::firebase::LocalAnalytics::defaultFileName), clock);

    // Handlers get each store in two forms: acting as the service user, and as the backend object
    // itself. Everything named here must be built before this line, as the context takes the
    // pointers as they are now.
    const EndpointContext context{backend->m_documents->storeActingAs(ActingUser::service()),
                                  backend->m_accounts,
                                  backend->m_outbox,
                                  clock,
                                  backend->m_documents,
                                  backend->m_files->storeActingAs(ActingUser::service()),
                                  backend->m_files};
    installAccountMailHandlers(*backend->m_server, context);
    installSalesReferralHandlers(*backend->m_server, context);
    // These handlers also take the remote configuration, the same object that registerPlugins
    // publishes.
    installAppReleaseHandlers(*backend->m_server, context, backend->m_remoteConfig);
    installSalesOrganisationHandlers(*backend->m_server, context);
    installUserAdminHandlers(*backend->m_server, context);
    installProjectSharingHandlers(*backend->m_server, context);
    installProjectDeletionHandlers(*backend->m_server, context);
    installAiTurnBillingHandlers(*backend->m_server, context, AiTurnBillingOptions{options.aiModelPrices, options.modelApiKey});
    // Abandoned turns are settled before any request is served: a turn a
    // killed run left open would otherwise stand in the way of the next one.
    backend->m_turnExpiry = std::make_unique<AiTurnExpiry>(context);
    backend->m_turnExpiry->start();
    // Built here but not started; beginUpkeep starts the grants, and the sample back office if
    // there is one.
    backend->m_grants = std::make_unique<DevelopmentGrants>(
        context, DevelopmentGrantOptions{options.devGrantTokens, options.devGrantAiAccessDays});
    // Without the option m_sample stays null, which beginUpkeep checks for.
    if (options.sampleOrganisation)
        backend->m_sample = std::make_unique<DevelopmentSampleOrganisation>(context);

    // The route holds the file store weakly, so the server does not keep it alive. A download that
    // arrives after the store is gone is answered with 503.
    std::weak_ptr<LocalFileBackend> weakFiles = backend->m_files;
    backend->m_server->setRouteHandler(LocalFileBackend::downloadRoutePrefix, [weakFiles](const HttpRequest& request) {
        if (auto files = weakFiles.lock())
            return serveFileDownload(*files, request);
        HttpReply unavailable;
        unavailable.status = 503;
        return unavailable;
    });

    // Listening comes after all handlers and the download route are installed, so the first
    // request already finds them. A failure here returns before the upkeep is handed out.
    if (!backend->m_server->listen(options.port))
        return Result::failure(QStringLiteral("cannot listen on 127.0.0.1"));
    backend->m_files->setDownloadBaseUrl(QStringLiteral("http://127.0.0.1:%1").arg(backend->m_server->port()));

    // Nothing a request needs waits for this; a backend gone first skips it.
    std::function<void()> upkeep = [weak = std::weak_ptr<LocalBackend>(backend)] {
        // The lock keeps the backend alive while its upkeep begins. The weak pointer lets a host
        // keep the function for as long as it likes without holding the backend.
        const std::shared_ptr<LocalBackend> self = weak.lock();
        if (self)
            self->beginUpkeep();
    };
    // Handed to the host, the upkeep sweeps on a worker, as sweepHere defaults to false. Without a
    // host function the sweep runs on this thread and is over before start returns.
    if (options.upkeep)
        options.upkeep(std::move(upkeep));
    else
        backend->beginUpkeep(true);
    return Result::success(std::move(backend));
}

void LocalBackend::beginUpkeep(bool sweepHere)
{
    // A host that runs the function twice starts the upkeep once. The flag is a plain bool, so the
    // calls must come from one thread.
    if (m_upkeepBegun)
        return;
    m_upkeepBegun = true;
    if (sweepHere)
        m_files->sweepLeftovers();
    else
        (void)m_files->sweepLeftoversOnWorker();
    m_grants->start();
    if (m_sample)
        m_sample->start();
}

void LocalBackend::secureDataFolder(const QString& dataFolder, const std::atomic<bool>* stop)
{
    // If the folder cannot be made private, nothing below it is touched either.
    if (!ensurePrivateFolder(dataFolder))
        return;
    const QDir data(dataFolder);
    tightenTree(data.filePath(defaultFolderName), stop);
    // The session file lies beside the backend's folder, so the walk above does not reach it.
    tightenFile(data.filePath(sessionFileName));
}

QString LocalBackend::startFailureMessage(const QString& folder, const QString& error)
{
    const QString store = QDir(folder).filePath(storeFileName);
    // A full disk is looked for first, so it wins over whatever the error text says. SQLite's
    // "database or disk is full" is caught by the text even if space has been freed since.
    if (diskIsFull(folder) || error.contains(QLatin1String("disk is full"), Qt::CaseInsensitive))
        return QStringLiteral("The disk that holds %1 is full, so Orvane Rezidez cannot open its local data. "
                              "Free some space on that disk, then start Orvane Rezidez again.")
            .arg(QDir::toNativeSeparators(folder));
    // Matched by SQLite's own wording: "file is not a database" meets the first test, "database
    // disk image is malformed" the second. A changed wording would fall through to the general
    // message below.
    if (error.contains(QLatin1String("not a database"), Qt::CaseInsensitive) ||
        error.contains(QLatin1String("malformed"), Qt::CaseInsensitive) ||
        error.contains(QLatin1String("not a usable document store"), Qt::CaseInsensitive))
        return QStringLiteral("The local database %1 is damaged and was left untouched. "
                              "Move it to another folder (keep it: it holds your local data) or restore a backup, "
                              "then start Orvane Rezidez again.")
            .arg(QDir::toNativeSeparators(store));
    // Both arguments go into one arg call, which fills the places in a single pass; a folder name
    // that contains %2 is therefore not replaced by the error.
    return QStringLiteral("Orvane Rezidez cannot start its local backend in %1 (%2). "
                          "Check that the folder can be written, then start Orvane Rezidez again.")
        .arg(QDir::toNativeSeparators(folder), error);
}

// Defined here because the unique_ptr members need complete types, which the header merely
// declares. Members go in reverse order of declaration: turn expiry, sample and grants first, then
// the server, then this object's hold on the services and stores.
LocalBackend::~LocalBackend() = default;

QString LocalBackend::endpointTemplate() const
{
    return m_server->endpointTemplate();
}

QString LocalBackend::serverRootUrl() const
{
    // The port is read from the server, since the one in the options may have been 0.
    return QStringLiteral("http://127.0.0.1:%1/").arg(m_server->port());
}

QDateTime LocalBackend::statedNowUtc() const
{
    return m_server->statedNowUtc();
}

void LocalBackend::registerPlugins() const
{
    platform::firebase::registerLocalDocumentBackend(m_documents);
    std::weak_ptr<LocalDocumentBackend> documents = m_documents;
    // The acting user is looked up each time the function is called, so it follows sign-ins and
    // sign-outs. Once the document store is gone the answer is signed out.
    platform::firebase::registerLocalFileBackend(m_files, [documents] {
        auto current = documents.lock();
        return current ? ActingUser::user(current->signedInUid()) : ActingUser::signedOut();
    });
    // The client runs on the backend's clock, the one the server was built with, so both ends
    // agree on the time.
    platform::PluginRegistry::instance().registerService<platform::firebase::FirebaseFunctions>(
        std::make_shared<CallableFunctionsClient>(nullptr, m_clock));
    platform::PluginRegistry::instance().registerService<platform::firebase::RemoteConfig>(m_remoteConfig);
    platform::PluginRegistry::instance().registerService<platform::firebase::Analytics>(m_analytics);
}

void LocalBackend::registerAuthPlugins(const QString& sessionFile, platform::GoogleAccountChooser chooser) const
{
    auto& registry = platform::PluginRegistry::instance();
    // One object is registered under both interfaces, so the ID tokens come from the same session
    // that the sign-in changes.
    auto auth = std::make_shared<LocalFirebaseAuth>(m_accounts, m_documents, sessionFile, m_clock);
    registry.registerService<platform::firebase::FirebaseAuth>(auth);
    registry.registerService<platform::firebase::FirebaseIdTokenSource>(auth);
    registry.registerService<platform::GoogleSignInPlatform>(
        std::make_shared<LocalGoogleSignIn>(m_accounts, std::move(chooser)));
}

} // namespace orvane::platform::firebase
