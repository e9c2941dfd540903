/*
 * Runs a real gRPC server inside the test process on a Unix socket and points CursorGrpcChannel at
 * it. Each call is recorded with its launch token and turned into a QVariantMap for the handler
 * the test registered, and the handler's map is turned back into the response; `FollowRun` instead
 * streams the events of a script. gRPC runs the calls on its own threads while the test registers
 * handlers and reads records, so both sides share that state under one mutex.
 */
#include "support/fake_agent_service.h"

#include "remote/cursor/cursor_grpc_channel.h"

#include "orvane/cursor/v1/agent.grpc.pb.h"

#include <grpcpp/server.h>
#include <grpcpp/server_builder.h>
#include <grpcpp/security/server_credentials.h>

#include <google/protobuf/descriptor.h>
#include <google/protobuf/message.h>
#include <google/protobuf/reflection.h>

#include <QFile>
#include <QHash>
#include <QTemporaryDir>

#include <atomic>
#include <mutex>
#include <thread>

namespace v1 = orvane::cursor::v1;
using google::protobuf::FieldDescriptor;
using google::protobuf::Message;

namespace {
// Reads fields by reflection, so it works for any message type whose string, int32 and bool fields
// are singular. A field the sender left out still appears, with its default value.
QVariantMap toMap(const Message& message)
{
    QVariantMap map;
    const auto* descriptor = message.GetDescriptor();
    const auto* reflection = message.GetReflection();
    for (int i = 0; i < descriptor->field_count(); ++i) {
        const FieldDescriptor* field = descriptor->field(i);
        const QString name = QString::fromStdString(field->name());
        switch (field->cpp_type()) {
        case FieldDescriptor::CPPTYPE_STRING:
            map.insert(name, QString::fromStdString(reflection->GetString(message, field)));
            break;
        case FieldDescriptor::CPPTYPE_INT32:
            map.insert(name, reflection->GetInt32(message, field));
            break;
        case FieldDescriptor::CPPTYPE_BOOL:
            map.insert(name, reflection->GetBool(message, field));
            break;
        // Other kinds, such as 64-bit numbers, enums and nested messages, are left out of the map.
        default:
            break;
        }
    }
    return map;
}

void fromMap(const QVariantMap& map, Message* message)
{
    const auto* descriptor = message->GetDescriptor();
    const auto* reflection = message->GetReflection();
    for (auto it = map.begin(); it != map.end(); ++it) {
        const FieldDescriptor* field = descriptor->FindFieldByName(it.key().toStdString());
        // Unknown keys are skipped: a map with version and nope sets only `version` when the
        // message has no field nope.
        if (!field)
            continue;
        switch (field->cpp_type()) {
        case FieldDescriptor::CPPTYPE_STRING:
            reflection->SetString(message, field, it.value().toString().toStdString());
            break;
        case FieldDescriptor::CPPTYPE_INT32:
            reflection->SetInt32(message, field, it.value().toInt());
            break;
        case FieldDescriptor::CPPTYPE_BOOL:
            reflection->SetBool(message, field, it.value().toBool());
            break;
        default:
            break;
        }
    }
}
} // namespace

// The service object and the state behind it. Its methods run on server threads, so the server
// must be gone before this is destroyed.
struct FakeAgentService::Impl final : public v1::CursorAgentService::Service {
    // Guards `handlers`, `followHandler`, `recorded` and `tokens`; it is not recursive.
    mutable std::mutex mutex;
    QHash<QString, Handler> handlers;
    std::function<FakeFollowScript(const QVariantMap&)> followHandler;
    QHash<QString, QList<QVariantMap>> recorded;
    QList<QByteArray> tokens;
    std::atomic<bool> followCancelled{false};
    std::unique_ptr<grpc::Server> server;
    QTemporaryDir folder;
    QString socketPath;

    grpc::Status answer(const char* call, grpc::ServerContext* context, const Message& request, Message* response)
    {
        Handler handler;
        {
            // The handler is copied under the lock and called after it is released. Thus a handler
            // may itself use `on` or `requests` without deadlock, and a slow one does not keep the
            // lock from other calls.
            std::lock_guard lock(mutex);
            record(call, context, request);
            handler = handlers.value(QLatin1String(call));
        }
        // The call is already recorded here, so a test can see calls it gave no handler for.
        if (!handler)
            return grpc::Status(grpc::StatusCode::UNIMPLEMENTED, "no handler");
        try {
            fromMap(handler(toMap(request)), response);
        } catch (const std::exception& error) {
            // A handler throws to simulate a failing service: the client gets UNAVAILABLE with the
            // exception's text.
            return grpc::Status(grpc::StatusCode::UNAVAILABLE, error.what());
        }
        return grpc::Status::OK;
    }

    // The caller must hold `mutex`; locking it here again would deadlock.
    void record(const char* call, grpc::ServerContext* context, const Message& request)
    {
        recorded[QLatin1String(call)].append(toMap(request));
        const auto& metadata = context->client_metadata();
        const auto found = metadata.find(CursorGrpcChannel::launchTokenMetadataKey);
        // A call without a token adds an empty entry, so the list has one entry per recorded call.
        // The size is passed because gRPC metadata values need not be null-terminated.
        tokens.append(found == metadata.end() ? QByteArray() : QByteArray(found->second.data(), qsizetype(found->second.size())));
    }

