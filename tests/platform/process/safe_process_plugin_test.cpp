/*
 * Drives the process plugin through its method and event channels, with real child processes but a
 * clock that moves only when a test moves it. Requests go out as method calls, and output and
 * exits come back as events that the harness gathers in one list, which the tests then search by
 * process id. Waits for a child are real waits, while the plugin's own delays pass by advancing
 * the clock. A test that signals a script first waits for a line from it, since a signal sent
 * earlier could arrive before the script is set up.
 */
#include "process/orvane_safe_process_plugin.h"

#include "orvane/platform/channels.h"

#include "support/fake_clock.h"
#include "support/process_plugin_fixture.h"
#include "support/process_wait.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>

using namespace std::chrono_literals;
using orvane::platform::EventChannel;
using orvane::platform::EventSubscription;
using orvane::platform::MethodChannel;
using orvane::platform::MissingPluginException;
using orvane::platform::PlatformException;
using orvane::process::OrvaneSafeProcessPlugin;

namespace {

// A plugin serving the channels, with a manual clock for its delays, and the
// events it sends as the library would receive them.
class PluginHarness {
public:
    // Registering uses the clock, which is declared before the plugin and so already exists.
    // Passing false leaves the event channel without a listener.
    explicit PluginHarness(bool listen = true) : plugin(registerProcessPlugin(clock))
    {
        if (listen)
            subscribe();
    }

    // The plugin goes first, while the subscription still listens, so that its last events are
    // delivered by the drain. Only then is the subscription dropped. The callbacks point into this
    // object and must not run after it.
    ~PluginHarness()
    {
        plugin.reset();
        drainEvents();
        subscription.reset();
    }

    // Keeps the events in the order they arrive. The tests on order compare positions in this
    // list, so nothing may sort or thin it.
    void subscribe()
    {
        orvane::platform::StreamListener listener;
        listener.onEvent = [this](const QVariant& event) { events << event.toMap(); };
        listener.onDone = [this] { streamEnded = true; };
        subscription = EventChannel(OrvaneSafeProcessPlugin::eventChannelName).receiveBroadcastStream({}, listener);
    }

    // Waits in real time for the reply. An error the plugin answers with leaves here as an
    // exception, which the tests on refusals catch.
    QVariant call(const QString& method, const QVariant& arguments)
    {
        return awaitReal(MethodChannel(OrvaneSafeProcessPlugin::methodChannelName).invokeMethod(method, arguments));
    }

    // The extra entries are taken by value, so adding the two keys leaves the caller's map alone.
    // A reply without an id would give 0, which no launch is expected to return since ids start at
    // 1.
    qint64 start(const QString& executable, const QStringList& arguments = {}, QVariantMap extra = {})
    {
        extra.insert(QStringLiteral("executable"), executable);
        extra.insert(QStringLiteral("arguments"), arguments);
        return call(QStringLiteral("start"), extra).toMap().value(QStringLiteral("id")).toLongLong();
    }

    // Unlike a start, this comes back when the process has ended, with exit code, pid and both
    // outputs in one map.
    QVariantMap run(const QString& executable, const QStringList& arguments = {}, QVariantMap extra = {})
    {
        extra.insert(QStringLiteral("executable"), executable);
        extra.insert(QStringLiteral("arguments"), arguments);
        return call(QStringLiteral("run"), extra).toMap();
    }

    // Joins the chunks of one stream of one process in the order they came. How the output was cut
    // into chunks is up to the pipes, so tests compare the joined bytes.
    QByteArray output(qint64 id, const QString& stream = QStringLiteral("stdout")) const
    {
        QByteArray bytes;
        for (const QVariantMap& event : events)
            if (event.value(QStringLiteral("id")).toLongLong() == id && event.value(QStringLiteral("type")) == QStringLiteral("data")
                && event.value(QStringLiteral("stream")) == stream)
                bytes += event.value(QStringLiteral("bytes")).toByteArray();
        return bytes;
    }

    // Index of the id's exit event, -1 while none came.
    int exitIndex(qint64 id) const
    {
        for (int i = 0; i < events.size(); ++i)
            if (events[i].value(QStringLiteral("id")).toLongLong() == id && events[i].value(QStringLiteral("type")) == QStringLiteral("exit"))
                return i;
        return -1;
    }

