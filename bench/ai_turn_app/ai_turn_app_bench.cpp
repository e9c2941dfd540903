// The assistant's turn as a user meets it, scaled up: the program's real
// window (offscreen) walks the main road to a new basic web project, then each
// run sends a prompt from a new chat's composer with Enter and waits for the
// finished answer rendered in the panel. The scripted model behind it streams
// 20 steps of 10 file reads and 100,000 characters each (200 tool calls and
// 2,000,000 characters of reply text in 1,000-character pieces), then a short
// Markdown answer; our sidecar runs the tools and the app's controllers carry
// the stream to the panel.
//
// Prints, for each of three runs and their median:
//   stall  the longest time the UI thread did not come back to its event loop
//          while the turn ran (a 1 ms timer's largest gap), aim under 50 ms;
//   ours   Enter to the finished, rendered answer (ms);
//   peer   a plain HTTP client reading the same scripted stream from a fresh
//          copy of the model server and doing nothing else (ms);
//   the ratio ours / peer (aim under 2), and the peak resident memory of the
//   program and of the sidecar.
// Every process it starts is ended before it exits, on the failure paths too.
//
// Needs the machine's node, npm and git, and the sidecar's packages (./dev
// installs them).

#include "main_window.h"
#include "road_walk.h"

#include "controller/account_controller/controller_account.h"
#include "controller/ai_assistant_controller/controller_ai_assistant.h"
#include "controller/app_controllers/app_controllers.h"
#include "controller/ide_session_controller/controller_ide_session.h"
#include "infra/settings/app_settings.h"
#include "services/ai/agent/cursor_agent_runtime.h"
#include "services/ai/tools/cursor_sidecar_process.h"
#include "view/project_editor_view/project_editor_view.h"
#include "widgets/project_editor_view/shell/project_editor_shell_widget.h"

#include "common/bench_figures.h"
#include "common/road_bench.h"
#include "common/scaled_turn_script.h"

#include <QDir>
#include <QFileInfo>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

#include <unistd.h>

namespace {

constexpr int stepCount = scaledTurnStepCount;
constexpr int textPerStep = scaledTurnTextPerStep;
constexpr int runCount = 3;
constexpr int turnLimitMs = 180000;

[[noreturn]] void fail(const QString& what) { failBench("bench_ai_turn_app", what); }

// One run's steps: the reads and text of the scaled turn, then its answer.
QJsonArray runSteps(const QStringList& files, int run)
{
    QJsonArray steps = scaledTurnSteps(files);
    steps.append(QJsonObject{{"text", QStringLiteral("### User-facing summary\n\n## Done %1\n\nRead every file.\n\n"
                                                     "- the pages\n- the styles\n\n```sh\nls app\n```\n")
                                          .arg(run)},
                             {"usage", QJsonObject{{"prompt_tokens", 1000}, {"completion_tokens", 50}}}});
    return steps;
}

QByteArray post(QNetworkAccessManager& network, const QUrl& url, const QByteArray& body)
{
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
    QNetworkReply* reply = network.post(request, body);
    QByteArray received;
    QObject::connect(reply, &QNetworkReply::readyRead, [&] { received += reply->readAll(); });
    while (!reply->isFinished())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    received += reply->readAll();
    reply->deleteLater();
    return received;
}

// The peer: the same steps from a fresh model server, read by a plain client.
double peerStream(const QJsonArray& steps)
{
    road::ScriptedModelServer server;
    if (!server.start(steps))
        fail(QStringLiteral("the peer's model server did not start"));
    QNetworkAccessManager network;
    const QUrl url(server.baseUrl() + QStringLiteral("/chat/completions"));
    const QByteArray body =
        R"({"model":"scripted-model","stream":true,"messages":[{"role":"user","content":"Read the sources and explain them."}]})";
    QElapsedTimer timer;
    timer.start();
    qint64 bytes = 0;
    for (qsizetype step = 0; step < steps.size(); ++step)
        bytes += post(network, url, body).size();
    const double ms = double(timer.nsecsElapsed()) / 1e6;
    if (bytes < qint64(stepCount) * textPerStep)
        fail(QStringLiteral("the peer's model server streamed %1 bytes only").arg(bytes));
    return ms;
}

// The longest time between two ticks of a 1 ms timer on the UI thread.
class StallMeter {
public:
    StallMeter()
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(1);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            const qint64 now = m_clock.nsecsElapsed();
            m_longestNs = std::max(m_longestNs, now - m_lastNs);
            m_lastNs = now;
        });
    }
    void start()
    {
        m_longestNs = 0;
        m_clock.start();
        m_lastNs = 0;
        m_timer.start();
    }
    double stopMs()
    {
        m_timer.stop();
        return double(m_longestNs) / 1e6;
    }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_lastNs = 0;
    qint64 m_longestNs = 0;
};

