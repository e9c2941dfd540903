#pragma once
// The embedded local backend as one object: in its data folder the document
// store file, the file store's folder, the accounts file, the mail outbox, the
// remote configuration file and the analytics log; on 127.0.0.1 the callable
// endpoints, whose handlers act with service rights over the document store,
// and the file store's download route.
//
// Abandoned AI turns are settled by the backend itself (AiTurnExpiry).
//
// The host starts it when the embedded backend is selected, registers its
// plugins and points the endpoint template setting at endpointTemplate().

#include "firebase/functions/handlers/ai_turn_model_price.h"
#include "firebase/common/local_result.h"

#include "orvane/platform/google_sign_in.h"

#include <QDateTime>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>

namespace orvane::platform::firebase {

class AiTurnExpiry;
class LocalAnalytics;
class LocalDocumentBackend;
class LocalFileBackend;
class LocalRemoteConfig;
class StoreClock;
class CallableEndpointServer;
class DevelopmentGrants;
class DevelopmentSampleOrganisation;
class LocalAccountRegistry;
class MailOutbox;
struct LocalBackendOpening;

struct LocalBackendOptions {
    QString folder; // the backend's data folder (created when missing)
    std::shared_ptr<platform::firebase::StoreClock> clock; // the system clock when empty
    QString mailFrom = QStringLiteral("Orvane Rezidez <no-reply@localhost>");
    quint16 port = 0; // 0: chosen by the system
    // The model endpoint's key that AI turns get (a secret), read at every turn.
    std::function<QString()> modelApiKey;
    // The rate and largest turn of each model AI turns may bill (none: no
    // model is billed, and every begin is refused).
    AiTurnModelCatalogue aiModelPrices;
    // What every local account gets once to try AI turns with (0: nothing).
    qint64 devGrantTokens = 0;
    int devGrantAiAccessDays = 0;
    // The sample back office around the store's first account
    // (DevelopmentSampleOrganisation).
    bool sampleOrganisation = false;
    // The stores of `folder` begun early (LocalBackend::beginOpening); the
    // start opens them itself when empty or begun for another folder or clock.
    std::shared_ptr<LocalBackendOpening> opening;
    // Where the backend's upkeep goes that no request waits for: the sweep of
    // the file store's leftovers, the development grants' watch and the sample
    // back office. The function is handed that work and runs it on this
    // thread, at once or later (the program: once its first screen is drawn);
    // empty, the start runs it itself before it answers. The sweep of the blob
    // folder spares fresh blobs, so a write meanwhile keeps its blob. The
    // first sweep of abandoned AI turns is not upkeep: it runs at the start.
    std::function<void(std::function<void()>)> upkeep;
};

class LocalBackend {
public:
    static inline const QString defaultFolderName = QStringLiteral("local_backend");
    static inline const QString storeFileName = QStringLiteral("documents.sqlite");
    static inline const QString filesFolderName = QStringLiteral("files");
    // This installation's signed-in user, beside the backend's folder.
    static inline const QString sessionFileName = QStringLiteral("auth_session.json");

    // Makes the application-data folder `dataFolder` owner-only and takes
    // group and other permissions off what the backend keeps there (its
    // folder and the session file), for files an earlier version left open.
    // Nothing else in it is touched: projects and installed tools keep their
    // modes, execute bits included. Ends early once `stop` is set.
    static void secureDataFolder(const QString& dataFolder, const std::atomic<bool>* stop = nullptr);

    // Begins opening the document store of `folder` on a worker, so that it
    // opens while the caller does other work, and makes the file store's
    // folders (its index waits for its first use); a start
    // given the result with the same folder and clock takes them from it.
    // Creating the folder happens here, on the calling thread; tightening what
    // is below it, on a worker too, and a start waits for that as well, unless
    // `tightening` is left (the caller tightens the folder itself, as
    // secureDataFolder does for the default one).
    enum class TreeTightening { withOpening, left };
    static std::shared_ptr<LocalBackendOpening> beginOpening(const QString& folder,
                                                             std::shared_ptr<platform::firebase::StoreClock> clock,
                                                             TreeTightening tightening = TreeTightening::withOpening);
    // Opens the stores and the accounts and starts serving the endpoints and
    // file downloads. A store that cannot be opened is left as it is: nothing
    // here removes or replaces a damaged database. The file store's index is
    // opened by its first use (LocalFileBackend::IndexOpening::atFirstUse): a
    // damaged one fails that use and each after it, not the start.
    static LocalResult<std::shared_ptr<LocalBackend>> start(const LocalBackendOptions& options);
    // What the user is told when start() failed with `error` for `folder`:
    // what is wrong (a full disk, a damaged database and where it is) and what to do.
    static QString startFailureMessage(const QString& folder, const QString& error);
    ~LocalBackend();

    // "http://127.0.0.1:<port>/{name}".
    QString endpointTemplate() const;
    // "http://127.0.0.1:<port>/": its replies carry the backend's clock in their Date header.
    QString serverRootUrl() const;
    // The time a reply of that server sent now states in its Date header.
    QDateTime statedNowUtc() const;
    const QString& folder() const { return m_folder; }

    const std::shared_ptr<platform::firebase::LocalDocumentBackend>& documents() const { return m_documents; }
    const std::shared_ptr<platform::firebase::LocalFileBackend>& files() const { return m_files; }
    const std::shared_ptr<LocalAccountRegistry>& accounts() const { return m_accounts; }
    const std::shared_ptr<MailOutbox>& outbox() const { return m_outbox; }
    const std::shared_ptr<platform::firebase::LocalRemoteConfig>& remoteConfig() const { return m_remoteConfig; }
    const std::shared_ptr<platform::firebase::LocalAnalytics>& analytics() const { return m_analytics; }
    CallableEndpointServer& endpoints() const { return *m_server; }
    DevelopmentGrants& developmentGrants() const { return *m_grants; }

    // Registers the document and file stores (acting as the signed-in user),
    // the callable client, the remote configuration and the analytics log with
    // the PluginRegistry.
    void registerPlugins() const;
    // Registers the authentication over the local accounts (FirebaseAuth and the
    // callable client's ID-token source; this installation's signed-in user is
    // kept in `sessionFile`) and the Google sign-in plug-in, which lets the user
    // pick a local account through `chooser`.
    void registerAuthPlugins(const QString& sessionFile, platform::GoogleAccountChooser chooser) const;

private:
    LocalBackend() = default;
    // Starts the upkeep (LocalBackendOptions::upkeep) once; the blob folder's
    // walk on a worker unless `sweepHere`.
    void beginUpkeep(bool sweepHere = false);
    QString m_folder;
    std::shared_ptr<platform::firebase::StoreClock> m_clock;
    std::shared_ptr<platform::firebase::LocalDocumentBackend> m_documents;
    std::shared_ptr<platform::firebase::LocalFileBackend> m_files;
    std::shared_ptr<LocalAccountRegistry> m_accounts;
    std::shared_ptr<MailOutbox> m_outbox;
    std::shared_ptr<platform::firebase::LocalRemoteConfig> m_remoteConfig;
    std::shared_ptr<platform::firebase::LocalAnalytics> m_analytics;
    std::unique_ptr<CallableEndpointServer> m_server;
    std::unique_ptr<DevelopmentGrants> m_grants;
    std::unique_ptr<DevelopmentSampleOrganisation> m_sample;
    std::unique_ptr<AiTurnExpiry> m_turnExpiry;
    bool m_upkeepBegun = false;
};

} // namespace orvane::platform::firebase
