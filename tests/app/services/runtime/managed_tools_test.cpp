// Finding and installing the managed tools: candidates, probes, and the shared
// download, verify, unpack and place core against a loopback fixture server.

#include "infra/app_constant/app_constant.h"
#include "services/runtime/bundled_git_helper.h"
#include "services/runtime/bundled_node_helper.h"
#include "services/runtime/bundled_ripgrep_helper.h"
#include "services/runtime/orvane_runtime_paths.h"
#include "infra/settings/app_settings.h"

#include "support/coro_test.h"
#include "support/fake_clock.h"
#include "support/loopback_fixture_server.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>

#include <algorithm>

#include <gtest/gtest.h>

namespace {

const QString managedFixtureBin = QStringLiteral(ORVANE_TEST_FIXTURES "/bin");

// Copies a fake tool into `folder` under `name`, answering `version`.
QString placeFake(const QString& folder, const QString& tool, const QString& version, const QString& name = {})
{
    QDir().mkpath(folder);
    const QString path = folder + QLatin1Char('/') + (name.isEmpty() ? tool : name);
    // QFile::copy does not replace an existing file, so placing a tool twice needs this removal.
    QFile::remove(path);
    QFile::copy(managedFixtureBin + QLatin1Char('/') + tool, path);
    QFile::setPermissions(path, QFile::permissions(path) | QFileDevice::ExeOwner);
    // The answer lies beside the copy and follows its final name, for example b/node.version for
    // b/node. Opening it for writing truncates it, so nothing of an earlier answer remains.
    QFile marker(path + QStringLiteral(".version"));
    marker.open(QIODevice::WriteOnly);
    marker.write(version.toUtf8());
    return path;
}

// Every test starts with no system tool found: PATH holds only an empty folder,
// and the fixed candidate folders are the test's own.
class ManagedTools : public ::testing::Test {
protected:
    // Saves the environment before changing it, then points every lookup at the test's folders and
    // clears what the helpers keep between tests. The managed copies are removed as well, since
    // one left by an earlier test would be resolved first.
    void SetUp() override
    {
        m_savedPath = qgetenv("PATH");
        m_savedTmp = qgetenv("TMPDIR");
        qputenv("PATH", (m_bin.path() + QStringLiteral(":/usr/bin:/bin")).toUtf8());
        // Installs unpack below TMPDIR; a folder of the test's own lets leftoverTemp() see
        // whatever they fail to remove.
        qputenv("TMPDIR", m_tmp.path().toUtf8());
        // An empty list stands for no fixed candidates at all; TearDown passes nullopt to end the
        // override.
        BundledNodeHelper::setFixedCandidatesForTesting(QStringList{});
        BundledNodeHelper::clearProbeCacheForTesting();
        BundledRipgrepHelper::setFixedCandidatesForTesting(QStringList{});
        BundledGitHelper::setFixedCandidatesForTesting(QStringList{});
        BundledGitHelper::resetForTesting();
        runTask(BundledNodeHelper::clearManagedRuntime());
        runTask(BundledRipgrepHelper::clearManagedRuntime());
        // The version edges in the tests rest on this value: 22.13.0 is refused and 23.0.0
        // accepted.
        AppSettings::instance().set(QStringLiteral("nodeMinimumVersion"), QStringLiteral("22.13.1"));
        AppSettings::instance().set(QStringLiteral("nodeDownloadBaseUrl"), m_server.url(QString()));
        AppSettings::instance().set(QStringLiteral("offline"), QStringLiteral("false")); // downloads from m_server
        AppSettings::instance().set(QStringLiteral("ripgrepMinimumVersion"), QStringLiteral("14.1.1"));
        // Ripgrep downloads sit below /rg, which keeps their paths apart from the Node.js ones on
        // the same server.
        AppSettings::instance().set(QStringLiteral("ripgrepDownloadBaseUrl"), m_server.url(QStringLiteral("/rg")));
    }
    void TearDown() override
    {
        // Runs before the temporary folders are destroyed with the fixture, so PATH and TMPDIR are
        // not left naming removed folders.
        qputenv("PATH", m_savedPath);
        qputenv("TMPDIR", m_savedTmp);
        BundledNodeHelper::setFixedCandidatesForTesting(std::nullopt);
        BundledRipgrepHelper::setFixedCandidatesForTesting(std::nullopt);
        BundledGitHelper::setFixedCandidatesForTesting(std::nullopt);
        AppSettings::reload();
    }

