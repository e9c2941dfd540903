#pragma once
// A document service on 127.0.0.1 that speaks the Firestore v1 gRPC protocol
// over the embedded store, so the cloud store's tests run against a real
// server of the same protocol: gets and batch gets (documents carry the update
// time of the write that made them as their creation time), structured queries,
// field masks, commits with transforms and the exists and update-time
// preconditions, transactions (begun by a call of their own or by their first
// read; the commit refuses with ABORTED when a document read in the
// transaction was written since), and Listen with document and query targets.
//
// Bearer tokens name the acting user: "owner" has service rights (as at the
// emulators), a token whose payload has "sub" acts as that user, none acts
// signed out; the embedded store's rules decide.
//
// What it does not serve: ListDocuments, CreateDocument, UpdateDocument,
// DeleteDocument, Write, BatchWrite, PartitionQuery, aggregations, collection
// groups, OR filters. A final descending document-name order (ties by id
// descending, which the embedded store does not order by) is served by
// reading the query without its cursors and limit. A Listen target with a resume
// token the server gave gets what changed since that snapshot; any other
// target starts with a RESET and the whole target.

#include "firebase/store/local_document_backend.h"

#include <QString>

#include <memory>

class FirestoreTestServer {
public:
    FirestoreTestServer(std::shared_ptr<orvane::platform::firebase::LocalDocumentBackend> backend,
                        QString projectId);
    ~FirestoreTestServer();

    // "127.0.0.1:<port>"
    QString address() const;
    // Ends every open Listen call, as a lost connection would.
    void dropListenStreams();
    // Listen calls started so far.
    int listenCalls() const;
    // Listen targets added with a resume token this server gave.
    int resumedTargets() const;
    // Calls with this bearer token are refused as unauthenticated (an expired token).
    void refuseToken(const QString& token);

    // A token for `uid` in the form the server reads (unsigned).
    static QString tokenFor(const QString& uid);

private:
    class Impl;
    std::unique_ptr<Impl> m_impl;
};
