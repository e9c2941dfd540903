// Termination signals run the program's ordered quit (children stopped, the
// key-value store flushed, exit code 0), and children of a run killed outright
// are stopped at the next start. The program is a child of the test.

#include "process/child_run_file.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>

namespace {

constexpr int waitMs = 60000;

// Each test gets a fresh home and one probe object. Starts within a test share that home, so what
// one run leaves on disk is there for the next.
class QuitSignals : public ::testing::Test {
protected:
    void start(const QStringList& arguments = {})
    {
        // The set given to the process replaces the inherited environment, so it begins as a copy
        // of the test's own. The offscreen platform lets the window come up without a display.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("ORVANE_HOME", home.path());
        environment.insert("QT_QPA_PLATFORM", "offscreen");
        probe.setProcessEnvironment(environment);
        probe.setProgram(QStringLiteral(ORVANE_QUIT_PROBE));
        probe.setArguments(arguments);
        probe.start();
        ASSERT_TRUE(probe.waitForStarted(waitMs));
    }

    // The pid of the probe's child, once the probe is ready.
    qint64 waitReady()
    {
        // Output can arrive in pieces, so it is gathered up to a line end. If none comes in time,
        // or the probe exits first, the result is 0, which the callers reject.
        QByteArray output;
        while (!output.contains('\n')) {
            if (!probe.waitForReadyRead(waitMs))
                return 0;
            output += probe.readAllStandardOutput();
        }
        const QByteArray line = output.mid(output.indexOf("ready "));
        // For "ready 4711\n" the line end is at index 10, so 10 - 6 = 4 characters are taken from
        // index 6: "4711".
        return line.mid(6, line.indexOf('\n') - 6).toLongLong();
    }

    static bool alive(qint64 pid) { return orvane::process::ChildRunFile::startTimeOf(pid) != 0; }

    // Joins the text of all files directly in the data folder, so the tests needn't know which
    // file the store writes.
    QString storedText() const
    {
        QStringList texts;
        QDir data(home.filePath("data"));
        for (const QString& name : data.entryList({"*"}, QDir::Files)) {
            QFile file(data.filePath(name));
            if (file.open(QIODevice::ReadOnly))
                texts << QString::fromUtf8(file.readAll());
        }
        return texts.join('\n');
    }

    void TearDown() override
    {
        // A failed assertion can leave the probe running; it must not outlive its test.
        if (probe.state() != QProcess::NotRunning) {
            probe.kill();
            probe.waitForFinished(waitMs);
        }
    }

    // Declared before the process, so it is destroyed after it: the folder goes only when the
    // probe no longer runs.
    QTemporaryDir home;
    QProcess probe;
};

TEST_F(QuitSignals, EachSignalRunsTheOrderedQuit)
{
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(signal);
        start();
        const qint64 child = waitReady();
        ASSERT_GT(child, 0);
        // Shows that the child ran before the signal; otherwise its absence afterwards would prove
        // nothing.
        ASSERT_TRUE(alive(child));
        ::kill(pid_t(probe.processId()), signal);
        ASSERT_TRUE(probe.waitForFinished(waitMs));
        // A signal left to its default action would end the probe as CrashExit, so this tells a
        // handled signal from a deadly one.
        EXPECT_EQ(probe.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(probe.exitCode(), 0);
        EXPECT_FALSE(alive(child)) << "the child was stopped with the program";
        EXPECT_TRUE(storedText().contains("flushed")) << "the key-value store was written out";
    }
}

TEST_F(QuitSignals, ChildrenOfAKilledRunAreStoppedAtTheNextStart)
{
    start();
    const qint64 child = waitReady();
    ASSERT_GT(child, 0);
    ::kill(pid_t(probe.processId()), SIGKILL);
    ASSERT_TRUE(probe.waitForFinished(waitMs));
    ASSERT_TRUE(alive(child)) << "a killed program cannot stop its children";

    // The same home again, so the sweep finds the record the killed run left. The process object
    // can be started anew because the first run has been waited for.
    start({"--sweep-only"});
    ASSERT_TRUE(probe.waitForFinished(waitMs));
    EXPECT_FALSE(alive(child));
}

} // namespace
