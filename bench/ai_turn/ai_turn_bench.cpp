// One scripted agent turn: 21 model steps, 200 tool calls (reads of project
// files) and 2,000,000 characters of reply text in 1,000-character pieces,
// carried by the real sidecar (installed into a temporary home and started by
// its lifecycle) and the agent transport, applied to the turn's text and parsed
// into the display model. Prints, for each of three runs and their median:
//   ours   StartTurn to the parsed display model (ms), the events through the
//          client and their rate, the parse alone;
//   peer   the scripted model server streaming the same script to a plain
//          HTTP reader (ms);
//   the ratio ours / peer, and the peak resident memory of this program and
//   of the sidecar.
// Every process it starts (the sidecar, the model servers and whatever they
// start) is ended before it exits, on the failure paths too.
//
// Needs the machine's node and the sidecar's installed packages (./dev
// install); npm is not run (the test fixtures' npm links those packages).

#include "services/ai/turn/ai_active_turn_session.h"
#include "remote/cursor/cursor_grpc_channel.h"
#include "services/ai/agent/cursor_agent_client.h"
#include "services/ai/tools/cursor_sidecar_process.h"
#include "services/ai/context/ai_chat_display_helper.h"
#include "services/ai/turn/ai_stream_handler.h"
#include "services/runtime/bundled_cursor_sidecar_helper.h"
#include "services/runtime/bundled_node_helper.h"
#include "infra/process/safe_process_helper.h"
#include "infra/settings/app_settings.h"
#include "main/app_main.h"

#include "common/bench_figures.h"
#include "common/scaled_turn_script.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <optional>
#include <vector>

#include <unistd.h>

namespace {

const QString root = QStringLiteral(ORVANE_SOURCE_ROOT);
constexpr int stepCount = scaledTurnStepCount;
constexpr int callsPerStep = scaledTurnCallsPerStep;
constexpr int textPerStep = scaledTurnTextPerStep;
constexpr int runCount = 3;

template <class T>
T wait(QCoro::Task<T> task)
{
    std::optional<T> result;
    // Named, so that its captures live as long as the coroutine.
    auto body = [&]() -> QCoro::Task<void> { result.emplace(co_await task); };
    auto running = body();
    while (!result)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return std::move(*result);
}

void wait(QCoro::Task<void> task)
{
    bool done = false;
    auto body = [&]() -> QCoro::Task<void> {
        co_await task;
        done = true;
    };
    auto running = body();
    while (!done)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

// The sidecar's socket, in a private folder of the benchmark's own.
QString sidecarSocket()
{
    static QTemporaryDir runtime;
    return runtime.filePath(QStringLiteral("agent.sock"));
}

// The pids of this program's descendants, read from /proc.
QList<qint64> descendants()
{
    QMap<qint64, QList<qint64>> children;
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool number = false;
        const qint64 pid = entry.toLongLong(&number);
        if (!number)
            continue;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        // "pid (name) state ppid ...": the name may hold spaces, so read after its ')'.
        const QByteArray line = stat.readAll();
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 1 && fields.at(0) != "Z")
            children[fields.at(1).toLongLong()].append(pid);
    }
    QList<qint64> found;
    QList<qint64> pending{qint64(::getpid())};
    while (!pending.isEmpty())
        for (const qint64 child : children.value(pending.takeFirst())) {
            found.append(child);
            pending.append(child);
        }
    return found;
}