    // The literal is the key for `on`, `requests` and `calls`, so it must match the test's
    // spelling exactly.
    grpc::Status Health(grpc::ServerContext* c, const v1::HealthRequest* q, v1::HealthResponse* r) override { return answer("Health", c, *q, r); }
    grpc::Status StartTurn(grpc::ServerContext* c, const v1::StartTurnRequest* q, v1::StartTurnResponse* r) override { return answer("StartTurn", c, *q, r); }
    grpc::Status CancelRun(grpc::ServerContext* c, const v1::CancelRunRequest* q, v1::CancelRunResponse* r) override { return answer("CancelRun", c, *q, r); }
    grpc::Status CloseAgent(grpc::ServerContext* c, const v1::CloseAgentRequest* q, v1::CloseAgentResponse* r) override { return answer("CloseAgent", c, *q, r); }
    grpc::Status ProbeRun(grpc::ServerContext* c, const v1::ProbeRunRequest* q, v1::ProbeRunResponse* r) override { return answer("ProbeRun", c, *q, r); }
    grpc::Status LookupActiveRun(grpc::ServerContext* c, const v1::LookupActiveRunRequest* q, v1::LookupActiveRunResponse* r) override { return answer("LookupActiveRun", c, *q, r); }
    grpc::Status ListModels(grpc::ServerContext* c, const v1::ListModelsRequest* q, v1::ListModelsResponse* r) override { return answer("ListModels", c, *q, r); }
    grpc::Status IndexWorkspace(grpc::ServerContext* c, const v1::IndexWorkspaceRequest* q, v1::IndexWorkspaceResponse* r) override { return answer("IndexWorkspace", c, *q, r); }

    grpc::Status FollowRun(grpc::ServerContext* context, const v1::FollowRunRequest* request, grpc::ServerWriter<v1::StreamEvent>* writer) override
    {
        std::function<FakeFollowScript(const QVariantMap&)> handler;
        {
            std::lock_guard lock(mutex);
            record("FollowRun", context, *request);
            handler = followHandler;
        }
        if (!handler)
            return grpc::Status(grpc::StatusCode::UNIMPLEMENTED, "no handler");
        const FakeFollowScript script = handler(toMap(*request));
        for (const FakeStreamEvent& event : script.events) {
            v1::StreamEvent out;
            out.set_seq(event.seq);
            out.set_event(event.event.toStdString());
            out.set_payloadjson(event.payloadJson.toStdString());
            if (!writer->Write(out))
                return grpc::Status::CANCELLED;
        }
        // Keeps the stream open after the last event and polls every 5 ms until the call is
        // cancelled, by the client or by the server's shutdown. The script's status is not used
        // then.
        if (script.holdOpen) {
            while (!context->IsCancelled())
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            followCancelled = true;
            return grpc::Status::CANCELLED;
        }
        return grpc::Status(grpc::StatusCode(script.statusCode), script.statusMessage.toStdString());
    }
};

FakeAgentService::FakeAgentService(const QString& socketFolder)
    : m_impl(std::make_unique<Impl>())
{
    // Health answers without any setup; `on` with the same name replaces this.
    m_impl->handlers.insert(QStringLiteral("Health"), [](const QVariantMap&) {
        return QVariantMap{{QStringLiteral("version"), QStringLiteral("2.0.17")}, {QStringLiteral("protoMajor"), 2}};
    });
    grpc::ServerBuilder builder;
    const QString folder = socketFolder.isEmpty() ? m_impl->folder.path() : socketFolder;
    m_impl->socketPath = folder + QStringLiteral("/agent.sock");
    builder.AddListeningPort("unix:" + m_impl->socketPath.toStdString(), grpc::InsecureServerCredentials());
    builder.RegisterService(m_impl.get());
    m_impl->server = builder.BuildAndStart();
    CursorGrpcChannel::setSocketPath(m_impl->socketPath);
}

FakeAgentService::~FakeAgentService()
{
    // Calls still running after 2 seconds are cancelled, which also ends a held `FollowRun`. The
    // server goes before the socket file and the service it calls into.
    m_impl->server->Shutdown(std::chrono::system_clock::now() + std::chrono::seconds(2));
    m_impl->server.reset();
    QFile::remove(m_impl->socketPath);
    CursorGrpcChannel::setSocketPath(QString());
}

QString FakeAgentService::socketPath() const { return m_impl->socketPath; }

void FakeAgentService::on(const QString& call, Handler handler)
{
    std::lock_guard lock(m_impl->mutex);
    // Replaces an earlier handler; a call already under way keeps the one it copied.
    m_impl->handlers.insert(call, std::move(handler));
}

void FakeAgentService::onFollowRun(std::function<FakeFollowScript(const QVariantMap&)> handler)
{
    std::lock_guard lock(m_impl->mutex);
    m_impl->followHandler = std::move(handler);
}

QList<QVariantMap> FakeAgentService::requests(const QString& call) const
{
    std::lock_guard lock(m_impl->mutex);
    // A copy, empty for a call never made, so later calls do not change it.
    return m_impl->recorded.value(call);
}

int FakeAgentService::calls(const QString& call) const
{
    return int(requests(call).size());
}

QList<QByteArray> FakeAgentService::launchTokens() const
{
    std::lock_guard lock(m_impl->mutex);
    return m_impl->tokens;
}

bool FakeAgentService::followCancelled() const
{
    return m_impl->followCancelled;
}