    // Answers -1000 if no exit came, a value that no exit code or signal number takes, so the
    // caller's comparison fails too. For a child ended by a signal the exit code is the signal's
    // number.
    int waitExit(qint64 id)
    {
        EXPECT_TRUE(waitUntil([&] { return exitIndex(id) >= 0; })) << "no exit for id " << id;
        const int index = exitIndex(id);
        return index < 0 ? -1000 : events[index].value(QStringLiteral("exitCode")).toInt();
    }

    // Searches all the output so far and not just the latest chunk, so a text split across two
    // chunks is still found.
    bool waitOutput(qint64 id, const QByteArray& text)
    {
        return waitUntil([&] { return output(id).contains(text); });
    }

    FakeClock clock;
    std::shared_ptr<OrvaneSafeProcessPlugin> plugin;
    std::unique_ptr<EventSubscription> subscription;
    // Grows for the life of the harness and is not cleared between processes, which is why the
    // lookups filter by id.
    QList<QVariantMap> events;
    bool streamEnded = false;
};

// The arguments that make a shell run the given text as a script.
QStringList shell(const char* script)
{
    return {QStringLiteral("-c"), QString::fromUtf8(script)};
}

} // namespace

// Each row is a request with the exact code and message it must be refused with. A request of the
// wrong shape gives bad_args, and one whose process cannot be launched gives spawn_failed. An id
// sent as text counts as no id.
TEST(SafeProcessPlugin, RefusesBadRequestsWithTheirCodes)
{
    PluginHarness host;
    struct Case {
        const char* method;
        QVariant arguments;
        const char* code;
        const char* message;
    };
    const QVariantMap noExecutable{{QStringLiteral("arguments"), QStringList{QStringLiteral("x")}}};
    const QList<Case> cases = {
        {"run", 5, "bad_args", "Expected map"},
        {"start", QStringLiteral("ls"), "bad_args", "Expected map"},
        {"kill", QVariantMap{{QStringLiteral("signal"), QStringLiteral("KILL")}}, "bad_args", "Expected id"},
        {"kill", QVariantMap{{QStringLiteral("id"), QStringLiteral("1")}}, "bad_args", "Expected id"},
        {"writeStdin", QVariantMap{{QStringLiteral("id"), 1}}, "bad_args", "Expected id/text"},
        {"writeStdin", QVariantMap{{QStringLiteral("text"), QStringLiteral("x")}}, "bad_args", "Expected id/text"},
        {"closeStdin", QVariantList{}, "bad_args", "Expected id"},
        {"start", noExecutable, "spawn_failed", "Missing executable"},
        {"run", QVariantMap{{QStringLiteral("executable"), QString()}}, "spawn_failed", "Missing executable"},
        {"start", QVariantMap{{QStringLiteral("executable"), 7}}, "spawn_failed", "Missing executable"},
        {"start", QVariantMap{{QStringLiteral("executable"), QStringLiteral("/nonexistent/tool")}}, "spawn_failed",
         "No such file or directory"},
        {"run",
         QVariantMap{{QStringLiteral("executable"), QStringLiteral("/bin/sh")},
                     {QStringLiteral("workingDirectory"), QStringLiteral("/nonexistent/dir")}},
         "spawn_failed", "No such file or directory"},
        {"start", QVariantMap{{QStringLiteral("executable"), QStringLiteral("-i")}}, "spawn_failed", "Invalid executable name"},
        {"run", QVariantMap{{QStringLiteral("executable"), QStringLiteral("A=b")}}, "spawn_failed", "Invalid executable name"},
    };
    for (const Case& c : cases) {
        try {
            host.call(QString::fromLatin1(c.method), c.arguments);
            // Reached only when the call did not throw. It records the failure and lets the
            // remaining rows run.
            ADD_FAILURE() << c.method << " " << c.message << ": no error";
        } catch (const PlatformException& e) {
            EXPECT_EQ(e.code(), QString::fromLatin1(c.code)) << c.method << " " << c.message;
            EXPECT_EQ(e.message(), QString::fromLatin1(c.message)) << c.method;
            EXPECT_FALSE(e.details().isValid());
        }
    }
    // A method name the plugin does not know is a missing method and not one of its coded errors.
    EXPECT_THROW(host.call(QStringLiteral("frobnicate"), QVariantMap{}), MissingPluginException);

    // Ids that were never given.
    const QVariantMap unknown{{QStringLiteral("id"), 42}, {QStringLiteral("text"), QStringLiteral("x")}};
    // An unknown id is an ordinary answer of false and not an error, since a process may end just
    // before a caller writes to it or kills it.
    EXPECT_EQ(host.call(QStringLiteral("kill"), unknown), QVariant(false));
    EXPECT_EQ(host.call(QStringLiteral("writeStdin"), unknown), QVariant(false));
    EXPECT_EQ(host.call(QStringLiteral("closeStdin"), unknown), QVariant(false));
}

