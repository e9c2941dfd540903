/*
 * Speaks the Debug Adapter Protocol with a `debug_adapter` child process over its standard
 * streams. start launches the process, listens and sends "initialize"; only then does the caller
 * get a client. sendRequest numbers each request and parks a future under that number, and
 * onStdoutChunk settles it when the matching response arrives, or turns an event into a signal.
 * Requests can overlap, since answers are matched by number and not by order. stop and the
 * destructor settle what is still open, so no waiter hangs on a client that is gone.
 */
#include "services/preview/dart_debug_adapter_client.h"

#include "infra/async/shared_future.h"
#include "infra/error/error_text.h"
#include "infra/json/json_variant.h"
#include "infra/logging/log_categories.h"
#include "infra/process/process_tree_kill_helper.h"
#include "infra/process/safe_process_helper.h"
#include "services/preview/dap_frame_reader.h"

#include <QHash>
#include <QPointer>
#include <QStringDecoder>

#include <exception>

using namespace Qt::StringLiterals;
using Json = nlohmann::ordered_json;

const QString DartDebugAdapterClient::reverseRequestRefusal = u"Reverse request not supported by Orvane Rezidez"_s;

namespace {

// The answer of one request: the whole response, or none.
using Answer = std::optional<Json>;

// A value that is no string gives an empty text, so callers that must tell the two apart check
// is_string first.
QString text(const Json& value)
{
    return value.is_string() ? QString::fromStdString(value.get<std::string>()) : QString();
}

// Only integral JSON numbers pass: 3 is accepted, while 3.0 and "3" give none.
std::optional<qint64> integer(const Json& object, const char* key)
{
    const auto found = object.find(key);
    if (found == object.end() || !found->is_number_integer())
        return std::nullopt;
    return found->get<qint64>();
}

// A number (integral or not) taken as an integer.
std::optional<int> number(const Json& object, const char* key)
{
    const auto found = object.find(key);
    if (found == object.end() || !found->is_number())
        return std::nullopt;
    return int(found->get<double>());
}

// The pointer leads into `object` and is valid only while that object lives unchanged. A member
// whose value is JSON null still gives a pointer, so callers check the type as well.
const Json* member(const Json& object, const char* key)
{
    const auto found = object.find(key);
    return found == object.end() ? nullptr : &*found;
}

// The result points into `answer`, so callers keep the answer in a local variable for as long as
// they read the body.
const Json* bodyObject(const Answer& answer)
{
    if (!answer || !answer->is_object())
        return nullptr;
    const Json* body = member(*answer, "body");
    return body && body->is_object() ? body : nullptr;
}

// Only a literal true counts: a timeout, a missing member and "true" as a string are all failures.
bool succeeded(const Answer& answer)
{
    if (!answer)
        return false;
    const Json* success = member(*answer, "success");
    return success && success->is_boolean() && success->get<bool>();
}

} // namespace

struct DartDebugAdapterClient::State {
    std::shared_ptr<OrvaneProcess> process;
    // The open requests by their sequence number. An entry leaves when its response arrives, when
    // its wait times out, or when stop or the destructor clears the map.
    QHash<int, SharedFuture<Answer>> pending;
    DapFrameReader reader;
    // Shared by requests and by the refusals sent to the adapter, so each message this client
    // sends has its own number.
    int seq = 1;
    // Makes a second stop return at once.
    bool stopCalled = false;
};

// An integral id and a text name are required, as a frame without them cannot be addressed or
// shown. The path is optional, and line and column fall back to 1.
std::optional<DapStackFrame> DapStackFrame::tryParse(const QVariant& value)
{
    if (value.typeId() != QMetaType::QVariantMap)
        return std::nullopt;
    const QVariantMap map = value.toMap();
    const QVariant id = map.value(u"id"_s);
    const QVariant name = map.value(u"name"_s);
    const bool integral = id.typeId() == QMetaType::LongLong || id.typeId() == QMetaType::Int
                          || id.typeId() == QMetaType::ULongLong;
    if (!integral || name.typeId() != QMetaType::QString)
        return std::nullopt;
    DapStackFrame frame;
    frame.id = id.toInt();
    frame.name = name.toString();
    const QVariant source = map.value(u"source"_s);
    if (source.typeId() == QMetaType::QVariantMap) {
        const QVariant path = source.toMap().value(u"path"_s);
        if (path.typeId() == QMetaType::QString)
            frame.path = path.toString();
    }
    const auto whole = [&map](const QString& key) {
        const QVariant entry = map.value(key);
        bool ok = false;
        const double number = entry.toDouble(&ok);
        return ok && entry.typeId() != QMetaType::QString && entry.typeId() != QMetaType::Bool ? int(number) : 1;
    };
    frame.line = whole(u"line"_s);
    frame.column = whole(u"column"_s);
    return frame;
}

