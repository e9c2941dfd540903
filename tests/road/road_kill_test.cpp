// The program killed (SIGKILL) in the middle of an assistant turn and started
// again on the same home. This program starts itself twice on one home of its
// own, on the embedded backend: the first start walks to a new web project and
// sends a prompt; the scripted model has the agent edit app/page.tsx, then
// streams the start of its answer and holds the stream open. Once the edit is
// on disk and the answer's text has reached the program, the first start tells
// this program through a file, and is killed. The sidecar it left behind ends
// the run of a program that is gone and exits by itself; the second start opens
// the project from the dashboard and shows the chat with the turn restored:
// the reply that had arrived and the edit's card, the edit still on disk, no
// turn running.
//
// Every wait is on a file, a process's end or a condition of the screens,
// bounded in real time only so that a fault fails instead of hanging.

#include "road_walk.h"

#include "main_window.h"

#include "controller/ai_assistant_controller/controller_ai_assistant.h"
#include "controller/app_controllers/app_controllers.h"
#include "controller/ide_session_controller/controller_ide_session.h"
#include "infra/settings/app_settings.h"
#include "services/ai/turn/ai_active_turn_session.h"
#include "services/ai/agent/cursor_agent_runtime.h"
#include "services/ai/tools/cursor_sidecar_process.h"
#include "services/runtime/bundled_cursor_sidecar_helper.h"
#include "support/qt_printers.h"
#include "support/assistant_pieces.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QThread>

#include <cerrno>
#include <csignal>

#include <sys/prctl.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

namespace {

using road::readText;
using road::stepLimitMs;
using road::transcript;

// Which start this process is ("turn" or "restore"; none: the test that
// starts both), and the folder through which the starts tell the test.
constexpr const char* phaseVariable = "ORVANE_ROAD_KILL_PHASE";
constexpr const char* folderVariable = "ORVANE_ROAD_KILL_FOLDER";
constexpr const char* modelVariable = "ORVANE_ROAD_KILL_MODEL";
const QString projectName = QStringLiteral("Kill Road");
const QString page = QStringLiteral("app/page.tsx");
const QString editedLine = QStringLiteral("// edited by the turn the kill interrupted\n");
const QString answerStart = QStringLiteral("The page now opens with a line of the interrupted turn.");
const QString prompt = QStringLiteral("Mark the page as edited by the interrupted turn.");

QString folderFile(const char* name) { return QDir(qEnvironmentVariable(folderVariable)).filePath(QString::fromLatin1(name)); }

void tell(const char* name, const QString& text)
{
    QFile file(folderFile(name) + QStringLiteral(".part"));
    if (file.open(QIODevice::WriteOnly)) {
        file.write(text.toUtf8());
        file.close();
        file.rename(folderFile(name)); // whole or not at all
    }
}

// The program's own clock runs in both starts: what the first start stamps
// (the turn's checkpoint) is read by the second as a real restart reads it.
class KillRoad : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        ::prctl(PR_SET_CHILD_SUBREAPER, 1);
        BundledCursorSidecarHelper::setDeveloperSourceForTesting(std::optional<QString>(ORVANE_ROAD_SIDECAR_SOURCE));
    }
    static void TearDownTestSuite() { BundledCursorSidecarHelper::setDeveloperSourceForTesting(std::nullopt); }

    host::MainWindow window;
    road::RoadWalk walk{window, nullptr};

    bool waitFor(const std::function<bool()>& condition) { return walk.waitFor(condition); }
    QString pageOnDisk() const
    {
        const QString root = appContainer().read(ideSessionController).lastExportPath().value_or(QString());
        return root.isEmpty() ? QString() : readText(QDir(root).filePath(page));
    }
};