// The missing tool uses up id 2 and the empty name uses none, so the next good launch gets 3.
TEST(SafeProcessPlugin, IdsCountFromOneAndAFailedLaunchSpendsItsId)
{
    PluginHarness host;
    EXPECT_EQ(host.start(QStringLiteral("/bin/true")), 1);
    EXPECT_THROW(host.start(QStringLiteral("/nonexistent/tool")), PlatformException); // spends 2
    EXPECT_THROW(host.start(QString()), PlatformException);                           // refused before an id
    EXPECT_EQ(host.start(QStringLiteral("/bin/true")), 3);
    EXPECT_EQ(host.waitExit(1), 0);
    EXPECT_EQ(host.waitExit(3), 0);
}

TEST(SafeProcessPlugin, RunRepliesBothOutputsWholeAndKeepsMalformedTextReadable)
{
    PluginHarness host;
    // Both outputs are larger than a pipe usually holds, and the script writes them one after the
    // other. A plugin that read one stream to its end before the other could leave the child
    // blocked.
    const QVariantMap big = host.run(QStringLiteral("/bin/sh"),
                                     shell("head -c 300000 /dev/zero | tr '\\0' a; "
                                           "head -c 200000 /dev/zero | tr '\\0' b >&2; exit 3"));
    EXPECT_EQ(big.value(QStringLiteral("exitCode")).toInt(), 3);
    EXPECT_EQ(big.value(QStringLiteral("stdout")).toString(), QString(300000, QLatin1Char('a')));
    EXPECT_EQ(big.value(QStringLiteral("stderr")).toString(), QString(200000, QLatin1Char('b')));
    EXPECT_GT(big.value(QStringLiteral("pid")).toLongLong(), 0);

    const QVariantMap binary = host.run(processFixture("binary_output.sh"));
    EXPECT_EQ(binary.value(QStringLiteral("exitCode")).toInt(), 0);
    // Bytes that are not valid UTF-8 become replacement characters, and the text around them
    // survives.
    EXPECT_EQ(binary.value(QStringLiteral("stdout")).toString(), QStringLiteral("ok\uFFFD\uFFFDend\n"));
    EXPECT_EQ(binary.value(QStringLiteral("stderr")).toString(), QStringLiteral("err\uFFFD\n"));
    EXPECT_TRUE(host.plugin->trackedIds().isEmpty()); // run is never tracked
}

// A small script in a temporary directory prints one variable from the overlay and one from the
// host, which shows in one line that the two are merged.
TEST(SafeProcessPlugin, LaysTheEnvironmentOverTheHostsAndFindsBareNamesOnItsPath)
{
    PluginHarness host;
    QTemporaryDir bin;
    QFile script(bin.filePath(QStringLiteral("greet")));
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    script.write("#!/bin/sh\necho \"$GREETING $HOME\"\n");
    // Closing writes out what is still buffered, so the script is complete before it is run.
    script.close();
    script.setPermissions(script.permissions() | QFileDevice::ExeOwner);

    const QString home = qEnvironmentVariable("HOME");
    // The PATH given here replaces the host's and names just the temporary directory. The script
    // can live with that, because its interpreter has a full path and echo is built into the
    // shell.
    const QVariantMap overlay{{QStringLiteral("PATH"), bin.path()}, {QStringLiteral("GREETING"), QStringLiteral("hi")}};
    const QVariantMap greeted = host.run(QStringLiteral("greet"), {}, {{QStringLiteral("environment"), overlay}});
    EXPECT_EQ(greeted.value(QStringLiteral("stdout")).toString(), QStringLiteral("hi %1\n").arg(home));

    // One value that is not a text: the whole map is ignored, so "greet" is not on the PATH.
    QVariantMap broken = overlay;
    broken.insert(QStringLiteral("COUNT"), 5);
    const QVariantMap missing = host.run(QStringLiteral("greet"), {}, {{QStringLiteral("environment"), broken}});
    // A bare name that is not found counts as a run that ended with 127 and a message on stderr,
    // whereas a missing full path is refused with spawn_failed.
    EXPECT_EQ(missing.value(QStringLiteral("exitCode")).toInt(), 127);
    EXPECT_FALSE(missing.value(QStringLiteral("stderr")).toString().isEmpty());

    const QVariantMap inside = host.run(QStringLiteral("pwd"), {}, {{QStringLiteral("workingDirectory"), bin.path()}});
    // Both sides are resolved to the canonical path, as the temporary directory may be reached
    // through a symbolic link.
    EXPECT_EQ(inside.value(QStringLiteral("stdout")).toString().trimmed(), QDir(bin.path()).canonicalPath());
    // An empty working directory means the host's current one and is not an error.
    const QVariantMap here = host.run(QStringLiteral("pwd"), {}, {{QStringLiteral("workingDirectory"), QString()}});
    EXPECT_EQ(here.value(QStringLiteral("stdout")).toString().trimmed(), QDir::current().canonicalPath());
}