// Ends every process this program started: the sidecar through its owner
// (whose stop is sent to the process host, so the events run until it is
// gone), then any descendant still there.
void endEverythingStarted()
{
    CursorSidecarProcess::instance().resetForTesting();
    QElapsedTimer waited;
    waited.start();
    while (!descendants().isEmpty() && waited.elapsed() < 3000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    for (const qint64 pid : descendants())
        ::kill(pid_t(pid), SIGKILL);
}

[[noreturn]] void fail(const char* what, qlonglong amount)
{
    std::fprintf(stderr, what, amount);
    endEverythingStarted();
    std::exit(1);
}

QByteArray script()
{
    QStringList reads;
    for (int call = 0; call < callsPerStep; ++call)
        reads << QStringLiteral("src/f%1.ts").arg(call);
    QJsonArray steps = scaledTurnSteps(reads);
    steps.append(QJsonObject{{"text", "Done."}, {"usage", QJsonObject{{"prompt_tokens", 1000}, {"completion_tokens", 5}}}});
    return QJsonDocument(QJsonObject{{"steps", steps}}).toJson(QJsonDocument::Compact);
}

struct ModelServer {
    std::shared_ptr<OrvaneProcess> process;
    int port = 0;

    ModelServer(const QString& node, const QString& scriptFile)
    {
        process = wait(SafeProcessHelper::start(node, {root + "/tests/support/scripted_model_server.mjs", scriptFile}, {}));
        auto said = std::make_shared<QByteArray>();
        process->standardOutput().listen(nullptr, [said](const QByteArray& chunk) { said->append(chunk); });
        while (!said->contains('\n') && !process->hasExited())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        port = said->trimmed().toInt();
    }
    ~ModelServer()
    {
        // The stop goes to the process host: the events run until it has landed.
        process->kill(SIGKILL);
        QElapsedTimer waited;
        waited.start();
        while (!process->hasExited() && waited.elapsed() < 3000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    QString baseUrl() const { return QStringLiteral("http://127.0.0.1:%1/v1").arg(port); }
};

QByteArray fetch(QNetworkAccessManager& network, const QUrl& url, const QByteArray& post = {})
{
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
    QNetworkReply* reply = post.isNull() ? network.get(request) : network.post(request, post);
    QByteArray body;
    QObject::connect(reply, &QNetworkReply::readyRead, [&] { body += reply->readAll(); });
    while (!reply->isFinished())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    body += reply->readAll();
    reply->deleteLater();
    return body;
}

struct Figures {
    double ms = 0;
    int events = 0;
    double parseMs = 0;
    double applyMs = 0; // the events applied to the turn's text
    double modelSpanMs = 0; // the model server's first request to its last byte
    double tailMs = 0;      // the model's last byte to the parsed display model
};

Figures ourTurn(const QString& node, const QString& scriptFile, const QString& project)
{
    ModelServer server(node, scriptFile);
    AppSettings::instance().set(QStringLiteral("modelEndpointBaseUrl"), server.baseUrl());
    // The sidecar reads the endpoint when it starts: a fresh one per run.
    CursorSidecarProcess::instance().resetForTesting();
    CursorGrpcChannel::setSocketPath(sidecarSocket());
    wait(CursorSidecarProcess::instance().ensureRunning());

    CursorSendRequest request;
    request.agentKey = QStringLiteral("bench-key");
    request.projectFolder = project;
    request.message = QStringLiteral("Read the sources and explain them.");
    request.mode = QStringLiteral("agent");
    request.modelId = QStringLiteral("scripted-model");
    AiActiveTurnSession turn(QStringLiteral("bench"));
    Figures figures;
    QElapsedTimer timer;
    timer.start();
    wait(CursorAgentClient::instance().send(request, [&](const CursorStreamEvent& event) {
        ++figures.events;
        QElapsedTimer apply;
        apply.start();
        AiStreamHandler::instance().applyEvent(event, turn);
        figures.applyMs += double(apply.nsecsElapsed()) / 1e6;
    }));
    QElapsedTimer parseTimer;
    parseTimer.start();
    const ParsedAiChatDisplay display = AiChatDisplayHelper::parse(turn.currentStreamText());
    figures.parseMs = double(parseTimer.nsecsElapsed()) / 1e6;
    figures.ms = double(timer.nsecsElapsed()) / 1e6;
    const qint64 finishedAt = QDateTime::currentMSecsSinceEpoch();
    QNetworkAccessManager network;
    const QJsonArray requests = QJsonDocument::fromJson(fetch(network, QUrl(server.baseUrl() + "/requests"))).array();
    if (!requests.isEmpty()) {
        const qint64 first = qint64(requests.first()["startedAt"].toDouble());
        const qint64 last = qint64(requests.last()["endedAt"].toDouble());
        figures.modelSpanMs = double(last - first);
        figures.tailMs = double(finishedAt - last);
    }
    const qsizetype length = turn.currentStreamText().size();
    if (length < stepCount * textPerStep || display.activities.isEmpty())
        fail("the turn did not complete (%lld characters)\n", qlonglong(length));
    return figures;
}

double peerStream(const QString& node, const QString& scriptFile)
{
    ModelServer server(node, scriptFile);
    QNetworkAccessManager network;
    const QUrl url(server.baseUrl() + "/chat/completions");
    // One user message: the server refuses an empty history.
    const QByteArray body =
        R"({"model":"scripted-model","stream":true,"messages":[{"role":"user","content":"Read the sources and explain them."}]})";
    QElapsedTimer timer;
    timer.start();
    qint64 bytes = 0;
    for (int step = 0; step <= stepCount; ++step)
        bytes += fetch(network, url, body).size();
    const double ms = double(timer.nsecsElapsed()) / 1e6;
    if (bytes < stepCount * textPerStep)
        fail("the model server streamed %lld bytes only\n", qlonglong(bytes));
    return ms;
}

} // namespace

int main(int argc, char** argv)
{
    QTemporaryDir home;
    qputenv("ORVANE_HOME", home.filePath("orvane").toUtf8());
    qputenv("HOME", home.filePath("home").toUtf8());
    QDir().mkpath(home.filePath("home"));
    QCoreApplication app(argc, argv);
    AppSettings::reload();
    AppMain::installProviders();

    const QString node = QStandardPaths::findExecutable(QStringLiteral("node"));
    if (node.isEmpty() || !QFileInfo(root + "/sidecar/node_modules").isDir()) {
        std::fprintf(stderr, "needs node and the sidecar's packages (./dev install)\n");
        return 1;
    }
    QDir().mkpath(home.filePath("bin"));
    QFile::link(node, home.filePath("bin/node"));
    QFile::copy(root + "/tests/fixtures/bin/npm", home.filePath("bin/npm"));
    qputenv("FAKE_NPM_MODULES", (root + "/sidecar/node_modules").toUtf8());
    BundledNodeHelper::setFixedCandidatesForTesting(QStringList{home.filePath("bin/node")});
    AppSettings::instance().set(QStringLiteral("sidecarSourceDirectory"), root + "/sidecar");
    wait(BundledCursorSidecarHelper::ensureInstalled());

    const QString project = QDir(home.filePath("project")).absolutePath();
    QDir().mkpath(project + "/src");
    for (int call = 0; call < callsPerStep; ++call) {
        QFile file(project + QStringLiteral("/src/f%1.ts").arg(call));
        file.open(QIODevice::WriteOnly);
        file.write(QByteArray("export const value = ") + QByteArray::number(call) + ";\n");
    }
    const QString scriptFile = home.filePath("script.json");
    QFile out(scriptFile);
    out.open(QIODevice::WriteOnly);
    out.write(script());
    out.close();

    std::vector<double> ours;
    std::vector<double> peers;
    std::vector<double> rates;
    std::vector<double> parses;
    int events = 0;
    double sidecarPeak = 0;
    for (int run = 0; run < runCount; ++run) {
        const Figures figures = ourTurn(node, scriptFile, project);
        sidecarPeak = std::max(sidecarPeak, peakResidentMiB(QString::number(CursorSidecarProcess::instance().childPid())));
        const double peer = peerStream(node, scriptFile);
        std::printf("run %d: ours %8.1f ms (%d events, %.0f events/s; applying %.1f ms, parse %.1f ms; model requests span %.1f ms, "
                    "after the last byte %.1f ms)   peer %8.1f ms   ratio %.2f\n",
                    run + 1, figures.ms, figures.events, figures.events * 1000.0 / figures.ms, figures.applyMs, figures.parseMs,
                    figures.modelSpanMs, figures.tailMs, peer, figures.ms / peer);
        ours.push_back(figures.ms);
        peers.push_back(peer);
        rates.push_back(figures.events * 1000.0 / figures.ms);
        parses.push_back(figures.parseMs);
        events = figures.events;
    }
    endEverythingStarted();
    const QList<qint64> left = descendants();
    std::printf("processes left running: %lld\n", qlonglong(left.size()));
    std::printf("median: ours %8.1f ms (%d events, %.0f events/s, parse %.1f ms)   peer %8.1f ms   ratio %.2f\n", median(ours), events,
                median(rates), median(parses), median(peers), median(ours) / median(peers));
    std::printf("peak memory: program %.1f MiB, sidecar %.1f MiB\n", peakResidentMiB(QStringLiteral("self")), sidecarPeak);
    return 0;
}