DartDebugAdapterClient::DartDebugAdapterClient(std::shared_ptr<OrvaneProcess> process)
    : m_state(std::make_unique<State>())
{
    m_state->process = std::move(process);
}

DartDebugAdapterClient::~DartDebugAdapterClient()
{
    // Waiters of open requests get none rather than waiting on a dead client.
    const auto pending = std::exchange(m_state->pending, {});
    for (SharedFuture<Answer> future : pending)
        future.settle(std::nullopt);
}

qint64 DartDebugAdapterClient::pid() const
{
    return m_state->process ? m_state->process->pid() : 0;
}

void DartDebugAdapterClient::listen()
{
    // Must run before the first request is written, since its response is read only through this
    // listener. The process must not be null here, unlike in pid.
    m_state->process->standardOutput().listen(this, [this](const QByteArray& chunk) { onStdoutChunk(chunk); });
    m_state->process->standardError().listen(this, [this](const QByteArray& chunk) { onStderrChunk(chunk); });
}

// Standard error carries plain text without frames, so each chunk is passed on as one output
// signal rather than going through the frame reader.
void DartDebugAdapterClient::onStderrChunk(const QByteArray& chunk)
{
    if (m_closed)
        return;
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString line = QString(decoder.decode(chunk)).trimmed();
    if (!line.isEmpty())
        Q_EMIT output(u"stderr"_s, line);
}