    // Serves a Node.js archive for this machine at its path; returns that path.
    QString serveNode(const QByteArray& archive, LoopbackFixtureServer::Route route = {})
    {
        // Route and digest are set for this machine's architecture alone. A test that wants a
        // wrong digest has to overwrite the setting after this call, because the call stores the
        // matching one.
        const bool arm64 = runTask(BundledNodeHelper::isArm64());
        const QString path = QUrl(BundledNodeHelper::archiveUrl(arm64)).path();
        // The given route supplies the status and the way of sending; its body is replaced by the
        // archive in each case.
        route.body = archive;
        m_server.setRoute(path, route);
        AppSettings::instance().set(arm64 ? QStringLiteral("nodeArchiveSha256Arm64") : QStringLiteral("nodeArchiveSha256X64"),
                                    LoopbackFixtureServer::sha256Hex(archive));
        // Tests pass this path to requestCount() to learn when a transfer has begun.
        return path;
    }

    QStringList leftoverTemp() const
    {
        return QDir(m_tmp.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    }

    // A small release with one top folder. The scripts under bin answer their versions, README.md
    // shows that the remaining files are placed too, and lib/node is a decoy with the binary's
    // name.
    static QByteArray nodeArchive()
    {
        return LoopbackFixtureServer::makeTarGz({
            {QStringLiteral("node-v22.13.1/bin/node"), "#!/bin/sh\necho v22.13.1\n"},
            {QStringLiteral("node-v22.13.1/bin/npm"), "#!/bin/sh\necho 10.9.2\n"},
            {QStringLiteral("node-v22.13.1/README.md"), "readme"},
            {QStringLiteral("node-v22.13.1/lib/node"), "not the binary"},
        });
    }

    QTemporaryDir m_bin;
    QTemporaryDir m_tmpRoot;
    // Members are initialised in declaration order, so m_tmpRoot has to stay above this line. The
    // X letters are replaced by random ones when the folder is made.
    QTemporaryDir m_tmp{m_tmpRoot.path() + QStringLiteral("/tmpXXXXXX")};
    LoopbackFixtureServer m_server;
    QByteArray m_savedPath;
    QByteArray m_savedTmp;
};

TEST_F(ManagedTools, NodeCandidatesAcceptTheFirstRecentEnoughVersion)
{
    // One patch step below the minimum of 22.13.1, so this one runs and answers but is still
    // refused.
    const QString old = placeFake(m_bin.path() + QStringLiteral("/a"), QStringLiteral("node"), QStringLiteral("v22.13.0"));
    const QString good = placeFake(m_bin.path() + QStringLiteral("/b"), QStringLiteral("node"), QStringLiteral("v23.0.0"));
    // The order is the point: a missing file and a too old one come first, and both must be passed
    // over without ending the search.
    BundledNodeHelper::setFixedCandidatesForTesting(QStringList{QStringLiteral("/no/such/node"), old, good});
    EXPECT_EQ(runTask(BundledNodeHelper::resolveNodeExecutable()), good);
    // The tool answers "v23.0.0"; the leading v is dropped.
    EXPECT_EQ(runTask(BundledNodeHelper::installedVersion()), QStringLiteral("23.0.0"));
    // npm beside a resolved node only: none here.
    EXPECT_FALSE(runTask(BundledNodeHelper::isNpmAvailable()));
    // The node's folder leads PATH in its environment.
    const ProcessEnvironment env = runTask(BundledNodeHelper::augmentEnvironment());
    EXPECT_TRUE(env.value(QStringLiteral("PATH")).startsWith(QFileInfo(good).absolutePath() + QLatin1Char(':')));
}

TEST_F(ManagedTools, NodeInstallsFromAVerifiedArchiveAndLeavesNoTemporaryFolder)
{
    serveNode(nodeArchive());
    QStringList logs;
    QList<RuntimeInstallProgress> progress;
    // The null token means this run can be neither paused nor cancelled.
    runTask(BundledNodeHelper::ensureInstalled([&](const QString& line) { logs << line; }, nullptr,
                                               [&](const RuntimeInstallProgress& p) { progress << p; }));
    const QString managed = BundledNodeHelper::nodeExecutablePath(BundledNodeHelper::managedRoot());
    EXPECT_TRUE(QFileInfo(managed).isExecutable());
    // README.md directly in the root shows that the archive's top folder, node-v22.13.1, was
    // dropped and that more than the binary was placed.
    EXPECT_TRUE(QFileInfo::exists(BundledNodeHelper::managedRoot() + QStringLiteral("/README.md")));
    QFile marker(BundledNodeHelper::managedRoot() + QStringLiteral("/.orvane-version"));
    ASSERT_TRUE(marker.open(QIODevice::ReadOnly));
    // The marker holds the version the application is built for, not the text the placed script
    // prints.
    EXPECT_EQ(marker.readAll(), AppConstant::nodeVersion.toUtf8());
    EXPECT_EQ(logs.first(), QStringLiteral("Downloading Node.js…\n"));
    EXPECT_EQ(logs.last(), QStringLiteral("Node.js installed.\n"));
    ASSERT_GE(progress.size(), 3);
    EXPECT_EQ(progress.first().phase(), RuntimeInstallPhase::downloading);
    EXPECT_EQ(progress.last().phase(), RuntimeInstallPhase::configuring);
    for (const RuntimeInstallProgress& p : progress) {
        if (p.phase() == RuntimeInstallPhase::downloading) {
            // The download may fill the bar up to 0.78; what remains is left to the later phases.
            EXPECT_LE(p.fraction(), 0.78);
        }
    }
    EXPECT_TRUE(leftoverTemp().isEmpty()) << leftoverTemp().join(u',').toStdString();
    // The managed copy now resolves through its marker, without being run.
    EXPECT_EQ(runTask(BundledNodeHelper::resolveNodeExecutable()), managed);
    EXPECT_EQ(runTask(BundledNodeHelper::installedNpmVersion()), QStringLiteral("10.9.2"));
}

TEST_F(ManagedTools, NodeInstallFailuresLeaveTheManagedFolderAlone)
{
    // A previous managed copy that is too old to be accepted.
    const QString root = BundledNodeHelper::managedRoot();
    // Version 21.0.0 lies below the minimum, so ensureInstalled() goes on to download instead of
    // accepting this copy.
    placeFake(root + QStringLiteral("/bin"), QStringLiteral("node"), QStringLiteral("v21.0.0"));
    // placeFake writes node.version and none of the archives holds it, so the file would be gone
    // if an install had replaced the folder.
    auto managedIntact = [&] { return QFileInfo::exists(root + QStringLiteral("/bin/node.version")); };

    // `arrange` runs inside the loop, just before its own install, so the cases do not disturb one
    // another while the table is built. An empty `error` means that the start of the message is
    // checked instead of the whole text.
    struct Case {
        const char* name;
        std::function<void()> arrange;
        QString error;
    };
    const QByteArray archive = nodeArchive();
    // Has a file named node, but under lib, so the search for the binary must come up empty.
    const QByteArray noBinary = LoopbackFixtureServer::makeTarGz({{QStringLiteral("node/lib/node"), "x"}});
    // Each case breaks another step of the install. "digest" and "no digest" serve a good archive
    // first and then overwrite the setting for both architectures, so either machine sees it. "not
    // an archive" gets a matching digest from serveNode, passes verification and fails in tar,
    // whose exit code 2 ends up in the message. "not https" is refused for its plain http address
    // outside the loopback.
    const Case cases[] = {
        {"404", [&] { serveNode(archive, {404}); }, QStringLiteral("Bad state: Failed to download Node.js (404).")},
        {"digest", [&] { serveNode(archive); AppSettings::instance().set(QStringLiteral("nodeArchiveSha256X64"), QString(64, u'0'));
                         AppSettings::instance().set(QStringLiteral("nodeArchiveSha256Arm64"), QString(64, u'0')); },
         QStringLiteral("Bad state: The Node.js download does not match its pinned SHA-256 digest.")},
        {"no binary", [&] { serveNode(noBinary); }, QStringLiteral("Bad state: Node.js archive did not contain a node binary.")},
        {"not an archive", [&] { serveNode("plain text"); }, QStringLiteral("Bad state: Could not extract Node.js (exit 2).")},
        {"no digest", [&] { serveNode(archive); AppSettings::instance().set(QStringLiteral("nodeArchiveSha256X64"), QString());
                            AppSettings::instance().set(QStringLiteral("nodeArchiveSha256Arm64"), QString()); },
         QStringLiteral("Bad state: No pinned SHA-256 digest is configured for the Node.js download.")},
        {"not https", [&] { AppSettings::instance().set(QStringLiteral("nodeDownloadBaseUrl"), QStringLiteral("http://example.invalid")); },
         QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.arrange();
        try {
            runTask(BundledNodeHelper::ensureInstalled());
            // Reached when no exception came, which would otherwise let the case pass unnoticed.
            ADD_FAILURE() << "installed";
        } catch (const RuntimeInstallException& error) {
            if (!c.error.isEmpty()) {
                // what() carries the "Bad state: " prefix; message(), used in the other branch, is
                // the bare text.
                EXPECT_EQ(QString::fromStdString(error.what()), c.error);
            } else {
                EXPECT_TRUE(error.message().startsWith(QStringLiteral("Refusing to download Node.js")));
            }
        }
        EXPECT_TRUE(managedIntact());
        EXPECT_TRUE(leftoverTemp().isEmpty());
        // The last case changes the base address. Putting it back after each round keeps the cases
        // free of their order.
        AppSettings::instance().set(QStringLiteral("nodeDownloadBaseUrl"), m_server.url(QString()));
    }
}

TEST_F(ManagedTools, UnknownLengthKeepsProgressBelowTheDownloadShare)
{
    // Bigger than 78 % of the fallback total, sent without a length.
    QByteArray big(40 * 1024 * 1024, 'x');
    const QByteArray archive = nodeArchive();
    QList<double> fractions;
    serveNode(big, {200, {}, false});
    EXPECT_THROW(runTask(BundledNodeHelper::ensureInstalled({}, nullptr,
                                                            [&](const RuntimeInstallProgress& p) {
                                                                if (p.phase() == RuntimeInstallPhase::downloading)
                                                                    fractions << p.fraction();
                                                            })),
                 RuntimeInstallException);
    ASSERT_FALSE(fractions.isEmpty());
    // Without a known length the share is estimated, and the estimate stops exactly at the cap.
    EXPECT_DOUBLE_EQ(fractions.last(), 0.78);
    // Progress may not run backwards. Equal neighbours are allowed, as they occur once the cap is
    // reached.
    EXPECT_TRUE(std::is_sorted(fractions.begin(), fractions.end()));
    Q_UNUSED(archive);
}

TEST_F(ManagedTools, PauseAndCancelStopTheRunningStep)
{
    // The stall limit is measured on this clock, so it passes when the test advances it and not by
    // waiting. The scope has to be in place before the installs start.
    FakeClock clock;
    FakeClockScope scope(clock);
    const QByteArray archive = nodeArchive();
    const QString path = serveNode(archive, {200, {}, true, {}, 10});

    // Pause during the transfer: the paused exception, not a connection error.
    auto token = std::make_shared<RuntimeInstallCancelToken>();
    // Progress is reported many times; the flag makes the pause happen once. Waiting for received
    // bytes places it inside the transfer, not ahead of the request.
    bool firstChunk = false;
    auto pausing = BundledNodeHelper::ensureInstalled({}, token, [&](const RuntimeInstallProgress& p) {
        if (p.receivedBytes() > 0 && !firstChunk) {
            firstChunk = true;
            token->pause();
        }
    });
    EXPECT_THROW(runTask(std::move(pausing)), RuntimeInstallPausedException);
    // A pause cleans up like a failure: the partial download is not kept for a later attempt.
    EXPECT_TRUE(leftoverTemp().isEmpty());

    // A stalled transfer fails after a minute without bytes.
    auto stalling = BundledNodeHelper::ensureInstalled();
    bool done = false;
    std::optional<QString> failure;
    // The coroutine frame refers to this lambda and its captured locals without copying them, so
    // all of them have to outlive the run. The failure is stored because the code below drives the
    // event loop itself.
    auto watcher = [&]() -> QCoro::Task<void> {
        try {
            co_await stalling;
        } catch (const RuntimeInstallException& e) {
            failure = e.message();
        }
        done = true;
    };
    auto watching = watcher();
    // The paused attempt made the first request. Waiting for the second ensures that the clock is
    // moved once this transfer has really begun.
    while (m_server.requestCount(path) < 2)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    // Handles events for up to 50 rounds to show that the transfer does not end by itself while
    // the clock stands still.
    for (int i = 0; i < 50 && !done; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_FALSE(done);
    // One second past the limit of a minute.
    clock.advance(std::chrono::seconds(61));
    processEventsUntil(done);
    EXPECT_EQ(failure, QStringLiteral("Download stalled"));

    // Each attempt started from the first byte.
    for (const auto& request : m_server.requests())
        EXPECT_FALSE(request.headers.toLower().contains("range:"));

    // Cancel while tar runs: a fake tar that never ends is killed.
    serveNode(archive);
    // m_bin leads PATH, so this script is started in place of the system's tar.
    QFile tar(m_bin.path() + QStringLiteral("/tar"));
    tar.open(QIODevice::WriteOnly);
    // exec turns the shell into sleep itself, so ending the started process leaves no child
    // behind.
    tar.write("#!/bin/sh\nexec sleep 30\n");
    tar.close();
    tar.setPermissions(tar.permissions() | QFileDevice::ExeOwner);
    auto cancelToken = std::make_shared<RuntimeInstallCancelToken>();
    auto cancelling = BundledNodeHelper::ensureInstalled({}, cancelToken, [&](const RuntimeInstallProgress& p) {
        // The phase is reported from within the install, so the cancel is put off through the
        // event queue and a further 100 ms to let tar start. QTimer runs on real time, untouched
        // by the fake clock. The token is captured by value because these callbacks run after this
        // one has returned.
        if (p.phase() == RuntimeInstallPhase::extracting)
            QMetaObject::invokeMethod(QCoreApplication::instance(), [cancelToken] {
                QTimer::singleShot(100, [cancelToken] { cancelToken->cancel(); });
            }, Qt::QueuedConnection);
    });
    EXPECT_THROW(runTask(std::move(cancelling)), RuntimeInstallCancelledException);
    EXPECT_TRUE(leftoverTemp().isEmpty());
    // SetUp removed the managed copy and none of the three attempts got as far as placing one.
    EXPECT_FALSE(QFileInfo::exists(BundledNodeHelper::managedRoot()));
}

TEST_F(ManagedTools, RipgrepRemembersAndRechecksItsExecutable)
{
    // Exactly the minimum version, which is enough; the other copy, 14.1.0, is one patch step
    // short.
    const QString first = placeFake(m_bin.path() + QStringLiteral("/one"), QStringLiteral("rg"), QStringLiteral("14.1.1"));
    const QString old = placeFake(m_bin.path() + QStringLiteral("/two"), QStringLiteral("rg"), QStringLiteral("14.1.0"));
    // The too old copy comes first, so accepting the second shows that each candidate is checked
    // for its version.
    BundledRipgrepHelper::setFixedCandidatesForTesting(QStringList{old, first});
    EXPECT_EQ(runTask(BundledRipgrepHelper::resolveRipgrepExecutable()), first);
    EXPECT_EQ(BundledRipgrepHelper::rememberedExecutable(), first);

    // The remembered file goes: the next resolution walks the list again.
    QFile::remove(first);
    // Only the too old copy remains on the list, so the walk ends with nothing and the remembered
    // path is dropped as well.
    EXPECT_FALSE(runTask(BundledRipgrepHelper::resolveRipgrepExecutable()).has_value());
    EXPECT_FALSE(BundledRipgrepHelper::rememberedExecutable().has_value());

    // A managed install wins over everything else once it exists.
    const bool arm64 = runTask(BundledNodeHelper::isArm64());
    // The binary sits directly in the top folder here, not under bin, and doc/rg.1 is a near match
    // for its name.
    const QByteArray archive = LoopbackFixtureServer::makeTarGz(
        {{QStringLiteral("ripgrep-14.1.1/doc/rg.1"), "man"}, {QStringLiteral("ripgrep-14.1.1/rg"), "#!/bin/sh\necho ripgrep 14.1.1\n"}});
    m_server.setRoute(QUrl(BundledRipgrepHelper::archiveUrl(arm64)).path(), {200, archive});
    AppSettings::instance().set(arm64 ? QStringLiteral("ripgrepArchiveSha256Arm64") : QStringLiteral("ripgrepArchiveSha256X64"),
                                LoopbackFixtureServer::sha256Hex(archive));
    runTask(BundledRipgrepHelper::ensureInstalled());
    // The install itself updates the remembered path; no resolution is called in between.
    EXPECT_EQ(BundledRipgrepHelper::rememberedExecutable(), BundledRipgrepHelper::ripgrepExecutablePath());
    EXPECT_TRUE(leftoverTemp().isEmpty());
}

TEST_F(ManagedTools, GitResolverNeedsTheMinimumAndProbesEachFileOnce)
{
    // Only the test's own folder on PATH, so no git of the machine answers.
    qputenv("PATH", m_bin.path().toUtf8());
    // Version 2.24.0 is too old for the resolver, while 2.39.3 further down is enough.
    const QString old = placeFake(m_bin.path() + QStringLiteral("/old"), QStringLiteral("git"), QStringLiteral("2.24.0"));
    BundledGitHelper::setFixedCandidatesForTesting(QStringList{old});
    EXPECT_TRUE(runTask(BundledGitHelper::needsSetup()));
    // Unlike the other tools, git is not downloaded here: the call throws advice for the user. The
    // catch block is there to compare that text.
    try {
        runTask(BundledGitHelper::ensureInstalled());
        ADD_FAILURE() << "a git of 2.24 was accepted";
    } catch (const RuntimeInstallException& error) {
        EXPECT_EQ(error.message(), QStringLiteral("Git is required to save versions. Install Git (Xcode Command Line "
                                                  "Tools on Mac) and reopen the project."));
    }

    const QString good = placeFake(m_bin.path() + QStringLiteral("/new"), QStringLiteral("git"), QStringLiteral("2.39.3"));
    BundledGitHelper::setFixedCandidatesForTesting(QStringList{old, good});
    // Forgets the failed lookup above, so the new candidate list is walked from its start.
    BundledGitHelper::resetForTesting();
    EXPECT_EQ(runTask(BundledGitHelper::resolveGitExecutable()), good);
    // Taken after the first resolution, so the runs of both files are already counted and a repeat
    // has to add none.
    const int probes = BundledGitHelper::versionProbeCount();
    EXPECT_EQ(runTask(BundledGitHelper::resolveGitExecutable()), good);
    EXPECT_EQ(BundledGitHelper::versionProbeCount(), probes) << "an unchanged file is not run again";

    // A changed file (another size) is probed afresh.
    QFile file(good);
    // Appending a shell comment changes the size but not the behaviour, so the same version is
    // still answered.
    file.open(QIODevice::Append);
    file.write("\n# changed\n");
    file.close();
    EXPECT_EQ(runTask(BundledGitHelper::installedVersion()), QStringLiteral("2.39.3"));
    // One more run, not two: the unchanged old file ahead of it in the list is answered from the
    // earlier probe.
    EXPECT_EQ(BundledGitHelper::versionProbeCount(), probes + 1);
}

} // namespace