bool answered(int run)
{
    ControllerAiAssistant& assistant = appContainer().read(aiAssistantController);
    if (assistant.anyTurnBusy())
        return false;
    const QString done = QStringLiteral("## Done %1").arg(run);
    for (const MessageModel& message : assistant.messages())
        if (message.role == MessageRole::assistant && message.content.contains(done))
            return true;
    return false;
}

} // namespace

int main(int argc, char** argv)
{
    RoadBenchProgram program(argc, argv);
    AppSettings::instance().set(QString::fromLatin1(SettingKey::modelApiKey), QStringLiteral("bench-model-key"));

    // The files of a new basic web project the turns read. One model server
    // for every turn of ours, set before the program starts, its steps one
    // turn after another: a short warm-up turn (the sidecar starts on the
    // first one), then the measured runs.
    const QStringList files{"package.json", "next.config.ts", "next-env.d.ts", "app/layout.tsx", "app/page.tsx",
                            "app/globals.css", "components/MotionRoot.tsx", "lib/motion.ts", "README.md"};
    QJsonArray steps{QJsonObject{{"text", "### User-facing summary\n\n## Done 0\n\nReady.\n"},
                                 {"usage", QJsonObject{{"prompt_tokens", 100}, {"completion_tokens", 5}}}}};
    for (int run = 1; run <= runCount; ++run)
        for (const QJsonValue& step : runSteps(files, run))
            steps.append(step);
    road::ScriptedModelServer model;
    if (!model.start(steps))
        fail(QStringLiteral("the model server did not start"));
    AppSettings::instance().set(QString::fromLatin1(SettingKey::modelEndpointBaseUrl), model.baseUrl());

    host::MainWindow window;
    road::RoadWalk walk(window, nullptr);
    if (const QString failed = walkToNewWebProject(walk, QStringLiteral("Bench Shop")); !failed.isEmpty())
        fail(failed);
    const QString project = appContainer().read(ideSessionController).lastExportPath().value_or(QString());
    for (const QString& file : files)
        if (!QFileInfo::exists(QDir(project).filePath(file)))
            fail(QStringLiteral("the new project has no ") + file);

    auto* panel = qobject_cast<QWidget*>(walk.top<ProjectEditorView>()->shell()->assistant());
    const auto turn = [&](int run, StallMeter* meter) {
        if (const QString typed = walk.typePromptInNewChat(QStringLiteral("Read the sources and explain them (%1).").arg(run));
            !typed.isEmpty())
            fail(QStringLiteral("run %1: ").arg(run) + typed);
        QElapsedTimer timer;
        timer.start();
        if (meter)
            meter->start();
        if (const QString sent = walk.sendTypedPrompt(); !sent.isEmpty())
            fail(QStringLiteral("run %1: ").arg(run) + sent);
        while (!(answered(run) && road::renderedAnswer(panel))) {
            if (timer.elapsed() > turnLimitMs)
                fail(QStringLiteral("run %1 did not finish (busy: %2, answered: %3, rendered: %4); the last message ends: "
                                    "%5; shown: %6")
                         .arg(run)
                         .arg(appContainer().read(aiAssistantController).anyTurnBusy())
                         .arg(answered(run))
                         .arg(road::renderedAnswer(panel))
                         .arg(road::transcript().right(600), road::shownTexts()));
            QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
        }
        return double(timer.nsecsElapsed()) / 1e6;
    };
    turn(0, nullptr);

    std::vector<double> ours;
    std::vector<double> peers;
    std::vector<double> stalls;
    for (int run = 1; run <= runCount; ++run) {
        StallMeter meter;
        const double ms = turn(run, &meter);
        const double stall = meter.stopMs();
        const double peer = peerStream(runSteps(files, run));
        std::printf("run %d: stall %6.1f ms   ours %8.1f ms   peer %8.1f ms   ratio %.2f\n", run, stall, ms, peer, ms / peer);
        std::fflush(stdout);
        ours.push_back(ms);
        peers.push_back(peer);
        stalls.push_back(stall);
    }
    const double sidecarPeak = peakResidentMiB(QString::number(appContainer().read(cursorAgentRuntime).sidecar().childPid()));
    const double programPeak = peakResidentMiB(QStringLiteral("self"));
    model.stop();
    endEverythingStarted();
    std::printf("median: stall %.1f ms (longest %.1f ms; aim under 50)   ours %.1f ms   peer %.1f ms   ratio %.2f (aim under 2)\n",
                median(stalls), *std::max_element(stalls.begin(), stalls.end()), median(ours), median(peers),
                median(ours) / median(peers));
    std::printf("peak memory: program %.1f MiB, sidecar %.1f MiB\n", programPeak, sidecarPeak);
    std::printf("processes left running: %lld\n", qlonglong(road::livingChildren().size()));
    return 0;
}