// The first part looks at order: data must not arrive after the exit, even with a million bytes on
// the way. The second looks at a pipe that stays open after the child has gone.
TEST(SafeProcessPlugin, SendsEveryChunkBeforeTheExitAndDoesNotWaitForDescendants)
{
    PluginHarness host;
    const qint64 id = host.start(QStringLiteral("/bin/sh"), shell("head -c 1000000 /dev/zero; echo done >&2"));
    EXPECT_EQ(host.waitExit(id), 0);
    EXPECT_EQ(host.output(id).size(), 1000000);
    EXPECT_EQ(host.output(id, QStringLiteral("stderr")), QByteArray("done\n"));
    for (int i = 0; i < host.events.size(); ++i) {
        if (host.events[i].value(QStringLiteral("type")) == QStringLiteral("data")) {
            // Every data event must stand before the exit, and none may be empty, so the end of a
            // stream is not passed on as an empty chunk.
            EXPECT_LT(i, host.exitIndex(id));
            EXPECT_FALSE(host.events[i].value(QStringLiteral("bytes")).toByteArray().isEmpty());
        }
    }

    // The child ends while a grandchild holds both pipes: the exit still comes,
    // after what the child wrote.
    const qint64 parent = host.start(processFixture("leave_grandchild.sh"));
    EXPECT_EQ(host.waitExit(parent), 0);
    // The script prints the pid of the process it leaves behind, which is needed to check on it
    // and to end it afterwards.
    const qint64 grandchild = host.output(parent).trimmed().toLongLong();
    ASSERT_GT(grandchild, 0);
    // Still running after the exit was reported, so the exit did not wait for it. It is then
    // killed here, because the plugin no longer tracks anything that would do so.
    EXPECT_FALSE(processGone(grandchild));
    ::kill(pid_t(grandchild), SIGKILL);
    EXPECT_TRUE(host.plugin->trackedIds().isEmpty());
}

TEST(SafeProcessPlugin, InputPassesBytesUnchangedAndFailsOnceClosedOrUnread)
{
    PluginHarness host;
    const qint64 id = host.start(QStringLiteral("cat"));
    // The length is given because the data starts with a zero byte, where a plain C string would
    // end. It is four raw bytes, a space, three letters and a newline: nine.
    const QByteArray binary("\x00\xff\xfe\x80 abc\n", 9);
    const QVariantMap bytes{{QStringLiteral("id"), id}, {QStringLiteral("bytes"), binary}};
    // Text is sent as UTF-8, so the accented letter comes back from cat as the two bytes c3 a9.
    const QVariantMap text{{QStringLiteral("id"), id}, {QStringLiteral("text"), QStringLiteral("h\u00e9llo\n")}};
    EXPECT_EQ(host.call(QStringLiteral("writeStdin"), bytes), QVariant(true));
    EXPECT_EQ(host.call(QStringLiteral("writeStdin"), text), QVariant(true));
    EXPECT_EQ(host.call(QStringLiteral("closeStdin"), QVariantMap{{QStringLiteral("id"), id}}), QVariant(true));
    // Closing has ended the input for good, even if cat is still running at this moment.
    EXPECT_EQ(host.call(QStringLiteral("writeStdin"), text), QVariant(false));
    EXPECT_EQ(host.waitExit(id), 0);
    EXPECT_EQ(host.output(id), binary + QByteArray("h\xc3\xa9llo\n"));

    // A child that closed its input: the write fails instead of ending the program.
    const qint64 deaf = host.start(QStringLiteral("/bin/sh"), shell("exec 0<&-; echo closed; exec sleep 600"));
    // The word is printed after the input is closed, so the write below cannot slip in while the
    // pipe still has a reader.
    ASSERT_TRUE(host.waitOutput(deaf, "closed"));
    EXPECT_EQ(host.call(QStringLiteral("writeStdin"), QVariantMap{{QStringLiteral("id"), deaf}, {QStringLiteral("text"), QStringLiteral("x")}}),
              QVariant(false));
    EXPECT_EQ(host.call(QStringLiteral("kill"), QVariantMap{{QStringLiteral("id"), deaf}, {QStringLiteral("signal"), QStringLiteral("KILL")}}),
              QVariant(true));
    EXPECT_EQ(host.waitExit(deaf), SIGKILL);
}