// The first start: the turn, left running until the test kills this process.
TEST_F(KillRoad, TurnPhase)
{
    if (qEnvironmentVariable(phaseVariable) != QLatin1String("turn"))
        GTEST_SKIP() << "started by the kill test only";
    AppSettings::instance().set(QString::fromLatin1(SettingKey::modelEndpointBaseUrl), qEnvironmentVariable(modelVariable));
    AppSettings::instance().set(QString::fromLatin1(SettingKey::modelApiKey), QStringLiteral("road-model-key"));
    ASSERT_EQ(walk.start(), QString());
    ASSERT_EQ(walk.signInNewUser(QStringLiteral("ada@analytical.example"), QStringLiteral("Ada Lovelace")), QString());
    ASSERT_EQ(walk.createWebProject(projectName), QString());
    ASSERT_FALSE(pageOnDisk().startsWith(editedLine));
    ASSERT_EQ(walk.sendPromptInNewChat(prompt), QString());

    ControllerAiAssistant& assistant = appContainer().read(aiAssistantController);
    const auto answerArrived = [&] {
        const std::optional<QString> chat = assistant.selectedChatId();
        const AiActiveTurnSession* turn = chat ? piecesOf(assistant).turns().findTurn(*chat) : nullptr;
        return turn && turn->isBusy() &&
               (turn->currentStreamText().contains(answerStart) || turn->streamingLegText().contains(answerStart));
    };
    ASSERT_TRUE(waitFor([&] { return pageOnDisk().startsWith(editedLine) && answerArrived(); }))
        << "the turn did not reach its answer; page: " << pageOnDisk().left(200).toStdString()
        << "; messages: " << transcript().toStdString();
    tell("sidecar.pid", QString::number(appContainer().read(cursorAgentRuntime).sidecar().childPid()));
    tell("mid-turn", QString());
    // Held here, the turn running, until the kill.
    waitFor([] { return false; });
    FAIL() << "not killed";
}

// The second start on the same home.
TEST_F(KillRoad, RestorePhase)
{
    if (qEnvironmentVariable(phaseVariable) != QLatin1String("restore"))
        GTEST_SKIP() << "started by the kill test only";
    ASSERT_EQ(walk.startSignedIn(), QString());
    // The card may name the project as its folder spells it.
    ASSERT_EQ(walk.openProjectCard({projectName, QStringLiteral("kill_road")}), QString());
    ControllerAiAssistant& assistant = appContainer().read(aiAssistantController);
    const auto restoredReply = [&]() -> std::optional<MessageModel> {
        const QList<MessageModel>& messages = assistant.messages();
        if (messages.isEmpty() || messages.last().role != MessageRole::assistant)
            return std::nullopt;
        return messages.last();
    };
    ASSERT_TRUE(waitFor([&] { return restoredReply() && !assistant.anyTurnBusy(); }))
        << "the chat shows no reply after the restart; messages: " << transcript().toStdString();
    const MessageModel reply = *restoredReply();
    EXPECT_TRUE(reply.content.contains(answerStart)) << "the answer that had arrived: " << reply.content.toStdString();
    EXPECT_TRUE(reply.content.contains(page)) << "the edit's card: " << reply.content.toStdString();
    bool asked = false;
    for (const MessageModel& message : assistant.messages())
        asked = asked || (message.role == MessageRole::user && message.content.contains(prompt));
    EXPECT_TRUE(asked) << "the prompt is kept";
    EXPECT_TRUE(pageOnDisk().startsWith(editedLine)) << "the edit stays on disk";
}

// Whether `pid`, a child of this process (the sidecar comes to it as the
// subreaper once its program is killed), has ended; reaps it when it has.
bool ended(pid_t pid)
{
    int status = 0;
    const pid_t reaped = ::waitpid(pid, &status, WNOHANG);
    return reaped == pid || (reaped < 0 && errno == ECHILD && ::kill(pid, 0) != 0);
}

// One start of this program on `home`, in `phase`; the agent's socket is in
// the start's own runtime folder.
struct Start : road::ProgramStart {
    Start(const QString& phase, const QString& home, const QString& folder, const QString& model)
        : ProgramStart(phase, home, folder,
                       phase == QLatin1String("turn") ? QStringLiteral("KillRoad.TurnPhase")
                                                      : QStringLiteral("KillRoad.RestorePhase"),
                       {{QString::fromLatin1(phaseVariable), phase},
                        {QString::fromLatin1(folderVariable), folder},
                        {QString::fromLatin1(modelVariable), model}})
    {
    }
    QString output() { return QString::fromUtf8(process.readAll()); }
};