// A chunk may complete no message, one or several; they are handled in the order they arrived.
// Responses settle an open request, events become signals, and requests from the adapter are
// refused.
void DartDebugAdapterClient::onStdoutChunk(const QByteArray& chunk)
{
    if (m_closed)
        return; // stopped: nothing is read any more
    const DapFrameReader::Output out = m_state->reader.feed(chunk);
    for (const QString& error : out.errors)
        qCWarning(lcPreview).noquote() << u"DartDebugAdapterClient: a frame is dropped: "_s + error;
    if (out.overflowed && out.messages.isEmpty() && out.errors.isEmpty())
        qCWarning(lcPreview).noquote() << u"DartDebugAdapterClient: a frame above the size limit; reading stops"_s;
    // A slot connected to one of the signals below may delete or stop this client. The messages
    // are in a local variable, so the loop can check before each one and leave without touching a
    // member.
    const QPointer<DartDebugAdapterClient> alive(this);
    for (const Json& message : out.messages) {
        if (!alive || m_closed)
            return;
        const std::string type = message.value("type", std::string());
        if (type == "response") {
            const std::optional<qint64> requestSeq = integer(message, "request_seq");
            if (!requestSeq)
                continue;
            // Unknown and timed-out numbers are no longer pending: ignored.
            const auto found = m_state->pending.find(int(*requestSeq));
            if (found == m_state->pending.end())
                continue;
            // The future is copied out first because erase invalidates the iterator. With the
            // entry gone before the settle, a second response with the same number is ignored.
            SharedFuture<Answer> future = found.value();
            m_state->pending.erase(found);
            future.settle(message);
        } else if (type == "event") {
            const std::string event = message.value("event", std::string());
            const Json* body = member(message, "body");
            const bool hasBody = body && body->is_object();
            if (event == "initialized") {
                Q_EMIT initialized();
            } else if (event == "stopped" && hasBody) {
                DapStoppedInfo info;
                // Without a usable thread id the event is taken to concern thread 1.
                info.threadId = int(integer(*body, "threadId").value_or(1));
                const Json* reason = member(*body, "reason");
                // The type is checked first because text would turn a missing reason into an empty
                // string instead of "unknown".
                info.reason = reason && reason->is_string() ? text(*reason) : u"unknown"_s;
                Q_EMIT stopped(info);
            } else if (event == "continued" && hasBody) {
                Q_EMIT continued(int(integer(*body, "threadId").value_or(1)));
            } else if (event == "terminated" || event == "exited") {
                // Each of the two events emits the signal, so an adapter that sends both makes it
                // fire twice.
                Q_EMIT terminated();
            } else if (event == "output" && hasBody) {
                const QString said = text(body->value("output", Json()));
                const Json* category = member(*body, "category");
                if (!said.isEmpty())
                    Q_EMIT output(category && category->is_string() ? text(*category) : u"stdout"_s, said);
            } else if (event == "breakpoint" && hasBody) {
                const Json* breakpoint = member(*body, "breakpoint");
                if (!breakpoint || !breakpoint->is_object())
                    continue;
                const Json* source = member(*breakpoint, "source");
                const Json* path = source && source->is_object() ? member(*source, "path") : nullptr;
                // number also takes a line written as 12.0, which integer would refuse. An event
                // without a path or a line cannot be tied to a breakpoint and is skipped.
                const std::optional<int> line = number(*breakpoint, "line");
                if (!path || !path->is_string() || !line)
                    continue;
                const Json* verified = member(*breakpoint, "verified");
                Q_EMIT breakpointVerified(text(*path),
                                          {{*line, verified && verified->is_boolean() && verified->get<bool>()}});
            } else if (event == "dart.debuggerUris" && hasBody) {
                const QString uri = text(body->value("vmServiceUri", Json()));
                if (!uri.isEmpty())
                    Q_EMIT vmServiceUri(uri);
            }
        } else if (type == "request") {
            const std::optional<qint64> seq = integer(message, "seq");
            const Json* command = member(message, "command");
            if (!seq || !command || !command->is_string() || m_closed)
                continue;
            Json answer;
            // The refusal has its own number and echoes the adapter's: with the counter at 4, a
            // request numbered 7 is answered with seq 4 and request_seq 7.
            answer["seq"] = m_state->seq++;
            answer["type"] = "response";
            answer["request_seq"] = *seq;
            answer["command"] = *command;
            answer["success"] = false;
            answer["message"] = reverseRequestRefusal.toStdString();
            writeMessage(answer);
        }
    }
}

void DartDebugAdapterClient::writeMessage(const Json& message)
{
    m_state->process->writeBytes(dapEncodeFrame(message));
}

// Gives the whole response, even one that reports failure, so callers check success themselves.
// None stands for a closed client, a stop during the wait or a timeout.
QCoro::Task<Answer> DartDebugAdapterClient::sendRequest(std::string command, Json arguments,
                                                        std::chrono::milliseconds timeout)
{
    if (m_closed)
        co_return std::nullopt;
    const int seq = m_state->seq++;
    SharedFuture<Answer> future;
    // Registered before the write, so a response finds its entry however soon it comes.
    m_state->pending.insert(seq, future);
    Json request;
    request["seq"] = seq;
    request["type"] = "request";
    request["command"] = command;
    request["arguments"] = std::move(arguments);
    writeMessage(request);
    const QPointer<DartDebugAdapterClient> alive(this);
    auto waiting = future.wait(timeout);
    // Two layers of optional: the outer one is none on a timeout, the inner one when stop or the
    // destructor settled the request without a response. Only the timeout goes on to the cleanup
    // and the warning below.
    const std::optional<Answer> answer = co_await waiting;
    if (answer)
        co_return *answer;
    // The client may be destroyed during the wait. The future and the command live in this
    // coroutine's frame and stay usable, but the map does not.
    if (alive)
        m_state->pending.remove(seq);
    qCWarning(lcPreview).noquote() << u"DartDebugAdapterClient: timeout on "_s + QString::fromStdString(command);
    co_return std::nullopt;
}