// The script starts a further process and prints its pid. Killing by id must reach that one too,
// and a second kill must find nothing left to do.
TEST(SafeProcessPlugin, KillStopsTheWholeTreeAndOnlyWhileTheChildLives)
{
    PluginHarness host;
    const qint64 id = host.start(processFixture("spawn_tree.sh"));
    // Waits for the line's end, so that the pid is read whole and not cut off after its first
    // digits.
    ASSERT_TRUE(host.waitOutput(id, "\n"));
    const qint64 grandchild = host.output(id).trimmed().toLongLong();
    ASSERT_GT(grandchild, 0);

    const QVariantMap kill{{QStringLiteral("id"), id}, {QStringLiteral("signal"), QStringLiteral("KILL")}};
    EXPECT_EQ(host.call(QStringLiteral("kill"), kill), QVariant(true));
    EXPECT_EQ(host.waitExit(id), SIGKILL);
    // Outside the child's process group: reached through the tree walk.
    EXPECT_TRUE(waitUntil([&] { return processGone(grandchild); }));
    // The exit has been reported, so the id no longer names a running child and the answer is
    // false.
    EXPECT_EQ(host.call(QStringLiteral("kill"), kill), QVariant(false));

    // "TERM": the child is interrupted at once.
    const qint64 sleeper = host.start(QStringLiteral("sleep"), {QStringLiteral("600")});
    EXPECT_EQ(host.call(QStringLiteral("kill"), QVariantMap{{QStringLiteral("id"), sleeper}}), QVariant(true));
    // No signal name was given, which takes the terminate path. It starts with an interrupt, and
    // that is enough to end sleep.
    EXPECT_EQ(host.waitExit(sleeper), SIGINT);
}

// The script answers the terminate signal with a word and carries on. That shows when the signal
// arrives, and that the plugin leaves such a child running until it is asked for "KILL".
TEST(SafeProcessPlugin, TermIsRepeatedAfterTheFollowUpButNeverEscalated)
{
    PluginHarness host;
    const qint64 id = host.start(processFixture("term_echo.sh"));
    ASSERT_TRUE(host.waitOutput(id, "ready"));
    // Any name but "KILL" (case counts) takes the terminate path.
    const QVariantMap kill{{QStringLiteral("id"), id}, {QStringLiteral("signal"), QStringLiteral("kill")}};
    EXPECT_EQ(host.call(QStringLiteral("kill"), kill), QVariant(true));

    // Moves the plugin's clock to the moment of the follow-up. Without this the terminate signal
    // would not be sent, however long the test waited.
    host.clock.advance(OrvaneSafeProcessPlugin::termFollowUp);
    EXPECT_TRUE(host.waitOutput(id, "term"));
    // A further minute passes for the plugin at once, which gives any later, harder step its
    // chance to run before the check that the child is still there.
    host.clock.advance(60s);
    drainEvents();
    EXPECT_EQ(host.exitIndex(id), -1);
    EXPECT_EQ(host.plugin->trackedIds(), QList<qint64>{id});

    EXPECT_EQ(host.call(QStringLiteral("kill"), QVariantMap{{QStringLiteral("id"), id}, {QStringLiteral("signal"), QStringLiteral("KILL")}}),
              QVariant(true));
    EXPECT_EQ(host.waitExit(id), SIGKILL);
}

