// One scripted agent turn: 21 model steps, 200 tool calls (reads of project
// files) and 2,000,000 characters of reply text in 1,000-character pieces,
// carried by the real sidecar (installed into a temporary home and started by
// its lifecycle) and the agent transport, applied to the turn's text and parsed
// into the display model. Prints, for each of RUNS runs (default 5) and their
// medians:
//   ours        StartTurn to the parsed display model (ms), and where it goes:
//               before the first model request, the model requests' span,
//               after the model's last byte; the processor time of the
//               sidecar and of this program (applying the events, the parse,
//               the rest: the gRPC client and the events' decoding);
//   agent loop  the like-for-like peer: a minimal agent loop on the openai
//               client (agent_loop/agent_loop.mjs) sending the same 21
//               requests to a fresh copy of the same scripted server and
//               running the same 200 reads (ms, and its processor time);
//   reader      the scripted server streaming the same script to a plain
//               HTTP reader that runs no tool (ms);
//   the ratios ours / agent loop (first) and ours / reader, and the peak
//   resident memory of this program and of the sidecar.
// The three alternate within each run. Every process it starts (the sidecar,
// the model servers, the agent loop and whatever they start) is ended before
// it exits, on the failure paths too.
//
// Needs the machine's node, the sidecar's installed packages and the agent
// loop's openai client (./dev build installs both into the checkout); npm is
// not run (the test fixtures' npm links the sidecar's packages).

#include "services/ai/turn/ai_active_turn_session.h"
#include "remote/cursor/cursor_grpc_channel.h"
#include "controller/app_controllers/app_controllers.h"
#include "services/ai/agent/cursor_agent_runtime.h"
#include "services/ai/agent/cursor_agent_client.h"
#include "services/ai/tools/cursor_sidecar_process.h"
#include "services/ai/context/ai_chat_display_helper.h"
#include "services/ai/turn/ai_stream_handler.h"
#include "services/runtime/bundled_cursor_sidecar_helper.h"
#include "services/runtime/bundled_node_helper.h"
#include "infra/process/safe_process_helper.h"
#include "infra/settings/app_settings.h"
#include "main/app_main.h"

#include "common/agent_loop_peer.h"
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

#include <time.h>
#include <unistd.h>

