#pragma once
// The document store of a Firebase project: the Firestore v1 service over gRPC,
// in the cloud (TLS) or at an emulator's address (plain text on loopback).
//
// Every call carries the signed-in user's ID token as its bearer token; the
// project's access rules decide on the service's side. Results come back on
// the thread that owns the store, as the DocumentStore contract says. Each
// listener holds its own Listen stream, which reconnects with backoff (resuming
// from the last resume token) until the listener is removed or refused.

#include <QString>

#include <chrono>
#include <memory>

#include "orvane/platform/firebase/document_store.h"
#include "orvane/platform/firebase/id_token_source.h"
#include "orvane/platform/firebase/store_clock.h"

namespace orvane::platform::firebase {

struct CloudDocumentStoreConfig {
    QString projectId;
    QString databaseId = QStringLiteral("(default)");
    // "host:port" of an emulator, reached without TLS; empty: the cloud endpoint.
    QString emulatorHost;
    // Whose ID token the calls carry; nobody is signed in when null.
    std::shared_ptr<FirebaseIdTokenSource> idTokens;
    // Backoff and transaction time limits; the system clock when null.
    std::shared_ptr<StoreClock> clock;
};

namespace CloudDocumentStoreLimits {
// The service's address in the cloud.
inline constexpr const char* cloudEndpoint = "firestore.googleapis.com:443";
// A single call that has not answered by then fails with "deadline-exceeded".
inline constexpr std::chrono::seconds callDeadline{60};
// Listen reconnects: the first wait, its growth per failure, the longest wait.
inline constexpr std::chrono::milliseconds firstReconnectDelay{1000};
inline constexpr double reconnectGrowth = 1.5;
inline constexpr std::chrono::milliseconds longestReconnectDelay{60000};
// Messages the client accepts (a document is at most 1 MiB; a query page more).
inline constexpr int maxMessageBytes = 32 * 1024 * 1024;
} // namespace CloudDocumentStoreLimits

// A store acting for whoever `config.idTokens` signs in. It comes from the
// library liborvane_cloud_documents.so, loaded by the first call; when that
// cannot be loaded, every call of the store made instead fails with
// "unavailable" (firestore/cloud_document_library.h).
std::shared_ptr<DocumentStore> createCloudDocumentStore(CloudDocumentStoreConfig config);

} // namespace orvane::platform::firebase