// Uses three kinds of children: one that ends when told, one that ignores it, and one with a
// process of its own. The first and the last go at once, the stubborn one when the grace time is
// over.
TEST(SafeProcessPlugin, QuitTerminatesEveryTrackedChildAndItsTree)
{
    PluginHarness host;
    awaitReal(host.plugin->terminateTrackedProcesses()); // nothing tracked: returns at once

    const qint64 sleeper = host.start(QStringLiteral("sleep"), {QStringLiteral("600")});
    const qint64 stubborn = host.start(processFixture("ignore_term.sh"));
    const qint64 tree = host.start(processFixture("spawn_tree.sh"));
    ASSERT_TRUE(host.waitOutput(stubborn, "ready"));
    ASSERT_TRUE(host.waitOutput(tree, "\n"));
    const qint64 grandchild = host.output(tree).trimmed().toLongLong();

    // Started without waiting for it: it cannot finish until the clock is advanced below, so
    // awaiting it here would block the test.
    auto quitting = launch(host.plugin->terminateTrackedProcesses());
    // Quitting begins with the terminate signal, not with the interrupt that a single kill sends
    // first.
    EXPECT_EQ(host.waitExit(sleeper), SIGTERM);
    EXPECT_TRUE(waitUntil([&] { return processGone(grandchild); }));
    // How the script itself ends is left open. The comparison just makes sure that an exit was
    // reported.
    EXPECT_NE(host.waitExit(tree), -1000);
    // The quit is still pending because of the child that ignores the signal. That child has not
    // been killed early either.
    EXPECT_FALSE(quitting->done);
    EXPECT_EQ(host.exitIndex(stubborn), -1);

    // Ends the grace time, after which the remaining child is killed outright and the quit
    // completes.
    host.clock.advance(OrvaneSafeProcessPlugin::quitGrace);
    EXPECT_EQ(host.waitExit(stubborn), SIGKILL);
    EXPECT_TRUE(waitUntil([&] { return quitting->done; }));
    EXPECT_TRUE(host.plugin->trackedIds().isEmpty());
}

// Once the quit has begun, neither kind of launch starts anything: a child
// started while the others stop would outlive the program.
TEST(SafeProcessPlugin, AfterTheQuitBeganNoProcessStarts)
{
    PluginHarness host;
    QTemporaryDir dir;
    // The command would create this file, so its absence at the end shows that nothing ran,
    // whatever the replies said.
    const QString marker = dir.filePath(QStringLiteral("ran"));
    // Shuts off launches without stopping anything, so the refusal is tested apart from the
    // termination.
    host.plugin->refuseNewProcesses();
    for (const char* method : {"start", "run"}) {
        try {
            host.call(QString::fromLatin1(method), QVariantMap{{QStringLiteral("executable"), QStringLiteral("touch")},
                                                               {QStringLiteral("arguments"), QStringList{marker}}});
            ADD_FAILURE() << method << ": no error";
        } catch (const PlatformException& e) {
            EXPECT_EQ(e.code(), QStringLiteral("spawn_failed")) << method;
            EXPECT_EQ(e.message(), OrvaneSafeProcessPlugin::quittingMessage) << method;
        }
    }
    drainEvents();
    EXPECT_TRUE(host.plugin->trackedIds().isEmpty());
    EXPECT_FALSE(QFile::exists(marker));
}

TEST(SafeProcessPlugin, WithoutAListenerChildrenRunAndAreForgotten)
{
    PluginHarness host(false);
    QTemporaryDir dir;
    const QString marker = dir.filePath(QStringLiteral("ran"));
    host.start(QStringLiteral("touch"), {marker});
    // With nobody listening there is no exit event to wait for, so the end shows in the list of
    // tracked ids. An entry that stayed would keep this from ending well.
    EXPECT_TRUE(waitUntil([&] { return host.plugin->trackedIds().isEmpty(); }));
    EXPECT_TRUE(QFile::exists(marker));
}

// Drops the plugin while a child that ignores the terminate signal is still running. The child
// must be killed, and the listener must hear of its exit before the stream ends.
TEST(SafeProcessPlugin, DestructionStopsRunningChildrenAndReportsTheirExit)
{
    PluginHarness host;
    const qint64 id = host.start(processFixture("ignore_term.sh"));
    ASSERT_TRUE(host.waitOutput(id, "ready"));
    // Releases the harness's hold on the plugin before the harness itself goes, so that the events
    // sent on the way out can still be looked at.
    host.plugin.reset();
    drainEvents();
    EXPECT_EQ(host.waitExit(id), SIGKILL);
    EXPECT_TRUE(host.streamEnded);
    // The method channel must be free again, or later calls would reach a handler whose plugin is
    // gone.
    EXPECT_FALSE(MethodChannel(OrvaneSafeProcessPlugin::methodChannelName).hasHandler());
}
