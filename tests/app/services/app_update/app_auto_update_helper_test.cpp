/*
 * Runs the updater's download, digest check, unpacking, folder swap and relaunch against a
 * loopback server and a tiny install in a private folder. The fixture lays out that install,
 * points TMPDIR at a folder it can inspect, and supplies start and exit hooks that only record. A
 * typical test sets a route, calls install() and reads the installed files back. The old tree is
 * kept until relaunchApp() drops it or puts it back, so leftovers() is expected to be empty only
 * after a relaunch or a refused update. The stalled transfers run on a fake clock instead of real
 * time.
 */
#include "services/app_update/app_auto_update_helper.h"

#include "support/coro_test.h"
#include "support/fake_clock.h"
#include "support/loopback_fixture_server.h"
#include "support/qt_printers.h"
#include "support/temp_tree.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QCoreApplication>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;
using Kind = AppUpdateFailure::Kind;

// Random bytes hardly compress, so an archive that holds them stays about as large as they are.
// The size limits and cut-off points in the tests depend on that.
QByteArray noise(qsizetype size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i)
        bytes[i] = char(QRandomGenerator::global()->bounded(256));
    return bytes;
}

// A missing or unreadable file reads as empty, the same as an empty one, so callers compare with
// text that is not empty.
QByteArray readInstalledFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A running install (marker, program, one file of its own) in a private
// temporary folder, and a tarball of the next version of it.
class AppAutoUpdateHelperTest : public ::testing::Test {
protected:
    // A failed ASSERT here skips the test body, so no test runs on half an install.
    void SetUp() override
    {
        ASSERT_TRUE(scratch.isValid());
        ASSERT_TRUE(server.listening());
        previousTmp = qgetenv("TMPDIR");
        // Qt takes its temporary folder from TMPDIR, so the folder has to exist before the
        // variable names it. leftovers() later lists this same folder.
        QDir().mkpath(tmp());
        qputenv("TMPDIR", tmp().toUtf8());
        // The marker is what makes the folder count as an install. Without it the helper finds no
        // install root and refuses to update.
        writeTreeFile(root() + "/.orvane-install-root", "1.4.2");
        writeTreeFile(root() + "/bin/orvane_builder", "#!/bin/sh\necho old\n");
        // The owner's execute bit is needed because the kill test starts copies of this script as
        // real processes.
        QFile::setPermissions(root() + "/bin/orvane_builder", QFile::permissions(root() + "/bin/orvane_builder")
                                                                   | QFileDevice::ExeOwner);
        writeTreeFile(root() + "/share/version.txt", "old");
        // A file beside the install, not in it, shows whether the swap touched anything but its
        // own folders.
        writeTreeFile(scratch.path() + "/apps/neighbour.txt", "keep");
    }
    void TearDown() override { qputenv("TMPDIR", previousTmp); }

    QString tmp() const { return scratch.path() + "/tmp"; }
    QString root() const { return scratch.path() + "/apps/orvane"; }
    QString program() const { return root() + "/bin/orvane_builder"; }

    // The padding is random, so two calls give two different archives with different digests. A
    // test has to keep the one archive it serves and hash that one.
    static QByteArray nextVersion(bool withMarker = true)
    {
        // The archive's top folder carries the version, while the install is plainly named orvane.
        // The tests read the new files directly under orvane, so the top folder must not survive
        // the unpacking.
        QHash<QString, QByteArray> files{{"orvane-1.5.0/bin/orvane_builder", "#!/bin/sh\necho new\n"},
                                         {"orvane-1.5.0/share/version.txt", "new"},
                                         {"orvane-1.5.0/share/padding.bin", noise(80000)}};
        if (withMarker)
            files.insert("orvane-1.5.0/.orvane-install-root", "1.5.0");
        return LoopbackFixtureServer::makeTarGz(files);
    }

