#pragma once
// What the local backend's endpoint handlers work with: the document store with
// service rights (the handlers check the caller themselves), the accounts, the
// mail outbox and the backend's clock.

#include <QDateTime>
#include <QString>
#include <QVariant>

#include <memory>

namespace orvane::platform::firebase {
class DocumentStore;
class FileStore;
class StoreClock;
struct StoreError;
} // namespace orvane::platform::firebase

namespace orvane::platform::firebase {

class CallableError;
class LocalAccountRegistry;
class LocalFileBackend;
class LocalDocumentBackend;
class MailOutbox;
struct CallableCall;

struct EndpointContext {
    std::shared_ptr<platform::firebase::DocumentStore> serviceStore;
    std::shared_ptr<LocalAccountRegistry> accounts;
    std::shared_ptr<MailOutbox> outbox;
    std::shared_ptr<platform::firebase::StoreClock> clock;
    // For recursive deletes: the stored paths below a document, and the file
    // store with service rights.
    std::shared_ptr<LocalDocumentBackend> documentBackend;
    std::shared_ptr<platform::firebase::FileStore> serviceFiles;
    // The file store itself, for what no rights-checked call does (giving a
    // project's files new download tokens).
    std::shared_ptr<LocalFileBackend> fileBackend;

    QDateTime now() const;
};

// The caller's uid; throws UNAUTHENTICATED when the request carried no ID token.
QString requireCaller(const CallableCall& call, const QString& message);
// A text member of the request's data; empty when missing or not a text.
QString textArgument(const QVariant& data, const char* key);

// A refusal found inside a transaction ends it with this error; the handler
// then throws the refusal itself.
platform::firebase::StoreError refusedInTransaction();
// The store failed: the failure is logged, the caller is told UNAVAILABLE.
CallableError storeFailure(const char* endpoint, const platform::firebase::StoreError& error);

} // namespace orvane::platform::firebase
