#pragma once
// A listener over one Listen stream with one target (a document or a query).
// The stream's messages are applied on the owning thread: documents of the
// target are kept, and when the service marks a consistent point (a target
// change without targets after the target is current) the listener gets one
// snapshot, unless nothing it would see has changed since the last one. A
// stream that ends for a passing reason reconnects with backoff from the last
// resume token; a refusal (a REMOVE with a cause, or a final status) is the
// listener's last event. Include from .cpp files only.

#include "firebase/firestore/firestore_connection.h"

#include <QObject>
#include <QPointer>

#include <map>
#include <memory>
#include <mutex>

namespace orvane::platform::firebase::firestore {

// What a stream's call needs to be cancelled from the owning thread while
// gRPC may be finishing it on its own.
struct ListenCallHandle {
    std::mutex mutex;
    grpc::ClientContext* context = nullptr;
    void cancel();
};

class ListenSession final : public QObject {
public:
    // Exactly one of the listeners is set.
    ListenSession(std::shared_ptr<Connection> connection, QString documentPath, DocumentListener documentListener,
                  QObject* context);
    ListenSession(std::shared_ptr<Connection> connection, Query query, QueryListener queryListener,
                  QObject* context);
    ~ListenSession() override;

    // Made by `make` only: the session is shared with its streams' reactors and
    // deleted on its own thread.
    static std::shared_ptr<ListenSession> make(ListenSession* session);

    void start();
    void stop();

    // Called on the owning thread with what a stream delivered.
    void applyResponse(quint64 stream, const v1::ListenResponse& response);
    void streamEnded(quint64 stream, const grpc::Status& status);

private:
    QCoro::Task<void> connect(quint64 stream);
    bool listenerGone() const;
    void deliverSnapshot();
    void deliverError(const StoreError& error);
    void scheduleReconnect();
    // True (once) when a refusal of the token should be answered by listening
    // again with a newly issued one.
    bool refreshesToken(const grpc::Status& status);
    bool addTarget(v1::ListenRequest& request, StoreError& error) const;

    std::weak_ptr<ListenSession> m_self;
    std::shared_ptr<Connection> m_connection;
    bool m_isDocument = true;
    QString m_documentPath;
    Query m_query;
    DocumentListener m_documentListener;
    QueryListener m_queryListener;
    QPointer<QObject> m_context;
    bool m_hasContext = false;

    std::map<QString, DocumentSnapshot> m_documents;
    bool m_current = false;
    bool m_changed = false;
    bool m_delivered = false;
    QList<QPair<QString, qint64>> m_lastDelivered;
    std::string m_resumeToken;

    bool m_stopped = false;
    quint64 m_stream = 0; // the stream whose messages count; older ones are ignored
    std::shared_ptr<ListenCallHandle> m_call;
    int m_failures = 0;
    // The service refused the token: the next stream asks for a new one, once
    // until the target is current again.
    bool m_refreshToken = false;
    bool m_refreshedToken = false;
    std::shared_ptr<void> m_reconnectTimer;
};

class CloudListenerRegistration final : public ListenerRegistration {
public:
    explicit CloudListenerRegistration(std::shared_ptr<ListenSession> session) : m_session(std::move(session)) {}
    ~CloudListenerRegistration() override { remove(); }
    void remove() override;

private:
    std::shared_ptr<ListenSession> m_session;
};

} // namespace orvane::platform::firebase::firestore