// Gives a client only after a successful "initialize". A failed process start, a refusal and a
// timeout all end in a null pointer, with the adapter stopped if it was running.
QCoro::Task<std::shared_ptr<DartDebugAdapterClient>> DartDebugAdapterClient::start(QMap<QString, QString> environment,
                                                                                   QString flutterExecutable,
                                                                                   QString workingDirectory)
{
    // Declared outside the try because the cleanup needs it, and that cleanup stands behind the
    // handlers because C++ allows no co_await inside a catch block.
    std::shared_ptr<DartDebugAdapterClient> client;
    try {
        ProcessOptions options;
        options.environment = std::move(environment);
        options.workingDirectory = std::move(workingDirectory);
        auto starting = SafeProcessHelper::start(flutterExecutable, {u"debug_adapter"_s}, std::move(options));
        std::shared_ptr<OrvaneProcess> process = co_await starting;
        client.reset(new DartDebugAdapterClient(std::move(process)));
        client->listen();
        Json arguments;
        arguments["clientID"] = "orvane_builder";
        arguments["clientName"] = "Orvane Rezidez";
        arguments["adapterID"] = "dart";
        arguments["locale"] = "en";
        // Lines and columns count from 1 in both directions, which is also the fallback that
        // DapStackFrame::tryParse uses.
        arguments["linesStartAt1"] = true;
        arguments["columnsStartAt1"] = true;
        arguments["pathFormat"] = "path";
        arguments["supportsVariableType"] = true;
        arguments["supportsEvaluateForHovers"] = false;
        // Running in a terminal would come as a request from the adapter, and onStdoutChunk
        // refuses those, so it is not offered.
        arguments["supportsRunInTerminalRequest"] = false;
        arguments["supportsProgressReporting"] = false;
        arguments["supportsInvalidatedEvent"] = false;
        auto initializing = client->sendRequest("initialize", std::move(arguments), initializeTimeout);
        const Answer answer = co_await initializing;
        if (succeeded(answer))
            co_return client;
    } catch (const std::exception& error) {
        qCWarning(lcPreview).noquote() << u"DartDebugAdapterClient.start: "_s + ErrorText::of(error);
    } catch (...) {
        qCWarning(lcPreview).noquote() << u"DartDebugAdapterClient.start: unknown error"_s;
    }
    // Null when the process itself could not be started; then there is nothing to stop.
    if (client) {
        auto stopping = client->stop();
        co_await stopping;
    }
    co_return std::shared_ptr<DartDebugAdapterClient>();
}

// False covers both a refusal and a timeout; only the timeout leaves a warning in the log.
QCoro::Task<bool> DartDebugAdapterClient::launch(QString workingDirectory, QString deviceId, QString program,
                                                 QStringList toolArgs)
{
    Json arguments;
    arguments["program"] = program.toStdString();
    arguments["cwd"] = workingDirectory.toStdString();
    arguments["deviceId"] = deviceId.toStdString();
    arguments["flutterMode"] = "debug";
    if (!toolArgs.isEmpty()) {
        Json list = Json::array();
        for (const QString& argument : toolArgs)
            list.push_back(argument.toStdString());
        arguments["toolArgs"] = std::move(list);
    }
    // With true the program would run without debugging, and breakpoints would not be hit.
    arguments["noDebug"] = false;
    auto sending = sendRequest("launch", std::move(arguments), launchTimeout);
    const Answer answer = co_await sending;
    co_return succeeded(answer);
}

// The answer is not passed on, so a caller cannot tell a refusal from success.
QCoro::Task<void> DartDebugAdapterClient::configurationDone()
{
    auto sending = sendRequest("configurationDone", Json::object(), requestTimeout);
    co_await sending;
}

// In the protocol this request replaces all breakpoints of the file, so `lines` must be the full
// set, and an empty list clears them.
QCoro::Task<QMap<int, bool>> DartDebugAdapterClient::setBreakpoints(QString path, QList<int> lines)
{
    Json arguments;
    arguments["source"] = Json{{"path", path.toStdString()}};
    Json breakpoints = Json::array();
    for (int line : lines)
        breakpoints.push_back(Json{{"line", line}});
    arguments["breakpoints"] = std::move(breakpoints);
    arguments["sourceModified"] = false;
    auto sending = sendRequest("setBreakpoints", std::move(arguments), requestTimeout);
    const Answer answer = co_await sending;
    QMap<int, bool> verified;
    const Json* body = bodyObject(answer);
    const Json* answered = body ? member(*body, "breakpoints") : nullptr;
    if (!answered || !answered->is_array())
        co_return verified;
    for (qsizetype i = 0; i < lines.size() && i < qsizetype(answered->size()); ++i) {
        const Json& element = (*answered)[size_t(i)];
        const Json* flag = element.is_object() ? member(element, "verified") : nullptr;
        verified.insert(lines[i], flag && flag->is_boolean() && flag->get<bool>());
    }
    co_return verified;
}

