#pragma once
// The embedded local backend's document store: one SQLite file (WAL mode, so
// several instances of the application on this machine share it), created by
// whoever owns the application-data folder and passed in by path.
//
// The backend hands out DocumentStore objects bound to an ActingUser:
//   signedInStore()      follows setSignedInUid(); the one the library gets
//                        through the plugin registry.
//   storeActingAs(user)  a fixed user, or service rights for the backend's own
//                        endpoint handlers.
// All of them share the connection, the listeners and the fault injector.
// Listeners see writes of this backend at once and writes of other processes
// on the same file through polling of the file's change counter (only while
// listeners exist).

#include <QString>
#include <QStringList>

#include <chrono>
#include <memory>
#include <optional>

#include "orvane/platform/firebase/document_store.h"
#include "orvane/platform/firebase/store_clock.h"

namespace orvane::platform::firebase {

class LocalStoreEngine;

// Operations the fault injector can match.
enum class StoreOperation { Get, Query, Write, Batch, Transaction };

// A test-only fault: the next `times` operations of the kind whose path starts
// with `pathPrefix` (empty: any path; a batch matches by any of its writes)
// wait `delay` on the store clock, then fail with `code` when one is given.
struct StoreFault {
    StoreOperation operation = StoreOperation::Get;
    QString pathPrefix;
    std::optional<StoreErrorCode> code;
    std::chrono::milliseconds delay{0};
    int times = 1;
};

class LocalDocumentBackend {
public:
    // How often the file is polled for writes of other processes while listeners exist.
    static constexpr std::chrono::milliseconds pollInterval{250};

    // Opens (creating when missing, with its folder) the store file. A file that
    // cannot be opened or is not a store gives "unavailable".
    static StoreResult<std::shared_ptr<LocalDocumentBackend>> open(const QString& filePath,
                                                                   std::shared_ptr<StoreClock> clock = {});
    ~LocalDocumentBackend();

    const QString& filePath() const;

    std::shared_ptr<DocumentStore> signedInStore();
    std::shared_ptr<DocumentStore> storeActingAs(const ActingUser& user);

    // The signed-in user of this installation (empty: nobody). Driven by the
    // authentication layer; listeners of signedInStore() are re-checked.
    void setSignedInUid(const QString& uid);
    QString signedInUid() const;

    // Every stored document below `documentPath`, at any depth, read without
    // rules: the endpoint handlers' recursive deletes.
    StoreResult<QStringList> documentPathsBelow(const QString& documentPath);

    // Test-only fault injection.
    void injectFault(const StoreFault& fault);
    void clearFaults();

    // Re-reads every listener now when another process changed the file (the
    // poll timer calls it; tests may too).
    void pollForExternalChanges();

private:
    LocalDocumentBackend() = default;
    std::shared_ptr<LocalStoreEngine> m_engine;
};

// Registers signedInStore() as the DocumentStore and the backend itself in the
// plugin registry (for the authentication layer and the endpoint handlers).
void registerLocalDocumentBackend(const std::shared_ptr<LocalDocumentBackend>& backend);

} // namespace orvane::platform::firebase
