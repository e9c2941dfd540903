#pragma once
// The client's shared state (channel, stub, resource names, token source,
// clock) and the two call shapes it uses: unary calls and server streams
// collected whole. Completions arrive on gRPC's threads and are handed to the
// awaiting coroutine's thread through a QFuture. Include from .cpp files only.

#include "firebase/firestore/cloud_document_store.h"
#include "firebase/firestore/firestore_codec.h"
#include "google/firestore/v1/firestore.grpc.pb.h"

#include <grpcpp/client_context.h>
#include <grpcpp/support/client_callback.h>

#include <QFuture>
#include <QMutex>
#include <QPromise>

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTask>

#include <memory>
#include <string>
#include <vector>

namespace orvane::platform::firebase::firestore {

class Connection {
public:
    explicit Connection(const CloudDocumentStoreConfig& config);

    const ResourceNames& names() const { return m_names; }
    v1::Firestore::Stub& stub() { return *m_stub; }
    StoreClock& clock() { return *m_clock; }

    // The bearer token of the next call: empty when nobody is signed in;
    // "unavailable" when the token source fails. `forceRefresh` asks the
    // source for a newly issued token (after the service refused one).
    QCoro::Task<StoreResult<std::string>> bearerToken(bool forceRefresh = false);
    // The routing and authorisation metadata every call carries.
    void prepare(grpc::ClientContext& context, const std::string& token, bool withDeadline = true) const;

    // Whom the last token named (read from its unverified payload: the service
    // verifies it; this only labels the store's operations).
    ActingUser actingUser() const;

private:
    ResourceNames m_names;
    std::shared_ptr<grpc::Channel> m_channel;
    std::unique_ptr<v1::Firestore::Stub> m_stub;
    std::shared_ptr<FirebaseIdTokenSource> m_tokens;
    std::shared_ptr<StoreClock> m_clock;
    mutable QMutex m_mutex;
    ActingUser m_lastUser = ActingUser::signedOut();
};

// Who a bearer token names: "owner" is the emulators' administrator (service
// rights); otherwise the "user_id" or "sub" claim of the token's payload.
ActingUser actingUserOfToken(const std::string& token);

// A call the service refused as unauthenticated is made once more with a
// newly issued token (the one it had may have expired on the way).
inline bool retriesWithFreshToken(const grpc::Status& status, const std::string& token, int attempt)
{
    return status.error_code() == grpc::StatusCode::UNAUTHENTICATED && !token.empty() && attempt == 0;
}

// One unary call. `start(stub, context, request, response, done)` starts it on
// the callback API, e.g. `stub.async()->Commit(context, request, response, done)`.
template <class Response, class Request, class Start>
QCoro::Task<StoreResult<Response>> unaryCall(std::shared_ptr<Connection> connection, Request request, Start start)
{
    struct State {
        grpc::ClientContext context;
        Request request;
        Response response;
        QPromise<grpc::Status> promise;
        std::shared_ptr<Connection> connection;
    };
    for (int attempt = 0;; ++attempt) {
        auto tokenTask = connection->bearerToken(attempt > 0);
        auto token = co_await tokenTask;
        if (!token)
            co_return token.error();
        auto state = std::make_shared<State>();
        state->request = request;
        state->connection = connection;
        connection->prepare(state->context, token.value());
        state->promise.start();
        QFuture<grpc::Status> finished = state->promise.future();
        start(connection->stub(), &state->context, &state->request, &state->response, [state](grpc::Status status) {
            state->promise.addResult(status);
            state->promise.finish();
        });
        const grpc::Status status = co_await finished;
        if (retriesWithFreshToken(status, token.value(), attempt))
            continue;
        if (!status.ok())
            co_return errorOfStatus(status);
        Response response = state->response;
        co_return response;
    }
}

// Reads a server stream to its end and keeps every message.
template <class Response>
class CollectingReader final : public grpc::ClientReadReactor<Response> {
public:
    grpc::ClientContext context;
    std::vector<Response> responses;

    QFuture<grpc::Status> begin(std::shared_ptr<CollectingReader> self)
    {
        m_self = std::move(self);
        m_promise.start();
        QFuture<grpc::Status> finished = m_promise.future();
        this->StartRead(&m_current);
        this->StartCall();
        return finished;
    }
    void OnReadDone(bool ok) override
    {
        if (!ok)
            return;
        responses.push_back(m_current);
        this->StartRead(&m_current);
    }
    void OnDone(const grpc::Status& status) override
    {
        // The last callback: the reader may go once the awaiting side is done.
        auto keep = std::move(m_self);
        m_promise.addResult(status);
        m_promise.finish();
    }

private:
    Response m_current;
    QPromise<grpc::Status> m_promise;
    std::shared_ptr<CollectingReader> m_self;
};

// One server-streaming call, every message of it. `start(stub, context,
// request, reader)` starts it, e.g. `stub.async()->RunQuery(context, request, reader)`.
template <class Response, class Request, class Start>
QCoro::Task<StoreResult<std::vector<Response>>> streamCall(std::shared_ptr<Connection> connection, Request request,
                                                           Start start)
{
    const auto held = std::make_shared<Request>(std::move(request));
    for (int attempt = 0;; ++attempt) {
        auto tokenTask = connection->bearerToken(attempt > 0);
        auto token = co_await tokenTask;
        if (!token)
            co_return token.error();
        auto reader = std::make_shared<CollectingReader<Response>>();
        connection->prepare(reader->context, token.value());
        start(connection->stub(), &reader->context, held.get(), reader.get());
        QFuture<grpc::Status> finished = reader->begin(reader);
        const grpc::Status status = co_await finished;
        if (retriesWithFreshToken(status, token.value(), attempt))
            continue;
        if (!status.ok())
            co_return errorOfStatus(status);
        std::vector<Response> responses = std::move(reader->responses);
        co_return responses;
    }
}

} // namespace orvane::platform::firebase::firestore