    // The start and exit hooks only record, so relaunchApp() can run to its end without leaving
    // the test process. They reach the fixture through this, so a test may flip launchSucceeds
    // after the helper has been built.
    AppAutoUpdateHelper::Options options()
    {
        AppAutoUpdateHelper::Options options;
        options.allowLoopbackHttp = true;
        options.executablePath = program();
        options.startDetached = [this](const QString& started, const QStringList&) {
            launched.append(started);
            return launchSucceeds;
        };
        options.exit = [this](int code) { exits.append(code); };
        return options;
    }

    // Runs downloadAndInstall; the failure, or none on success.
    std::optional<AppUpdateFailure> install(AppAutoUpdateHelper& helper, const QString& url, const QString& sha)
    {
        // Only AppUpdateFailure becomes a return value. Another exception type passes through and
        // fails the test. The reports of several installs in one test pile up in the same list.
        try {
            runTask(helper.downloadAndInstall(url, sha, [this](double fraction, const QString& detail) {
                reports.append({fraction, detail});
            }));
        } catch (const AppUpdateFailure& failure) {
            return failure;
        }
        return std::nullopt;
    }

    // Looks in the two places an update writes to: the temporary folder and the install's parent.
    // The dot in the pattern keeps orvane itself out of the result, while names such as
    // orvane.previous-… are caught, hidden or not. A successful install therefore still has a
    // leftover until the relaunch.
    QStringList leftovers() const
    {
        QStringList found = QDir(tmp()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
        found += QDir(scratch.path() + "/apps").entryList({"orvane.*"}, QDir::AllEntries | QDir::Hidden);
        return found;
    }

    QTemporaryDir scratch;
    QByteArray previousTmp;
    LoopbackFixtureServer server;
    QList<std::pair<double, QString>> reports;
    QStringList launched;
    QList<int> exits;
    // Read at the moment of the start, so it decides the outcome of the next relaunchApp().
    bool launchSucceeds = true;
};

// Follows one update from the first request to the relaunch, checking the files, the request
// headers, the progress reports and the cleaning up in that order.
TEST_F(AppAutoUpdateHelperTest, AVerifiedTarballReplacesTheInstallAndTheRelaunchStartsTheNewProgram)
{
    const QByteArray archive = nextVersion();
    server.setRoute("/releases/orvane-1.5.0.tar.gz", {200, archive});
    AppAutoUpdateHelper helper(options());
    // The digest goes in upper-cased: the case of its letters must not decide whether it matches.
    const auto failure =
        install(helper, server.url("/releases/orvane-1.5.0.tar.gz"), LoopbackFixtureServer::sha256Hex(archive).toUpper());
    ASSERT_FALSE(failure.has_value()) << failure->message().toStdString();

    EXPECT_EQ(readInstalledFile(root() + "/share/version.txt"), "new");
    EXPECT_EQ(readInstalledFile(root() + "/.orvane-install-root"), "1.5.0");
    EXPECT_EQ(readInstalledFile(scratch.path() + "/apps/neighbour.txt"), "keep");
    // The old tree stays beside it until the relaunch.
    const QStringList previous = QDir(scratch.path() + "/apps").entryList({"orvane.previous-*"}, QDir::Dirs | QDir::Hidden);
    // The size has to be asserted before first() is used below, since first() on an empty list is
    // undefined.
    ASSERT_EQ(previous.size(), 1);
    EXPECT_EQ(readInstalledFile(scratch.path() + "/apps/" + previous.first() + "/share/version.txt"), "old");

    // HTTP header names do not depend on case, so the whole block is lower-cased before the
    // search. Asking for the identity encoding keeps the received bytes equal to the archive's,
    // which the byte counts and the digest rely on.
    const QString request = QString::fromUtf8(server.requests().first().headers).toLower();
    EXPECT_TRUE(request.contains("user-agent: orvanebuilder-updater")) << request.toStdString();
    EXPECT_TRUE(request.contains("accept-encoding: identity")) << request.toStdString();

    // Six is the number of distinct fractions checked below (0.0, 0.02, 0.05, 0.85, 0.92 and 1.0).
    // The assertion also makes the fixed indexes valid.
    ASSERT_GE(reports.size(), 6);
    EXPECT_EQ(reports.first(), std::make_pair(0.0, QStringLiteral("Connecting to update server…")));
    EXPECT_EQ(reports[1].first, 0.02);
    EXPECT_EQ(reports[2].first, 0.05);
    // The 80000 bytes of padding make an archive of a little over 0.08 MB, shown as 0.1 with one
    // decimal.
    EXPECT_TRUE(reports.contains(std::make_pair(0.85, QStringLiteral("Download complete (0.1 MB)"))));
    EXPECT_TRUE(reports.contains(std::make_pair(0.92, QStringLiteral("Copying Orvane Rezidez…"))));
    EXPECT_EQ(reports.last(), std::make_pair(1.0, QStringLiteral("Restarting…")));

    helper.relaunchApp();
    // The helper resolves the install root to its canonical path, so the expected path is built
    // the same way. With a temporary folder reached through a link, the plain root() would not
    // compare equal.
    EXPECT_EQ(launched, QStringList{QDir(root()).canonicalPath() + "/bin/orvane_builder"});
    EXPECT_EQ(exits, QList<int>{0});
    // The relaunch has by now removed the previous tree, which the check before it still found.
    EXPECT_TRUE(leftovers().isEmpty()) << leftovers().join(", ").toStdString();
}

// The swap is already done when the start fails, so relaunchApp() itself has to undo it: it
// throws, and the old files are back in place.
TEST_F(AppAutoUpdateHelperTest, ARelaunchThatCannotStartPutsTheOldInstallBack)
{
    const QByteArray archive = nextVersion();
    server.setRoute("/a.tar.gz", {200, archive});
    AppAutoUpdateHelper helper(options());
    ASSERT_FALSE(install(helper, server.url("/a.tar.gz"), LoopbackFixtureServer::sha256Hex(archive)).has_value());
    launchSucceeds = false;
    EXPECT_THROW(helper.relaunchApp(), AppUpdateFailure);
    // Exit must follow only a start that worked. Otherwise the running program would end with
    // nothing to take its place.
    EXPECT_TRUE(exits.isEmpty());
    EXPECT_EQ(readInstalledFile(root() + "/share/version.txt"), "old");
    EXPECT_TRUE(leftovers().isEmpty()) << leftovers().join(", ").toStdString();
}

// Each row is one way for a download to be refused. None of them may alter the install or leave a
// file behind, so the rows can share one install without resetting it.
TEST_F(AppAutoUpdateHelperTest, NothingChangesUnlessTheDownloadIsWholeAndMatchesItsDigest)
{
    const QByteArray archive = nextVersion();
    const QString digest = LoopbackFixtureServer::sha256Hex(archive);
    // These two sizes sit on either side of the limit: 65535 bytes are refused as too small, 65536
    // are let through to the next check.
    const QByteArray small = noise(65535);
    const QByteArray enough = noise(65536);
    const QByteArray unmarked = nextVersion(false);
    struct Row {
        const char* name;
        LoopbackFixtureServer::Route route;
        QString sha;
        std::optional<Kind> kind; // none: the failure is checked by its text only
        QString message;
    };
    // As the rows use it, a route holds the status, the body, whether the length is announced, a
    // redirect target, the byte count after which the server hangs and the one after which it
    // breaks off. The cut row ends at 70000 bytes, which is above the minimum size and below the
    // archive's, so it can only fail as incomplete.
    const Row rows[] = {
        {"checksum", {200, archive}, QString(64, 'b'), Kind::integrity,
         "The downloaded installer does not match the published checksum."},
        {"no checksum", {200, archive}, QString(), std::nullopt, "No installer checksum is configured for this platform."},
        {"too small", {200, small}, LoopbackFixtureServer::sha256Hex(small), Kind::tooSmall,
         "Downloaded file is too small to be an installer (65535 bytes)."},
        // 65536 bytes with no announced length pass the size check (and reach the unpacking).
        {"not a tarball", {200, enough, false}, LoopbackFixtureServer::sha256Hex(enough), std::nullopt,
         "Could not open the update image:"},
        {"cut short", {200, archive, true, {}, -1, 70000}, digest, Kind::incomplete,
         QString("Download incomplete (70000 / %1 bytes).").arg(archive.size())},
        {"missing", {404, "gone"}, digest, Kind::httpStatus,
         "Installer not found on the server (404). Publish a desktop release before forcing an update."},
        {"server error", {502, "bad"}, digest, Kind::httpStatus, "Download failed (502)."},
        {"no marker", {200, unmarked}, LoopbackFixtureServer::sha256Hex(unmarked), std::nullopt,
         "Update image does not contain Orvane Rezidez."},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The row's name becomes its path, for example "no checksum" is served at /no-checksum, so
        // no row can be answered by another row's route.
        const QString path = "/" + QString(row.name).replace(' ', '-');
        server.setRoute(path, row.route);
        AppAutoUpdateHelper helper(options());
        const auto failure = install(helper, server.url(path), row.sha);
        // Fatal on purpose, since the lines below read the failure.
        ASSERT_TRUE(failure.has_value());
        if (row.kind) {
            EXPECT_EQ(failure->kind(), *row.kind);
        }
        // Only the start of the text is compared, because the unpacking failure goes on with
        // details that are not fixed here.
        EXPECT_TRUE(failure->message().startsWith(row.message)) << failure->message().toStdString();
        EXPECT_EQ(readInstalledFile(root() + "/share/version.txt"), "old");
        EXPECT_TRUE(leftovers().isEmpty()) << leftovers().join(", ").toStdString();
    }
}

// Uses the call that also takes the published size, and tries one byte on either side of it as
// well as the size itself.
TEST_F(AppAutoUpdateHelperTest, TheDownloadStopsPastThePublishedSize)
{
    const QByteArray archive = nextVersion();
    const QString digest = LoopbackFixtureServer::sha256Hex(archive);
    const qint64 size = archive.size();
    // A server that sends more than the release published, then hangs: the
    // download ends at the published size, not at the stall.
    const QByteArray endless = archive + noise(400000);
    struct Row {
        const char* name;
        LoopbackFixtureServer::Route route;
        qint64 published;
        std::optional<Kind> kind; // none: installs
        QString message;
    };
    // With a published size of N, an announced N + 1 and a stream running past N are both refused
    // as integrity failures, a stream ending at N is incomplete when N + 1 was published, and
    // exactly N installs. A published size of 0 sets no limit. The endless row hangs 200000 bytes
    // past N, so a helper that read on would meet the stall first.
    const Row rows[] = {
        {"announced past the size", {200, archive}, size - 1, Kind::integrity,
         QString("The update download is larger than the published installer (%1 bytes).").arg(size - 1)},
        {"streamed past the size", {200, endless, false, {}, archive.size() + 200000}, size, Kind::integrity,
         QString("The update download is larger than the published installer (%1 bytes).").arg(size)},
        {"short of the size", {200, archive, false}, size + 1, Kind::incomplete,
         QString("Download incomplete (%1 / %2 bytes).").arg(size).arg(size + 1)},
        {"no published size", {200, archive}, 0, std::nullopt, {}},
        {"the published size", {200, archive, false}, size, std::nullopt, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A row that installs leaves "new" behind. Writing "old" again makes each row's result its
        // own.
        writeTreeFile(root() + "/share/version.txt", "old");
        const QString path = "/" + QString(row.name).replace(' ', '-');
        server.setRoute(path, row.route);
        AppAutoUpdateHelper helper(options());
        std::optional<AppUpdateFailure> failure;
        try {
            // The progress callback is empty here, so the helper has to work without one.
            runTask(helper.downloadAndInstall(server.url(path), digest, row.published, {}));
        } catch (const AppUpdateFailure& error) {
            failure = error;
        }
        if (!row.kind) {
            EXPECT_FALSE(failure.has_value()) << failure->message().toStdString();
            EXPECT_EQ(readInstalledFile(root() + "/share/version.txt"), "new");
            // Ends the update and drops the tree that was set aside, so the next row starts with
            // nothing beside the install.
            helper.relaunchApp();
            continue;
        }
        ASSERT_TRUE(failure.has_value());
        EXPECT_EQ(failure->kind(), *row.kind);
        EXPECT_EQ(failure->message(), row.message);
        EXPECT_EQ(readInstalledFile(root() + "/share/version.txt"), "old");
        EXPECT_TRUE(leftovers().isEmpty()) << leftovers().join(", ").toStdString();
    }
}

// A kill leaves the folders as they are at that moment: at every step of the
// swap a copy of them holds a program that runs, and the next start of it
// sweeps everything the update left beside the install.
TEST_F(AppAutoUpdateHelperTest, AKillAtAnyStepOfTheSwapLeavesARunnableInstallThatTheNextStartTidies)
{
    const QByteArray archive = nextVersion();
    server.setRoute("/a.tar.gz", {200, archive});
    struct Killed {
        QString step;
        QString apps;
    };
    QList<Killed> kills;
    AppAutoUpdateHelper::Options o = options();
    // The helper calls this in the middle of the swap, so the copy shows the folders just as a
    // kill at that step would leave them. Copies are numbered by the entries already stored:
    // killed-0, killed-1, killed-2.
    o.checkpoint = [&](const QString& step) {
        const QString copy = scratch.path() + QString("/killed-%1/apps").arg(kills.size());
        // The error code variants do not throw, so a failed copy is reported by the assertion
        // below instead of an exception thrown into the running update.
        std::error_code error;
        std::filesystem::create_directories(std::filesystem::path(copy.toStdString()).parent_path(), error);
        std::filesystem::copy((scratch.path() + "/apps").toStdString(), copy.toStdString(),
                              std::filesystem::copy_options::recursive | std::filesystem::copy_options::copy_symlinks,
                              error);
        // An ASSERT leaves only this lambda. The step then goes unrecorded, and the comparison of
        // the step names fails as well.
        ASSERT_FALSE(error) << error.message();
        kills.append({step, copy});
    };
    AppAutoUpdateHelper helper(o);
    ASSERT_FALSE(install(helper, server.url("/a.tar.gz"), LoopbackFixtureServer::sha256Hex(archive)).has_value());
    QStringList steps;
    for (const Killed& kill : kills)
        steps << kill.step;
    // Fixes the order of the steps and guarantees that the loop below has three copies to look at.
    ASSERT_EQ(steps, (QStringList{"unpacked", "exchanged", "moved-aside"}));

    for (const Killed& kill : kills) {
        SCOPED_TRACE(kill.step.toStdString());
        const QString killedProgram = kill.apps + "/orvane/bin/orvane_builder";
        ASSERT_TRUE(QFileInfo(kill.apps + "/orvane/.orvane-install-root").isFile());
        QProcess run;
        run.start(killedProgram, {});
        ASSERT_TRUE(run.waitForFinished(10000)) << run.errorString().toStdString();
        // At "unpacked" the new tree is ready but the old one still holds the install's place.
        // From "exchanged" on, the new one does.
        EXPECT_EQ(run.readAllStandardOutput(), kill.step == "unpacked" ? "old\n" : "new\n");
        // The sweep works out the install from the program's path, so it is given the copy's
        // program and acts on the copy's folders.
        AppAutoUpdateHelper::sweepUpdateLeftovers(killedProgram);
        // Hidden entries are listed too, so a dot folder left by the update would show up. QDir
        // sorts by name, which fixes the order of the expected list.
        EXPECT_EQ(QDir(kill.apps).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                  (QStringList{"neighbour.txt", "orvane"}));
    }
    // The sweep takes only the update's own folders.
    writeTreeFile(scratch.path() + "/apps/orvane.previous-notanupdate/x", "keep");
    // The first folder has the install's name but not an update's ending, the second has such an
    // ending under another name. Both have to match before a folder is swept.
    writeTreeFile(scratch.path() + "/apps/other.update-0123456789ab/x", "keep");
    AppAutoUpdateHelper::sweepUpdateLeftovers(program());
    EXPECT_EQ(QDir(scratch.path() + "/apps").entryList({"*.*-*"}, QDir::Dirs | QDir::Hidden),
              (QStringList{"orvane.previous-notanupdate", "other.update-0123456789ab"}));
    // The sweep has just removed this update's set-aside tree, so the relaunch has to succeed
    // without it.
    helper.relaunchApp();
    EXPECT_EQ(readInstalledFile(root() + "/share/version.txt"), "new");
}

TEST_F(AppAutoUpdateHelperTest, WithoutTheExchangingRenameTheSwapStillInstallsAndARelaunchFailurePutsTheOldBack)
{
    const QByteArray archive = nextVersion();
    server.setRoute("/a.tar.gz", {200, archive});
    // One pass swaps the two trees in a single exchange, the other first sets the old tree aside
    // and then moves the new one in. The second step's name tells them apart, and the result must
    // be the same.
    for (const bool exchanging : {true, false}) {
        SCOPED_TRACE(exchanging);
        writeTreeFile(root() + "/share/version.txt", "old");
        QStringList steps;
        AppAutoUpdateHelper::Options o = options();
        o.twoRenameSwap = !exchanging;
        o.checkpoint = [&](const QString& step) { steps << step; };
        AppAutoUpdateHelper helper(o);
        ASSERT_FALSE(install(helper, server.url("/a.tar.gz"), LoopbackFixtureServer::sha256Hex(archive)).has_value());
        const QStringList expected = exchanging ? QStringList{"unpacked", "exchanged", "moved-aside"}
                                                : QStringList{"unpacked", "set-aside", "moved-aside"};
        EXPECT_EQ(steps, expected);
        EXPECT_EQ(readInstalledFile(root() + "/share/version.txt"), "new");
        launchSucceeds = false;
        // A failed start has to restore the old tree whichever way the swap was made.
        EXPECT_THROW(helper.relaunchApp(), AppUpdateFailure);
        launchSucceeds = true;
        EXPECT_EQ(readInstalledFile(root() + "/share/version.txt"), "old");
        EXPECT_TRUE(leftovers().isEmpty()) << leftovers().join(", ").toStdString();
    }
}

// The redirect limit is checked from both sides with one chain of routes, then the refusal of
// plain http with the loopback exception turned off.
TEST_F(AppAutoUpdateHelperTest, LinksMustBeHttpsAndRedirectsStopAfterEight)
{
    const QByteArray archive = nextVersion();
    const QString digest = LoopbackFixtureServer::sha256Hex(archive);
    server.setRoute("/hop0", {200, archive});
    // Each hop points to the one below it, so /hop8 needs eight redirects to reach the archive and
    // /hop9 needs nine.
    for (int hop = 1; hop <= 9; ++hop)
        server.setRoute(QString("/hop%1").arg(hop), {302, {}, true, server.url(QString("/hop%1").arg(hop - 1))});

    {
        AppAutoUpdateHelper helper(options());
        const auto failure = install(helper, server.url("/hop8"), digest);
        EXPECT_FALSE(failure.has_value()) << failure->message().toStdString();
    }
    // The first download installed the new version. The reset lets "old" prove that the second one
    // changed nothing.
    writeTreeFile(root() + "/share/version.txt", "old");
    {
        AppAutoUpdateHelper helper(options());
        const auto failure = install(helper, server.url("/hop9"), digest);
        ASSERT_TRUE(failure.has_value());
        EXPECT_EQ(readInstalledFile(root() + "/share/version.txt"), "old");
    }

    AppAutoUpdateHelper strict([this] {
        auto o = options();
        o.allowLoopbackHttp = false;
        return o;
    }());
    EXPECT_EQ(install(strict, server.url("/hop0"), digest)->message(), "The update link must use https.");
    EXPECT_EQ(install(strict, "http://updates.test/a.tar.gz", digest)->message(), "The update link must use https.");
    EXPECT_EQ(install(strict, "::not a link", digest)->message(), "Invalid download URL.");
    // Only the /hop8 chain got as far as the archive. The /hop9 chain ended at its ninth redirect,
    // and the strict helper refused its link before sending a request.
    EXPECT_EQ(server.requestCount("/hop0"), 1);
}

// Three servers stall at different points: before answering at all, after a slow opening, and in
// the middle of the body.
TEST_F(AppAutoUpdateHelperTest, TheConnectionAndIdleLimitsEndAStalledTransfer)
{
    // The limits run on this clock, which moves only through advance(), so 45 and 90 seconds pass
    // at once. The sockets stay real and still need the event loop.
    FakeClock clock;
    FakeClockScope scope(clock);
    const QByteArray archive = nextVersion();
    const QString digest = LoopbackFixtureServer::sha256Hex(archive);

    // A server that accepts and never answers.
    QTcpServer silent;
    // No port is given, so the system picks a free one and serverPort() tells which.
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
    {
        AppAutoUpdateHelper helper(options());
        std::optional<AppUpdateFailure> failure;
        bool done = false;
        // The coroutine uses its captures through the lambda object, so run has to live until done
        // is set. The failure is caught inside and kept, because no one awaits the task.
        auto run = [&]() -> QCoro::Task<void> {
            try {
                co_await helper.downloadAndInstall(QString("http://127.0.0.1:%1/a.tar.gz").arg(silent.serverPort()),
                                                   digest, {});
            } catch (const AppUpdateFailure& error) {
                failure = error;
            }
            done = true;
        };
        auto running = run();
        // The request goes out at once; its headers then get the limit.
        QByteArray request;
        QTcpSocket* peer = nullptr;
        // The blank line ends the request's headers. Once it has arrived the request is fully
        // sent, and only the answer is awaited.
        ASSERT_TRUE(processEventsWhile([&] {
            if (!peer && silent.hasPendingConnections())
                peer = silent.nextPendingConnection();
            if (peer)
                request += peer->readAll();
            return !request.contains("\r\n\r\n");
        }));
        QCoreApplication::processEvents();
        // 44 seconds must not end the wait and the 45th must, which pins the limit to the second.
        clock.advance(44s);
        EXPECT_FALSE(done);
        clock.advance(1s);
        ASSERT_TRUE(processEventsUntil(done));
        ASSERT_TRUE(failure.has_value());
        EXPECT_EQ(failure->kind(), Kind::timeout);
        EXPECT_EQ(failure->message(), "Timed out connecting to the update server.");
    }
    {
        // Opening takes 30 s; the headers then get 45 s of their own.
        QTcpServer slowHeaders;
        ASSERT_TRUE(slowHeaders.listen(QHostAddress::LocalHost));
        AppAutoUpdateHelper helper(options());
        std::optional<AppUpdateFailure> failure;
        bool done = false;
        bool connecting = false;
        auto run = [&]() -> QCoro::Task<void> {
            try {
                co_await helper.downloadAndInstall(QString("http://127.0.0.1:%1/b.tar.gz").arg(slowHeaders.serverPort()),
                                                   digest, [&](double fraction, const QString&) {
                                                       // The report at 0.02 comes once the helper starts to
                                                       // connect; the one at 0.0 precedes it.
                                                       if (fraction >= 0.02)
                                                           connecting = true;
                                                   });
            } catch (const AppUpdateFailure& error) {
                failure = error;
            }
            done = true;
        };
        auto running = run();
        // No events have been processed yet. A QCoro task runs at once up to its first suspension,
        // so the report has already arrived.
        ASSERT_TRUE(connecting);
        clock.advance(30s);
        QByteArray request;
        QTcpSocket* peer = nullptr;
        ASSERT_TRUE(processEventsWhile([&] {
            if (!peer && slowHeaders.hasPendingConnections())
                peer = slowHeaders.nextPendingConnection();
            if (peer)
                request += peer->readAll();
            return !request.contains("\r\n\r\n");
        }));
        QCoreApplication::processEvents();
        // 74 seconds have now passed in all. One 45 second limit over opening and headers together
        // would have ended the transfer long before.
        clock.advance(44s);
        QCoreApplication::processEvents();
        EXPECT_FALSE(done);
        clock.advance(1s);
        ASSERT_TRUE(processEventsUntil(done));
        ASSERT_TRUE(failure.has_value());
        EXPECT_EQ(failure->kind(), Kind::timeout);
        EXPECT_EQ(failure->message(), "Timed out connecting to the update server.");
    }
    {
        // Announces the full length, sends 70000 bytes and then nothing more, so only the idle
        // limit can end it.
        server.setRoute("/stall", {200, archive, true, {}, 70000});
        AppAutoUpdateHelper helper(options());
        std::optional<AppUpdateFailure> failure;
        bool done = false;
        qsizetype progressed = 0;
        auto run = [&]() -> QCoro::Task<void> {
            try {
                co_await helper.downloadAndInstall(server.url("/stall"), digest,
                                                   [&](double fraction, const QString&) {
                                                       // Reports up to 0.05 come before the body. Counting
                                                       // only those above it shows that data has really
                                                       // arrived.
                                                       if (fraction > 0.05)
                                                           ++progressed;
                                                   });
            } catch (const AppUpdateFailure& error) {
                failure = error;
            }
            done = true;
        };
        auto running = run();
        ASSERT_TRUE(processEventsWhile([&] { return progressed == 0; }));
        // The idle limit is 90 seconds, longer than the 45 for the headers: nothing may happen at
        // 89, and the next second ends it.
        clock.advance(89s);
        EXPECT_FALSE(done);
        clock.advance(1s);
        ASSERT_TRUE(processEventsUntil(done));
        ASSERT_TRUE(failure.has_value());
        EXPECT_EQ(failure->kind(), Kind::timeout);
    }
    EXPECT_EQ(readInstalledFile(root() + "/share/version.txt"), "old");
    EXPECT_TRUE(leftovers().isEmpty()) << leftovers().join(", ").toStdString();
}

TEST(AppAutoUpdateHelperPaths, TheInstallRootNeedsItsMarkerAndFileNamesComeFromTheLink)
{
    QTemporaryDir scratch;
    writeTreeFile(scratch.path() + "/plain/bin/orvane_builder", "x");
    // The folder has the right shape but no marker, so it is not an install.
    EXPECT_EQ(AppAutoUpdateHelper::installRootFor(scratch.path() + "/plain/bin/orvane_builder"), std::nullopt);
    writeTreeFile(scratch.path() + "/app/.orvane-install-root", "1");
    writeTreeFile(scratch.path() + "/app/lib/exec/deep/orvane_builder", "x");
    // The marker is there, but the program lies three folders below the root. Only a program near
    // its root, as in bin, is matched to it.
    EXPECT_EQ(AppAutoUpdateHelper::installRootFor(scratch.path() + "/app/lib/exec/deep/orvane_builder"), std::nullopt);
    writeTreeFile(scratch.path() + "/app/bin/orvane_builder", "x");
    EXPECT_EQ(AppAutoUpdateHelper::installRootFor(scratch.path() + "/app/bin/orvane_builder"),
              QDir(scratch.path() + "/app").canonicalPath());

    // A link that ends in a slash has no file name, so a fixed one is used. In the next case the
    // %20 stays encoded, which keeps spaces out of the name.
    EXPECT_EQ(AppAutoUpdateHelper::fileNameFromUrl(QUrl("https://u.test/r/")), "latest-linux.tar.gz");
    EXPECT_EQ(AppAutoUpdateHelper::fileNameFromUrl(QUrl("https://u.test/r/Orvane%20Rezidez.tar.gz")),
              "Orvane%20Rezidez.tar.gz");
}

TEST_F(AppAutoUpdateHelperTest, AnExecutableOutsideAnInstallIsNeverTouched)
{
    const QByteArray archive = nextVersion();
    server.setRoute("/a.tar.gz", {200, archive});
    // Everything else about the install is unchanged and the download is valid, so the missing
    // marker alone must stop the update.
    QFile::remove(root() + "/.orvane-install-root");
    AppAutoUpdateHelper helper(options());
    const auto failure = install(helper, server.url("/a.tar.gz"), LoopbackFixtureServer::sha256Hex(archive));
    ASSERT_TRUE(failure.has_value());
    EXPECT_EQ(failure->message(), "Could not resolve the installed app location.");
    EXPECT_EQ(readInstalledFile(root() + "/share/version.txt"), "old");
    EXPECT_TRUE(leftovers().isEmpty()) << leftovers().join(", ").toStdString();
}

} // namespace
