#include "firebase/firestore/firestore_listener.h"

#include "firebase/common/guarded_start.h"
#include "firebase/common/value_codec.h"

#include <QMetaObject>

#include <algorithm>
#include <cmath>
#include <utility>

namespace orvane::platform::firebase::firestore {

namespace {

// The one target every stream carries.
constexpr int targetId = 1;

bool namesTarget(const google::protobuf::RepeatedField<int32_t>& ids)
{
    return std::find(ids.begin(), ids.end(), targetId) != ids.end();
}

// Statuses after which listening again cannot succeed.
bool isFinal(grpc::StatusCode code)
{
    switch (code) {
    case grpc::StatusCode::PERMISSION_DENIED:
    case grpc::StatusCode::UNAUTHENTICATED:
    case grpc::StatusCode::INVALID_ARGUMENT:
    case grpc::StatusCode::NOT_FOUND:
    case grpc::StatusCode::FAILED_PRECONDITION:
        return true;
    default:
        return false;
    }
}

// One Listen call. Lives until gRPC calls OnDone, then deletes itself; what it
// reads goes to the session on the session's thread.
class ListenReactor final : public grpc::ClientBidiReactor<v1::ListenRequest, v1::ListenResponse> {
public:
    ListenReactor(std::shared_ptr<ListenSession> session, quint64 stream, std::shared_ptr<ListenCallHandle> handle,
                  v1::ListenRequest request, const std::string& token, Connection& connection)
        : m_session(std::move(session)), m_stream(stream), m_handle(std::move(handle)), m_request(std::move(request))
    {
        connection.prepare(m_context, token, false);
        {
            std::lock_guard lock(m_handle->mutex);
            m_handle->context = &m_context;
        }
        connection.stub().async()->Listen(&m_context, this);
        StartWrite(&m_request);
        StartRead(&m_response);
        StartCall();
    }

    void OnWriteDone(bool) override {}

    void OnReadDone(bool ok) override
    {
        if (!ok)
            return;
        ListenSession* session = m_session.get();
        const quint64 stream = m_stream;
        QMetaObject::invokeMethod(
            session, [session, stream, response = m_response] { session->applyResponse(stream, response); },
            Qt::QueuedConnection);
        StartRead(&m_response);
    }