QCoro::Task<QList<DapStackFrame>> DartDebugAdapterClient::stackTrace(int threadId)
{
    Json arguments;
    arguments["threadId"] = threadId;
    arguments["startFrame"] = 0;
    // At most the 40 topmost frames are asked for, so a deep recursion does not bring its whole
    // stack.
    arguments["levels"] = 40;
    auto sending = sendRequest("stackTrace", std::move(arguments), requestTimeout);
    const Answer answer = co_await sending;
    QList<DapStackFrame> frames;
    const Json* body = bodyObject(answer);
    const Json* list = body ? member(*body, "stackFrames") : nullptr;
    // A timeout and a refusal without frames look the same to the caller as an empty stack.
    if (!list || !list->is_array())
        co_return frames;
    // A frame that does not parse is left out and the others keep their order.
    for (const Json& element : *list)
        if (const std::optional<DapStackFrame> frame = DapStackFrame::tryParse(JsonVariant::fromJson(element)))
            frames.append(*frame);
    co_return frames;
}

QCoro::Task<std::optional<DapVariable>> DartDebugAdapterClient::evaluate(QString expression, std::optional<int> frameId)
{
    Json arguments;
    arguments["expression"] = expression.toStdString();
    arguments["context"] = "watch";
    // Without a frame the member is left out, and the protocol then evaluates in the global scope.
    if (frameId)
        arguments["frameId"] = *frameId;
    auto sending = sendRequest("evaluate", std::move(arguments), requestTimeout);
    const Answer answer = co_await sending;
    const Json* body = bodyObject(answer);
    const Json* result = body ? member(*body, "result") : nullptr;
    // None means that no result came; an empty result string is still a value.
    if (!result || !result->is_string())
        co_return std::nullopt;
    co_return DapVariable{text(*result)};
}

QCoro::Task<void> DartDebugAdapterClient::continueThread(int threadId)
{
    auto sending = sendRequest("continue", Json{{"threadId", threadId}}, requestTimeout);
    co_await sending;
}

// A request of the Dart adapter's own, outside the standard protocol. Its outcome is not reported
// to the caller.
QCoro::Task<void> DartDebugAdapterClient::hotRestart()
{
    auto sending = sendRequest("hotRestart", Json::object(), requestTimeout);
    co_await sending;
}

// Asks the program to end, and turns to "disconnect" only when no answer came. If stop closed the
// client during the wait, that second request returns none at once, because sendRequest checks
// m_closed.
QCoro::Task<void> DartDebugAdapterClient::terminate()
{
    if (m_closed)
        co_return;
    const QPointer<DartDebugAdapterClient> alive(this);
    auto sending = sendRequest("terminate", Json::object(), terminateTimeout);
    const Answer answer = co_await sending;
    if (answer || !alive)
        co_return; // an answer, even a refusal, is not followed by a disconnect
    auto disconnecting = sendRequest("disconnect", Json{{"terminateDebuggee", true}}, disconnectTimeout);
    co_await disconnecting;
}

QCoro::Task<void> DartDebugAdapterClient::stop()
{
    // A second caller returns without waiting for the process to end; only the first call awaits
    // that.
    if (m_state->stopCalled)
        co_return;
    m_state->stopCalled = true;
    // Set before the waiters are settled, so one that sends a new request gets none instead of
    // adding an entry that nobody would settle.
    m_closed = true;
    // The local copy keeps the process object alive during the wait, even if the client is
    // destroyed meanwhile; no member is used after that point.
    const std::shared_ptr<OrvaneProcess> process = m_state->process;
    // Open requests give none at once; the adapter's end is awaited after.
    const auto pending = std::exchange(m_state->pending, {});
    for (SharedFuture<Answer> future : pending)
        future.settle(std::nullopt);
    auto ending = ProcessTreeKillHelper::terminateOrvaneProcess(process, stopGrace);
    co_await ending;
}