TEST(KillRoadProbe, ATurnTheProgramWasKilledInIsRestoredOnItsNextStart)
{
    if (!qEnvironmentVariableIsEmpty(phaseVariable))
        GTEST_SKIP() << "a start of the kill test";
    // The children of a killed start come to this process.
    ::prctl(PR_SET_CHILD_SUBREAPER, 1);
    QTemporaryDir home;
    QTemporaryDir folder;
    ASSERT_TRUE(home.isValid() && folder.isValid());
    qputenv(folderVariable, folder.path().toUtf8());

    // Once the edit and the start of the answer went out the stream stays
    // open: the turn runs until the kill.
    road::ScriptedModelServer model;
    ASSERT_TRUE(model.start(QJsonArray{
        QJsonObject{{"toolCalls", QJsonArray{QJsonObject{{"name", "edit"},
                                                         {"arguments", QJsonObject{{"path", page},
                                                                                   {"old_string", "export default function HomePage()"},
                                                                                   {"new_string", editedLine + "export default function HomePage()"}}}}}},
                    {"usage", QJsonObject{{"prompt_tokens", 900}, {"completion_tokens", 60}}}},
        QJsonObject{{"text", answerStart}, {"holdMs", -1}},
    })) << "the scripted model server did not start";

    QString sidecar;
    QString firstOutput;
    {
        Start turn(QStringLiteral("turn"), home.path(), folder.path(), model.baseUrl());
        ASSERT_TRUE(turn.process.waitForStarted(stepLimitMs));
        QElapsedTimer waited;
        waited.start();
        while (!QFileInfo::exists(folderFile("mid-turn")) && turn.process.state() == QProcess::Running &&
               waited.elapsed() < 4 * stepLimitMs)
            turn.process.waitForFinished(100); // wakes on its end or its output
        firstOutput = turn.output();
        ASSERT_TRUE(QFileInfo::exists(folderFile("mid-turn")))
            << "the first start did not reach the middle of its turn:\n" << firstOutput.right(6000).toStdString();
        sidecar = readText(folderFile("sidecar.pid"));
        ::kill(pid_t(turn.process.processId()), SIGKILL);
        ASSERT_TRUE(turn.process.waitForFinished(stepLimitMs));
        EXPECT_EQ(turn.process.exitStatus(), QProcess::CrashExit);
    }

    // The sidecar ends the run of the program that went, then itself.
    const pid_t sidecarPid = pid_t(sidecar.toLongLong());
    ASSERT_GT(sidecarPid, 0) << "the first start named no sidecar";
    QElapsedTimer waited;
    waited.start();
    while (!ended(sidecarPid) && waited.elapsed() < stepLimitMs)
        QThread::msleep(50);
    EXPECT_TRUE(ended(sidecarPid)) << "the sidecar went on after its program was killed";

    Start restore(QStringLiteral("restore"), home.path(), folder.path(), model.baseUrl());
    ASSERT_TRUE(restore.process.waitForStarted(stepLimitMs));
    ASSERT_TRUE(restore.process.waitForFinished(4 * stepLimitMs)) << "the second start did not end";
    const QString output = restore.output();
    // The program's own log lines of the assistant, for a failure's message.
    QString assistantLog;
    QDirIterator logs(home.path(), {QStringLiteral("*.log")}, QDir::Files, QDirIterator::Subdirectories);
    while (logs.hasNext())
        for (const QString& line : readText(logs.next()).split(u'\n'))
            if (line.contains(QLatin1String("ControllerAiAssistant")) || line.contains(QLatin1String("checkpoint")))
                assistantLog += line + u'\n';
    EXPECT_EQ(restore.process.exitCode(), 0) << output.right(8000).toStdString() << "\nlog:\n"
                                             << assistantLog.right(6000).toStdString();
    EXPECT_TRUE(output.contains(QStringLiteral("[  PASSED  ] 1 test")));

    // What the killed start left running ends with this test.
    model.stop();
    for (const QString& child : road::livingChildren())
        ::kill(pid_t(child.section(u' ', 0, 0).toLongLong()), SIGKILL);
    for (const QString& child : road::livingChildren())
        ::waitpid(pid_t(child.section(u' ', 0, 0).toLongLong()), nullptr, 0);
}

} // namespace