    void OnDone(const grpc::Status& status) override
    {
        {
            std::lock_guard lock(m_handle->mutex);
            m_handle->context = nullptr;
        }
        ListenSession* session = m_session.get();
        const quint64 stream = m_stream;
        QMetaObject::invokeMethod(
            session, [session, stream, status] { session->streamEnded(stream, status); }, Qt::QueuedConnection);
        delete this;
    }

private:
    std::shared_ptr<ListenSession> m_session;
    quint64 m_stream;
    std::shared_ptr<ListenCallHandle> m_handle;
    grpc::ClientContext m_context;
    v1::ListenRequest m_request;
    v1::ListenResponse m_response;
};

} // namespace

void ListenCallHandle::cancel()
{
    std::lock_guard lock(mutex);
    if (context)
        context->TryCancel();
}

ListenSession::ListenSession(std::shared_ptr<Connection> connection, QString documentPath,
                             DocumentListener documentListener, QObject* context)
    : m_connection(std::move(connection)),
      m_isDocument(true),
      m_documentPath(std::move(documentPath)),
      m_documentListener(std::move(documentListener)),
      m_context(context),
      m_hasContext(context != nullptr)
{
}

ListenSession::ListenSession(std::shared_ptr<Connection> connection, Query query, QueryListener queryListener,
                             QObject* context)
    : m_connection(std::move(connection)),
      m_isDocument(false),
      m_query(std::move(query)),
      m_queryListener(std::move(queryListener)),
      m_context(context),
      m_hasContext(context != nullptr)
{
}

ListenSession::~ListenSession() = default;

std::shared_ptr<ListenSession> ListenSession::make(ListenSession* session)
{
    std::shared_ptr<ListenSession> shared(session, [](ListenSession* s) { s->deleteLater(); });
    session->m_self = shared;
    return shared;
}

void ListenSession::start()
{
    if (m_stopped)
        return;
    const quint64 stream = ++m_stream;
    // From the event loop, so no event reaches the listener inside the call
    // that made it.
    QMetaObject::invokeMethod(
        this, [this, stream] { startGuarded(connect(stream), QStringLiteral("listening to the document service")); },
        Qt::QueuedConnection);
}

void ListenSession::stop()
{
    m_stopped = true;
    m_reconnectTimer.reset();
    if (m_call)
        m_call->cancel();
    m_call.reset();
}

bool ListenSession::addTarget(v1::ListenRequest& request, StoreError& error) const
{
    const ResourceNames& names = m_connection->names();
    request.set_database(names.database());
    v1::Target* target = request.mutable_add_target();
    target->set_target_id(targetId);
    if (!m_resumeToken.empty())
        target->set_resume_token(m_resumeToken);
    if (m_isDocument) {
        auto path = store::parseDocumentPath(m_documentPath);
        if (!path) {
            error = path.error();
            return false;
        }
        target->mutable_documents()->add_documents(names.nameOf(m_documentPath));
        return true;
    }
    auto encoded = encodeQuery(names, m_query);
    if (!encoded) {
        error = encoded.error();
        return false;
    }
    target->mutable_query()->set_parent(encoded.value().parent);
    *target->mutable_query()->mutable_structured_query() = encoded.value().query;
    return true;
}

QCoro::Task<void> ListenSession::connect(quint64 stream)
{
    std::shared_ptr<ListenSession> self = m_self.lock();
    if (!self || m_stopped || stream != m_stream)
        co_return;
    auto connection = m_connection;
    auto tokenTask = connection->bearerToken(std::exchange(m_refreshToken, false));
    auto token = co_await tokenTask;
    if (m_stopped || stream != m_stream)
        co_return;
    if (!token) {
        scheduleReconnect();
        co_return;
    }
    v1::ListenRequest request;
    StoreError error;
    if (!addTarget(request, error)) {
        deliverError(error);
        co_return;
    }
    if (m_resumeToken.empty()) {
        // Without a token the service sends the whole target again.
        m_documents.clear();
        m_changed = true;
    }
    m_current = false;
    m_call = std::make_shared<ListenCallHandle>();
    new ListenReactor(self, stream, m_call, std::move(request), token.value(), *connection);
}

void ListenSession::applyResponse(quint64 stream, const v1::ListenResponse& response)
{
    if (m_stopped || stream != m_stream)
        return;
    const ResourceNames& names = m_connection->names();
    switch (response.response_type_case()) {
    case v1::ListenResponse::kTargetChange: {
        const v1::TargetChange& change = response.target_change();
        const bool ours = change.target_ids().empty() || namesTarget(change.target_ids());
        if (!ours)
            return;
        switch (change.target_change_type()) {
        case v1::TargetChange::REMOVE: {
            grpc::Status status(change.has_cause() ? grpc::StatusCode(change.cause().code()) : grpc::StatusCode::ABORTED,
                                change.cause().message());
            if (change.has_cause() && isFinal(status.error_code()) && !refreshesToken(status)) {
                deliverError(errorOfStatus(status));
                return;
            }
            if (m_call)
                m_call->cancel(); // its end reconnects
            return;
        }
        case v1::TargetChange::RESET:
            m_documents.clear();
            m_changed = true;
            break;
        case v1::TargetChange::CURRENT:
            m_current = true;
            m_failures = 0;
            m_refreshedToken = false;
            break;
        case v1::TargetChange::NO_CHANGE:
        case v1::TargetChange::ADD:
        default:
            break;
        }
        if (!change.resume_token().empty())
            m_resumeToken = change.resume_token();
        const bool consistentPoint = change.target_change_type() == v1::TargetChange::NO_CHANGE
                                     && change.target_ids().empty() && change.has_read_time();
        if (consistentPoint && m_current && (m_changed || !m_delivered))
            deliverSnapshot();
        return;
    }
    case v1::ListenResponse::kDocumentChange: {
        const v1::DocumentChange& change = response.document_change();
        const auto path = names.pathOf(change.document().name());
        if (!path)
            return;
        if (namesTarget(change.target_ids())) {
            m_documents[*path] = decodeDocument(change.document(), *path);
            m_changed = true;
        } else if (namesTarget(change.removed_target_ids())) {
            m_documents.erase(*path);
            m_changed = true;
        }
        return;
    }
    case v1::ListenResponse::kDocumentDelete:
    case v1::ListenResponse::kDocumentRemove: {
        const std::string& name = response.has_document_delete() ? response.document_delete().document()
                                                                 : response.document_remove().document();
        if (const auto path = names.pathOf(name); path && m_documents.erase(*path) > 0)
            m_changed = true;
        return;
    }
    case v1::ListenResponse::kFilter:
        if (response.filter().target_id() == targetId && response.filter().count() != int(m_documents.size())) {
            // The kept documents disagree with the service: listen anew, whole.
            m_resumeToken.clear();
            if (m_call)
                m_call->cancel();
        }
        return;
    default:
        return;
    }
}

void ListenSession::streamEnded(quint64 stream, const grpc::Status& status)
{
    if (m_stopped || stream != m_stream)
        return;
    m_call.reset();
    if (m_refreshToken || refreshesToken(status)) {
        start();
        return;
    }
    if (isFinal(status.error_code())) {
        deliverError(errorOfStatus(status));
        return;
    }
    scheduleReconnect();
}

bool ListenSession::refreshesToken(const grpc::Status& status)
{
    if (status.error_code() != grpc::StatusCode::UNAUTHENTICATED || m_refreshedToken)
        return false;
    m_refreshedToken = true;
    m_refreshToken = true;
    if (m_call)
        m_call->cancel(); // its end listens again
    return true;
}

void ListenSession::scheduleReconnect()
{
    using namespace CloudDocumentStoreLimits;
    const double factor = std::pow(reconnectGrowth, std::min(m_failures, 32));
    const auto delay = std::min(longestReconnectDelay,
                                std::chrono::milliseconds(qint64(double(firstReconnectDelay.count()) * factor)));
    ++m_failures;
    m_current = false;
    std::weak_ptr<ListenSession> weak = m_self;
    m_reconnectTimer = m_connection->clock().schedule(delay, [weak] {
        if (auto session = weak.lock())
            session->start();
    });
}

bool ListenSession::listenerGone() const
{
    return m_hasContext && m_context.isNull();
}

void ListenSession::deliverSnapshot()
{
    if (listenerGone()) {
        stop();
        return;
    }
    QList<DocumentSnapshot> documents;
    for (const auto& [path, document] : m_documents) {
        if (!m_isDocument || path == m_documentPath)
            documents.append(document);
    }
    if (!m_isDocument) {
        QList<QStringList> fields;
        for (const QueryOrder& order : m_query.orderings)
            fields.append(store::parseFieldPath(order.field).ok() ? store::parseFieldPath(order.field).value()
                                                                   : QStringList{order.field});
        const QList<QueryOrder> orderings = m_query.orderings;
        std::stable_sort(documents.begin(), documents.end(),
                         [&](const DocumentSnapshot& a, const DocumentSnapshot& b) {
                             for (qsizetype i = 0; i < orderings.size(); ++i) {
                                 const QByteArray ka = store::valueKey(store::valueAtPath(a.data, fields.at(i)).value_or(QVariant()));
                                 const QByteArray kb = store::valueKey(store::valueAtPath(b.data, fields.at(i)).value_or(QVariant()));
                                 if (ka == kb)
                                     continue;
                                 return orderings.at(i).descending ? kb < ka : ka < kb;
                             }
                             return a.id < b.id;
                         });
    }
    QList<QPair<QString, qint64>> key;
    for (const DocumentSnapshot& document : documents)
        key.append({document.path, document.version});
    m_changed = false;
    if (m_delivered && key == m_lastDelivered)
        return;
    m_delivered = true;
    m_lastDelivered = key;
    if (m_isDocument) {
        const DocumentSnapshot snapshot = documents.isEmpty() ? missingDocument(m_documentPath) : documents.first();
        DocumentListener listener = m_documentListener;
        listener(StoreResult<DocumentSnapshot>(snapshot));
        return;
    }
    QuerySnapshot snapshot;
    snapshot.documents = documents;
    QueryListener listener = m_queryListener;
    listener(StoreResult<QuerySnapshot>(snapshot));
}

void ListenSession::deliverError(const StoreError& error)
{
    const bool gone = listenerGone();
    stop();
    if (gone)
        return;
    if (m_isDocument) {
        DocumentListener listener = m_documentListener;
        listener(StoreResult<DocumentSnapshot>(error));
        return;
    }
    QueryListener listener = m_queryListener;
    listener(StoreResult<QuerySnapshot>(error));
}

void CloudListenerRegistration::remove()
{
    if (!m_session)
        return;
    m_session->stop();
    m_session.reset();
}

} // namespace orvane::platform::firebase::firestore