namespace {

const QString root = QStringLiteral(ORVANE_SOURCE_ROOT);
constexpr int stepCount = scaledTurnStepCount;
constexpr int callsPerStep = scaledTurnCallsPerStep;
constexpr int textPerStep = scaledTurnTextPerStep;

// The waits sleep in the event loop until the next event (a reply, a stream
// event, a process's output) instead of polling it: a poll would take a
// processor from the turn it measures and count in this program's time.
template <class T>
T wait(QCoro::Task<T> task)
{
    std::optional<T> result;
    // Named, so that its captures live as long as the coroutine.
    auto body = [&]() -> QCoro::Task<void> { result.emplace(co_await task); };
    auto running = body();
    while (!result)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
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
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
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

// The processor time (user and system) of a process so far, in ms, from
// /proc; 0 when it cannot be read.
double processorMs(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray line = stat.readAll();
    // After "pid (name) ": state is field 3, utime 14 and stime 15.
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13)
        return 0;
    return double(fields.at(11).toLongLong() + fields.at(12).toLongLong()) * 1000.0 / double(::sysconf(_SC_CLK_TCK));
}

// The processor time of this program, or of the calling thread, so far, in ms.
double processorMsOf(clockid_t clock)
{
    timespec now {};
    ::clock_gettime(clock, &now);
    return double(now.tv_sec) * 1000.0 + double(now.tv_nsec) / 1e6;
}
double ownProcessorMs() { return processorMsOf(CLOCK_PROCESS_CPUTIME_ID); }
double threadProcessorMs() { return processorMsOf(CLOCK_THREAD_CPUTIME_ID); }

// Ends every process this program started: the sidecar through its owner
// (whose stop is sent to the process host, so the events run until it is
// gone), then any descendant still there.
void endEverythingStarted()
{
    appContainer().read(cursorAgentRuntime).sidecar().resetForTesting();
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
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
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
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    body += reply->readAll();
    reply->deleteLater();
    return body;
}

struct Figures {
    double ms = 0;
    int events = 0;
    double parseMs = 0;
    double applyMs = 0; // the events applied to the turn's text
    // The processor time of those two (the time above counts the waits for a
    // processor on a loaded machine too).
    double parseCpuMs = 0;
    double applyCpuMs = 0;
    double headMs = 0;      // StartTurn to the model server's first request
    double firstEventMs = 0; // StartTurn to the run's first event here
    double modelSpanMs = 0; // the model server's first request to its last byte
    double tailMs = 0;      // the model's last byte to the parsed display model
    double sidecarCpuMs = 0;
    double ownCpuMs = 0;
};

Figures ourTurn(const QString& node, const QString& scriptFile, const QString& project)
{
    ModelServer server(node, scriptFile);
    AppSettings::instance().set(QStringLiteral("modelEndpointBaseUrl"), server.baseUrl());
    // The sidecar reads the endpoint when it starts: a fresh one per run.
    appContainer().read(cursorAgentRuntime).sidecar().resetForTesting();
    CursorGrpcChannel::setSocketPath(sidecarSocket());
    wait(appContainer().read(cursorAgentRuntime).sidecar().ensureRunning());

    CursorSendRequest request;
    request.agentKey = QStringLiteral("bench-key");
    request.projectFolder = project;
    request.message = QStringLiteral("Read the sources and explain them.");
    request.mode = QStringLiteral("agent");
    request.modelId = QStringLiteral("scripted-model");
    AiActiveTurnSession turn(QStringLiteral("bench"));
    Figures figures;
    const qint64 sidecarPid = appContainer().read(cursorAgentRuntime).sidecar().childPid();
    const double sidecarCpuBefore = processorMs(sidecarPid);
    const double ownCpuBefore = ownProcessorMs();
    const qint64 startedAt = QDateTime::currentMSecsSinceEpoch();
    QElapsedTimer timer;
    timer.start();
    wait(appContainer().read(cursorAgentRuntime).client().send(request, [&](const CursorStreamEvent& event) {
        if (figures.events++ == 0)
            figures.firstEventMs = double(timer.nsecsElapsed()) / 1e6;
        QElapsedTimer apply;
        apply.start();
        const double applyCpu = threadProcessorMs();
        AiStreamHandler::applyEvent(event, turn);
        figures.applyMs += double(apply.nsecsElapsed()) / 1e6;
        figures.applyCpuMs += threadProcessorMs() - applyCpu;
    }));
    QElapsedTimer parseTimer;
    parseTimer.start();
    const double parseCpu = ownProcessorMs();
    const ParsedAiChatDisplay display = AiChatDisplayHelper::parse(turn.currentStreamText());
    figures.parseMs = double(parseTimer.nsecsElapsed()) / 1e6;
    figures.parseCpuMs = ownProcessorMs() - parseCpu; // its stages may run on the thread pool
    figures.ms = double(timer.nsecsElapsed()) / 1e6;
    const qint64 finishedAt = QDateTime::currentMSecsSinceEpoch();
    figures.ownCpuMs = ownProcessorMs() - ownCpuBefore;
    figures.sidecarCpuMs = processorMs(sidecarPid) - sidecarCpuBefore;
    QNetworkAccessManager network;
    const QJsonArray requests = QJsonDocument::fromJson(fetch(network, QUrl(server.baseUrl() + "/requests"))).array();
    if (!requests.isEmpty()) {
        const qint64 first = qint64(requests.first()["startedAt"].toDouble());
        const qint64 last = qint64(requests.last()["endedAt"].toDouble());
        figures.headMs = double(first - startedAt);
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
    // bench_ai_turn [RUNS]: 5 runs unless given.
    const int runCount = argc > 1 ? std::max(1, QString::fromLocal8Bit(argv[1]).toInt()) : 5;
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

    const QString message = QStringLiteral("Read the sources and explain them.");
    std::vector<double> ours;
    std::vector<double> loops;
    std::vector<double> peers;
    std::vector<double> rates;
    std::vector<double> parses;
    std::vector<double> applies;
    std::vector<double> heads;
    std::vector<double> spans;
    std::vector<double> tails;
    std::vector<double> sidecarCpus;
    std::vector<double> ownCpus;
    std::vector<double> rests;
    std::vector<double> loopCpus;
    int events = 0;
    double sidecarPeak = 0;
    for (int run = 0; run < runCount; ++run) {
        const Figures figures = ourTurn(node, scriptFile, project);
        sidecarPeak = std::max(sidecarPeak, peakResidentMiB(QString::number(appContainer().read(cursorAgentRuntime).sidecar().childPid())));
        AgentLoopFigures loop;
        {
            ModelServer server(node, scriptFile);
            QString problem;
            const std::optional<AgentLoopFigures> ran = runAgentLoopPeer(node, root, server.baseUrl(), project, message, &problem);
            if (!ran) {
                std::fprintf(stderr, "the agent loop did not run: %s\n", qPrintable(problem));
                endEverythingStarted();
                return 1;
            }
            loop = *ran;
        }
        if (loop.requests != stepCount + 1 || loop.toolCalls != stepCount * callsPerStep || loop.textChars < stepCount * textPerStep)
            fail("the agent loop did not do the same turn (%lld tool calls)\n", qlonglong(loop.toolCalls));
        const double peer = peerStream(node, scriptFile);
        const double rest = figures.ownCpuMs - figures.applyCpuMs - figures.parseCpuMs;
        std::printf("run %d: ours %7.1f ms   agent loop %7.1f ms   ratio %.2f   reader %7.1f ms   ratio %.2f   (load %s)\n"
                    "       ours: before the first request %.1f ms (the first event here after %.1f ms), model requests span %.1f ms, "
                    "after the last byte %.1f ms; "
                    "%d events, %.0f events/s\n"
                    "       applying the events %.1f ms, the parse %.1f ms; processor: sidecar %.1f ms (agent loop %.1f ms), "
                    "this program %.1f ms = applying %.1f + parse %.1f + the gRPC client and the events' decoding %.1f\n",
                    run + 1, figures.ms, loop.ms, figures.ms / loop.ms, peer, figures.ms / peer, qPrintable(loadAverages()), figures.headMs,
                    figures.firstEventMs, figures.modelSpanMs,
                    figures.tailMs, figures.events, figures.events * 1000.0 / figures.ms, figures.applyMs, figures.parseMs,
                    figures.sidecarCpuMs, loop.cpuMs, figures.ownCpuMs, figures.applyCpuMs, figures.parseCpuMs, rest);
        ours.push_back(figures.ms);
        loops.push_back(loop.ms);
        peers.push_back(peer);
        rates.push_back(figures.events * 1000.0 / figures.ms);
        parses.push_back(figures.parseMs);
        applies.push_back(figures.applyMs);
        heads.push_back(figures.headMs);
        spans.push_back(figures.modelSpanMs);
        tails.push_back(figures.tailMs);
        sidecarCpus.push_back(figures.sidecarCpuMs);
        ownCpus.push_back(figures.ownCpuMs);
        rests.push_back(rest);
        loopCpus.push_back(loop.cpuMs);
        events = figures.events;
    }
    endEverythingStarted();
    const QList<qint64> left = descendants();
    std::printf("processes left running: %lld\n", qlonglong(left.size()));
    std::printf("median: ours %7.1f ms   agent loop %7.1f ms   ratio %.2f (aim at most 1.3)   reader %7.1f ms   ratio %.2f\n",
                median(ours), median(loops), median(ours) / median(loops), median(peers), median(ours) / median(peers));
    std::printf("median breakdown: before the first request %.1f ms, model requests span %.1f ms, after the last byte %.1f ms; "
                "%d events, %.0f events/s; applying %.1f ms, parse %.1f ms; processor: sidecar %.1f ms (agent loop %.1f ms), "
                "this program %.1f ms (the gRPC client and the events' decoding %.1f)\n",
                median(heads), median(spans), median(tails), events, median(rates), median(applies), median(parses),
                median(sidecarCpus), median(loopCpus), median(ownCpus), median(rests));
    std::printf("peak memory: program %.1f MiB, sidecar %.1f MiB\n", peakResidentMiB(QStringLiteral("self")), sidecarPeak);
    return 0;
}
