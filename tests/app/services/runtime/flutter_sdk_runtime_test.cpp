// The managed Flutter SDK: which flutter is used, the pinned release from a
// loopback release server (its host allow-list, digests and pause), and the
// doctor with its repairs and licence consent.

#include "services/runtime/bundled_flutter_sdk_helper.h"
#include "services/runtime/flutter_doctor_repair_helper.h"
#include "services/runtime/orvane_runtime_paths.h"
#include "services/runtime/runtime_tool_run.h"
#include "infra/settings/app_settings.h"

#include "support/coro_test.h"
#include "support/loopback_fixture_server.h"
#include "support/runtime_install_failure.h"
#include "support/runtime_step_run.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>

#include <gtest/gtest.h>

namespace {

// Tests how a Flutter SDK is picked, installed, repaired and driven through the setup steps, with
// a fake flutter from the fixtures standing in for the tool and a loopback server for the release
// host. The base fixture redirects process-wide state (PATH, settings, the bundled executable, the
// licence asker) before a test and undoes its overrides afterwards. A test lays out SDK folders or
// publishes a release first, and then runs the helper's coroutines to their end. It judges them by
// the files left on disk, the requests the server saw and the call log of the fake. The doctor
// fixture builds on the first one, adding an SDK of the pinned 3.44.4 and numbered doctor answers.
const QString sdkFixtureBin = QStringLiteral(ORVANE_TEST_FIXTURES "/bin");

// QFile does not create missing folders, so the parent is made first. WriteOnly truncates, so a
// second call replaces the content; the marker test relies on that. The file is closed when the
// function returns, so a reader started afterwards sees all of it.
void writeSdkFile(const QString& path, const QByteArray& content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(content);
}

// An SDK folder holding fake flutter and a "version" file; answers bin/flutter.
QString makeSdk(const QString& root, const QString& version)
{
    QDir().mkpath(root + QStringLiteral("/bin"));
    const QString flutter = root + QStringLiteral("/bin/flutter");
    // QFile::copy refuses to overwrite. Removing the old copy lets a test call makeSdk twice on
    // one root, as the marker test does to turn its 3.44.4 SDK into a 3.44.3 one.
    QFile::remove(flutter);
    QFile::copy(sdkFixtureBin + QStringLiteral("/flutter"), flutter);
    // Adds the owner's execute bit to whatever the copied fixture has, because the helper starts
    // this file as a program.
    QFile::setPermissions(flutter, QFile::permissions(flutter) | QFileDevice::ExeOwner);
    writeSdkFile(root + QStringLiteral("/version"), version.toUtf8());
    return flutter;
}

// Packs the content of the folder, not the folder itself: with "-C folder ." a tree holding
// flutter/bin/flutter unpacks to ./flutter/bin/flutter. The process call blocks until tar ends, so
// the archive is complete when read, and its bytes are in memory before the temporary folder goes
// away.
QByteArray tarXzOf(const QString& folder)
{
    QTemporaryDir out;
    const QString archive = out.path() + QStringLiteral("/a.tar.xz");
    QProcess::execute(QStringLiteral("tar"), {QStringLiteral("-cJf"), archive, QStringLiteral("-C"), folder, QStringLiteral(".")});
    QFile file(archive);
    file.open(QIODevice::ReadOnly);
    return file.readAll();
}

// Runs an install to its end, keeping its result or its failure text.
QCoro::Task<void> installInto(std::shared_ptr<RuntimeInstallCancelToken> token, RuntimeProgressCallback onProgress,
                              std::optional<QString>* result, QString* failure)
{
    // The pause test has to act while the install is under way, so it cannot wait for it in one
    // call. This wrapper turns both endings into values the test can poll. The token and the
    // callback are taken by value and live in the coroutine; result and failure point into the
    // caller, which must outlive the task.
    try {
        auto installing = BundledFlutterSdkHelper::downloadOrUpdateManagedRuntime(token, onProgress, QStringLiteral("3.44.4"));
        *result = co_await installing;
    } catch (const std::exception& error) {
        *failure = QString::fromUtf8(error.what());
    }
}

// Each test gets a fresh fixture object, and with it its own temporary folder and server. The
// environment, the settings and the managed SDK root are shared by the whole process, which is why
// SetUp and TearDown handle them by hand.
class FlutterSdkRuntime : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Must be read before the next line replaces it, since TearDown writes this value back.
        m_savedPath = qgetenv("PATH");
        // Only the test's folder and the system folders are searched, so a Flutter in a
        // developer's home folder does not change which SDK is picked.
        qputenv("PATH", (m_bin.path() + QStringLiteral(":/usr/bin:/bin")).toUtf8());
        qunsetenv("FLUTTER_ROOT");
        // Nothing is created at this path. The bundle is still listed as the first candidate, but
        // resolving goes past it to an SDK that exists.
        BundledFlutterSdkHelper::setBundledExecutableForTesting(m_bin.path() + QStringLiteral("/bundle/bin/flutter"));
        // The managed root comes from OrvaneRuntimePaths and not from this fixture's temporary
        // folder, so an SDK installed by an earlier test would otherwise still be found.
        runTask(BundledFlutterSdkHelper::clearManagedRuntime());
        AppSettings::instance().set(QStringLiteral("flutterReleasesBaseUrl"), m_server.url(QString()));
        AppSettings::instance().set(QStringLiteral("offline"), QStringLiteral("false")); // downloads from m_server
        // Just the loopback host is allowed by default; the test on refused hosts widens this list
        // itself.
        AppSettings::instance().set(QStringLiteral("flutterArchiveHosts"), QStringLiteral("127.0.0.1"));
        RuntimeLicenceConsent::forgetAnswersForTesting();
        RuntimeLicenceConsent::setAsker({});
    }
    void TearDown() override
    {
        qputenv("PATH", m_savedPath);
        // Variables that only some tests set are cleared here and not at the end of those tests,
        // because a failed ASSERT leaves the test body early while TearDown still runs.
        qunsetenv("FLUTTER_ROOT");
        qunsetenv("FAKE_FLUTTER_DOCTOR");
        qunsetenv("FAKE_FLUTTER_LOG");
        // Ends the override, so the path into this test's deleted folder is not used by a later
        // one.
        BundledFlutterSdkHelper::setBundledExecutableForTesting(std::nullopt);
        RuntimeLicenceConsent::setAsker({});
        AppSettings::reload();
    }

    // Serves the release list and a tar.xz of an SDK of the pinned version.
    QByteArray serveRelease(const QString& baseUrl = {}, const QString& published = {})
    {
        QTemporaryDir tree;
        makeSdk(tree.path() + QStringLiteral("/flutter"), QStringLiteral("3.44.4"));
        const QByteArray archive = tarXzOf(tree.path());
        const QString name = QStringLiteral("stable/linux/flutter_linux_3.44.4-stable.tar.xz");
        // The beta entry comes first and has the same version, so a choice by version alone would
        // take it. No route is set for its archive, and it carries no digest.
        QJsonArray releases{
            QJsonObject{{"channel", "beta"}, {"version", "3.44.4"}, {"archive", "beta/linux/flutter_linux_3.44.4-beta.tar.xz"}},
            QJsonObject{{"channel", "stable"},
                        {"version", "3.44.4"},
                        {"archive", name},
                        {"sha256", published.isEmpty() ? LoopbackFixtureServer::sha256Hex(archive) : published}},
        };
        // The download address is base_url, a slash and the entry's archive path. With the default
        // base this gives /archives/stable/linux/…, the route set below; a base passed in sends
        // the installer to another host instead.
        const QJsonObject list{{"base_url", baseUrl.isEmpty() ? m_server.url(QStringLiteral("/archives")) : baseUrl},
                               {"releases", releases}};
        m_server.setRoute(QStringLiteral("/flutter_infra_release/releases/releases_linux.json"),
                          {200, QJsonDocument(list).toJson()});
        m_server.setRoute(QStringLiteral("/archives/") + name, {200, archive});
        // Kept so that the pause test can swap the route of the archive and count the requests
        // made to it.
        m_archivePath = QStringLiteral("/archives/") + name;
        return archive;
    }

    // Holds the fake SDK folders of a test and is the first entry on PATH.
    QTemporaryDir m_bin;
    LoopbackFixtureServer m_server;
    QByteArray m_savedPath;
    // Empty until serveRelease has run.
    QString m_archivePath;
};

TEST_F(FlutterSdkRuntime, CandidatesTakeEachPathOnceAndPreferARecentUserInstall)
{
    // FLUTTER_ROOT names the SDK that is also first on PATH: tried once.
    const QString onPath = makeSdk(m_bin.path() + QStringLiteral("/sdk-new"), QStringLiteral("3.44.5"));
    qputenv("PATH", (m_bin.path() + QStringLiteral("/sdk-new/bin:/usr/bin:/bin")).toUtf8());
    qputenv("FLUTTER_ROOT", (m_bin.path() + QStringLiteral("/sdk-new")).toUtf8());
    const std::vector<FlutterSdkCandidate> candidates = runTask(BundledFlutterSdkHelper::candidateExecutables());
    // The path is reachable through both FLUTTER_ROOT and PATH, so a list without duplicate
    // removal would give 2 here.
    EXPECT_EQ(std::count_if(candidates.begin(), candidates.end(), [&](const auto& c) { return c.path == onPath; }), 1);
    // Guards the two index accesses below: an ASSERT ends the test, where an EXPECT would go on
    // and read past the end.
    ASSERT_GE(candidates.size(), 2u);
    EXPECT_EQ(candidates[0].source, FlutterSdkSource::appBundle);
    EXPECT_EQ(candidates[1], (FlutterSdkCandidate{onPath, FlutterSdkSource::userInstall}));

    // 3.44.5 on PATH wins over the managed 3.44.4; 3.44.3 from FLUTTER_ROOT is skipped.
    makeSdk(m_bin.path() + QStringLiteral("/sdk-old"), QStringLiteral("3.44.3"));
    qputenv("FLUTTER_ROOT", (m_bin.path() + QStringLiteral("/sdk-old")).toUtf8());
    // Puts a copy of the pinned version straight into the managed root, as if it had been
    // installed, so that the user's SDK has a rival.
    makeSdk(OrvaneRuntimePaths::flutterSdkRoot(), QStringLiteral("3.44.4"));
    EXPECT_EQ(runTask(BundledFlutterSdkHelper::resolveFlutterExecutable()), onPath);
    EXPECT_EQ(runTask(BundledFlutterSdkHelper::installedVersion()), QStringLiteral("3.44.5"));
    // Without it, the managed copy serves; ensureInstalled downloads nothing.
    qputenv("PATH", "/usr/bin:/bin");
    // FLUTTER_ROOT still names the 3.44.3 SDK here, so this also shows that an older user install
    // does not beat the managed copy.
    const QString managed = OrvaneRuntimePaths::flutterSdkRoot() + QStringLiteral("/bin/flutter");
    EXPECT_EQ(runTask(BundledFlutterSdkHelper::ensureInstalled(nullptr, {})), managed);
    // The server would have recorded a request for the release list, even a failed one.
    EXPECT_TRUE(m_server.requests().isEmpty());

    // An SDK the settings name comes before every found one.
    const QString named = makeSdk(m_bin.path() + QStringLiteral("/named"), QStringLiteral("3.44.6"));
    AppSettings::instance().set(QStringLiteral("flutterSdkPath"), m_bin.path() + QStringLiteral("/named"));
    const std::vector<FlutterSdkCandidate> withSetting = runTask(BundledFlutterSdkHelper::candidateExecutables());
    ASSERT_GE(withSetting.size(), 2u);
    // The named SDK stands directly after the bundle, which keeps index 0. FLUTTER_ROOT still
    // points at sdk-old, so position 1 is won against another user install.
    EXPECT_EQ(withSetting[1], (FlutterSdkCandidate{named, FlutterSdkSource::userInstall}));
    EXPECT_EQ(runTask(BundledFlutterSdkHelper::resolveFlutterExecutable()), named);
}

// Covers the fallback for an SDK folder without a version file: the tool itself is asked, and its
// first line is parsed.
TEST_F(FlutterSdkRuntime, VersionIsReadFromTheToolWhenTheSdkHasNoVersionFile)
{
    EXPECT_EQ(OrvaneRuntimeCliHelper::parseFlutterVersion(QStringLiteral("Flutter 3.44.4 • channel stable • https://x")),
              QStringLiteral("3.44.4"));
    // A version number alone is not enough; without the word Flutter before it the parser answers
    // nothing.
    EXPECT_EQ(OrvaneRuntimeCliHelper::parseFlutterVersion(QStringLiteral("Dart 3.9.0")), std::nullopt);
    const QString folder = m_bin.path() + QStringLiteral("/noversion/bin");
    // The bytes e2 80 a2 are the bullet in UTF-8, as in the line parsed above. The space after
    // them also ends the last hex escape, which would otherwise take in the "c" of channel.
    writeSdkFile(folder + QStringLiteral("/flutter"), "#!/bin/sh\necho 'Flutter 3.44.4 \xe2\x80\xa2 channel stable'\n");
    // A script needs both bits: execute to be started, and read because /bin/sh opens the file
    // itself.
    QFile::setPermissions(folder + QStringLiteral("/flutter"), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    // There is no version file beside bin, so the SDK can count as 3.44.4 only if the script was
    // run and its output parsed.
    qputenv("FLUTTER_ROOT", (m_bin.path() + QStringLiteral("/noversion")).toUtf8());
    EXPECT_EQ(runTask(BundledFlutterSdkHelper::resolveFlutterExecutable()), folder + QStringLiteral("/flutter"));
}

TEST_F(FlutterSdkRuntime, PickPlatformArchiveTakesTheStableEntryOfThePlatform)
{
    // Each of the first two entries is wrong in one way: entry 0 has the right version but is
    // beta, entry 1 is stable but 3.44.3. Entries 2 and 3 differ just in the architecture part of
    // the archive name.
    const QJsonArray releases{
        QJsonObject{{"channel", "beta"}, {"version", "3.44.4"}, {"archive", "beta/linux/flutter_linux_3.44.4-beta.tar.xz"}},
        QJsonObject{{"channel", "stable"}, {"version", "3.44.3"}, {"archive", "stable/linux/flutter_linux_3.44.3-stable.tar.xz"}},
        QJsonObject{{"channel", "stable"}, {"version", "3.44.4"}, {"archive", "stable/linux/flutter_linux_3.44.4-stable.tar.xz"}},
        QJsonObject{{"channel", "stable"}, {"version", "3.44.4"}, {"archive", "stable/linux/flutter_linux_arm64_3.44.4-stable.tar.xz"}},
    };
    EXPECT_EQ(BundledFlutterSdkHelper::pickPlatformArchive(false, releases.toVariantList(), QStringLiteral("3.44.4")),
              QStringLiteral("stable/linux/flutter_linux_3.44.4-stable.tar.xz"));
    EXPECT_EQ(BundledFlutterSdkHelper::pickPlatformArchive(true, releases.toVariantList(), QStringLiteral("3.44.4")),
              QStringLiteral("stable/linux/flutter_linux_arm64_3.44.4-stable.tar.xz"));
    // Answers the message of the exception, or an empty string if none was thrown, so a pick that
    // wrongly succeeds fails the comparison below.
    const auto failure = [](bool arm, const QJsonArray& list) {
        try {
            BundledFlutterSdkHelper::pickPlatformArchive(arm, list.toVariantList(), QStringLiteral("3.44.4"));
        } catch (const RuntimeInstallException& error) {
            return error.message();
        }
        return QString();
    };
    // Both entries are stable but for x64, so nothing is left for arm and the message speaks of
    // the platform.
    EXPECT_EQ(failure(true, QJsonArray{releases[1], releases[2]}), QStringLiteral("No stable Flutter release found for this platform."));
    // Entry 1 is a stable x64 release, so the platform has one, but it is 3.44.3 and the 3.44.4
    // entry is beta. That gives the message about the version.
    EXPECT_EQ(failure(false, QJsonArray{releases[0], releases[1]}), QStringLiteral("Flutter 3.44.4 is not available for this platform."));
}

TEST_F(FlutterSdkRuntime, InstallsThePinnedReleaseAndWritesTheManifest)
{
    serveRelease();
    const QString log = m_bin.path() + QStringLiteral("/flutter.log");
    // The fake appends its arguments to this file. It has to be set before the install, whose
    // child processes inherit the environment.
    qputenv("FAKE_FLUTTER_LOG", log.toUtf8());
    QList<double> fractions;
    const QString flutter = runTask(BundledFlutterSdkHelper::ensureInstalled(
        nullptr, [&](const RuntimeInstallProgress& p) { fractions << p.fraction(); }));
    EXPECT_EQ(flutter, OrvaneRuntimePaths::flutterSdkRoot() + QStringLiteral("/bin/flutter"));
    QFile logFile(log);
    logFile.open(QIODevice::ReadOnly);
    // The whole log is compared, so web support must be enabled before its artifacts are fetched,
    // and no other call may be logged.
    EXPECT_EQ(logFile.readAll(), "config --enable-web\nprecache --web\n");
    ASSERT_FALSE(fractions.isEmpty());
    EXPECT_EQ(fractions.first(), 0.0);
    EXPECT_EQ(fractions.last(), 1.0);
    // contains compares doubles exactly, so these stages must be reported as these very values and
    // not as sums that round differently.
    EXPECT_TRUE(fractions.contains(0.78) && fractions.contains(0.88) && fractions.contains(0.96));
    QFile manifest(OrvaneRuntimePaths::runtimeManifestFile());
    ASSERT_TRUE(manifest.open(QIODevice::ReadOnly));
    const QJsonObject object = QJsonDocument::fromJson(manifest.readAll()).object();
    // QJsonObject returns its keys sorted, so this proves which keys exist but not the order in
    // which they were written; the text check below does that.
    EXPECT_EQ(object.keys(), (QStringList{"channel", "installedAt", "pinnedVersion", "version"}));
    // The first readAll left the position at the end, and a second one would return nothing.
    manifest.seek(0);
    EXPECT_TRUE(manifest.readAll().startsWith("{\"version\":\"3.44.4\",\"pinnedVersion\":\"3.44.4\",\"installedAt\":\""));
    EXPECT_EQ(object.value("version").toString(), QStringLiteral("3.44.4"));
    // The trailing Z marks the time as UTC.
    EXPECT_TRUE(object.value("installedAt").toString().endsWith(QLatin1Char('Z')));
    // The install has to give up its token when it ends, or a later pause request would reach a
    // finished run.
    EXPECT_EQ(BundledFlutterSdkHelper::activeInstallToken(), nullptr);
}

TEST_F(FlutterSdkRuntime, ReleaseListCannotSendTheDownloadElsewhereOrSkipThePinnedDigest)
{
    // A base_url on a host outside the allow-list is not fetched.
    serveRelease(QStringLiteral("https://elsewhere.example/releases"));
    EXPECT_EQ(failureOf(BundledFlutterSdkHelper::replacePinnedRuntime(nullptr, {})),
              QStringLiteral("Refusing to download Flutter from a host that is not allowed: elsewhere.example"));
    // Plain http is refused even for an allowed host.
    AppSettings::instance().set(QStringLiteral("flutterArchiveHosts"), QStringLiteral("127.0.0.1,mirror.example"));
    serveRelease(QStringLiteral("http://mirror.example/releases"));
    EXPECT_TRUE(failureOf(BundledFlutterSdkHelper::replacePinnedRuntime(nullptr, {})).startsWith(QStringLiteral("Refusing")));
    // A pinned digest overrides the one the list publishes.
    serveRelease();
    // The list published above carries the true digest of the archive, so a mismatch can come only
    // from the pinned value.
    AppSettings::instance().set(QStringLiteral("flutterArchiveSha256X64"), QString(64, QLatin1Char('0')));
    AppSettings::instance().set(QStringLiteral("flutterArchiveSha256Arm64"), QString(64, QLatin1Char('0')));
    EXPECT_EQ(failureOf(BundledFlutterSdkHelper::replacePinnedRuntime(nullptr, {})),
              QStringLiteral("The Flutter download does not match its pinned SHA-256 digest."));
    // The digest is checked before anything is put in place: a rejected archive leaves neither an
    // executable nor a manifest that would make the SDK look installed.
    EXPECT_FALSE(QFileInfo::exists(OrvaneRuntimePaths::flutterSdkRoot() + QStringLiteral("/bin/flutter")));
    EXPECT_FALSE(QFileInfo::exists(OrvaneRuntimePaths::runtimeManifestFile()));
}

TEST_F(FlutterSdkRuntime, OfflineNeitherTheReleaseListNorTheArchiveIsFetched)
{
    serveRelease();
    AppSettings::instance().set(QStringLiteral("backendMode"), QStringLiteral("embedded"));
    AppSettings::instance().set(QStringLiteral("offline"), QStringLiteral("true"));
    // The release list is the first thing an install needs, so the refusal names it and the
    // archive is never reached. The empty request list below shows that the check comes before the
    // network and not after a failed try.
    EXPECT_EQ(failureOf(BundledFlutterSdkHelper::replacePinnedRuntime(nullptr, {})),
              QStringLiteral("The Flutter release list is not downloaded: the program is offline (the offline setting)."));
    EXPECT_TRUE(m_server.requests().isEmpty());
    EXPECT_FALSE(QFileInfo::exists(OrvaneRuntimePaths::flutterSdkRoot() + QStringLiteral("/bin/flutter")));
}

TEST_F(FlutterSdkRuntime, PauseDuringTheDownloadRerunsWithTheSameToken)
{
    const QByteArray archive = serveRelease();
    m_server.setRoute(m_archivePath, {200, archive, true, {}, 16});
    auto token = std::make_shared<RuntimeInstallCancelToken>();
    bool paused = false;
    std::optional<QString> result;
    QString failure;
    // Started but not waited for: the test drives the event loop itself, so that it can pause and
    // resume the install in between.
    QCoro::Task<void> running = installInto(
        token,
        [&](const RuntimeInstallProgress& p) {
            // Progress is reported many times, and again by the rerun after the resume. Without
            // the flag the second download would be paused as well and the test would not end.
            // Waiting for received bytes makes sure the archive request is already under way.
            if (!paused && p.receivedBytes() > 0) {
                paused = true;
                EXPECT_EQ(BundledFlutterSdkHelper::activeInstallToken(), token);
                BundledFlutterSdkHelper::requestPauseActiveInstall();
            }
        },
        &result, &failure);
    ASSERT_TRUE(processEventsWhile([&] { return !paused; }));
    // The condition stays true, so this runs to its time limit. It gives an install that ignored
    // the pause the chance to finish and be caught by the next check.
    processEventsWhile([] { return true; }, 200);
    EXPECT_FALSE(result.has_value());
    // The route has to be swapped before the resume, because the rerun asks for the same path
    // again.
    m_server.setRoute(m_archivePath, {200, archive});
    BundledFlutterSdkHelper::requestResumeActiveInstall();
    // Stops on a result or on a failure, so an install that failed shows its text below and does
    // not just run into the time limit.
    ASSERT_TRUE(processEventsWhile([&] { return !result && failure.isEmpty(); }));
    EXPECT_EQ(failure, QString());
    // One request was broken off by the pause and one was made after the resume.
    EXPECT_EQ(m_server.requestCount(m_archivePath), 2);
    EXPECT_TRUE(QFileInfo::exists(OrvaneRuntimePaths::runtimeManifestFile()));

    // Cancelling instead removes the managed root and the manifest.
    m_server.setRoute(m_archivePath, {200, archive, true, {}, 16});
    // A new token is needed, as the first one belongs to the install that has ended.
    auto second = std::make_shared<RuntimeInstallCancelToken>();
    failure = failureOf(BundledFlutterSdkHelper::downloadOrUpdateManagedRuntime(
        second, [&](const RuntimeInstallProgress& p) {
            if (p.receivedBytes() > 0)
                second->cancel();
        },
        QStringLiteral("3.44.4")));
    EXPECT_EQ(failure, QStringLiteral("Runtime download cancelled."));
    // The manifest was there after the first half of this test, so its absence shows that
    // cancelling removes an existing install and not only the partial download.
    EXPECT_FALSE(QFileInfo::exists(OrvaneRuntimePaths::runtimeManifestFile()));
    EXPECT_FALSE(QFileInfo::exists(OrvaneRuntimePaths::flutterSdkRoot() + QStringLiteral("/bin")));
}

TEST_F(FlutterSdkRuntime, TheSetupStepReplacesAnOlderSdkWithThePinnedReleaseAndSaysSo)
{
    // Only an SDK older than the pin is there: the step fetches the pinned release.
    makeSdk(m_bin.path() + QStringLiteral("/sdk-old"), QStringLiteral("3.44.3"));
    qputenv("FLUTTER_ROOT", (m_bin.path() + QStringLiteral("/sdk-old")).toUtf8());
    serveRelease();
    using C = OrvaneRuntimeComponent;
    // Runs the setup step itself and records each state it publishes, so the checks below follow
    // the course of the step and not just its end.
    const RuntimeStepRun run = runProgramSteps({C::flutterSdk}, {});
    const QList<OrvaneRuntimeTaskItem> items = run.itemsOf(C::flutterSdk);
    ASSERT_GE(items.size(), 3);
    EXPECT_EQ(items.first().status, OrvaneRuntimeTaskStatus::pending);
    // Searched for and not indexed, because the number of progress items between the first and the
    // last one is not fixed.
    const auto replacing = std::find_if(items.begin(), items.end(), [](const OrvaneRuntimeTaskItem& item) {
        return item.detail == QStringLiteral("Replacing Flutter SDK with v3.44.4…");
    });
    ASSERT_NE(replacing, items.end());
    EXPECT_DOUBLE_EQ(replacing->progress, 0.02);
    EXPECT_EQ(items.last().status, OrvaneRuntimeTaskStatus::ready);
    EXPECT_EQ(items.last().detail, QStringLiteral("Flutter SDK ready"));
    EXPECT_EQ(items.last().installedVersion, QStringLiteral("3.44.4"));
    // The new SDK goes into the managed root, apart from the user's sdk-old folder that
    // FLUTTER_ROOT still names.
    EXPECT_TRUE(QFileInfo::exists(OrvaneRuntimePaths::flutterSdkRoot() + QStringLiteral("/bin/flutter")));
}

// One doctor output with the verdict and the exact issue list expected for it; the list is empty
// just in the cases that are ready.
struct DoctorCase {
    const char* output;
    bool ready;
    QStringList issues;
};

TEST(FlutterDoctorReport, ParsesChecksAndJudgesWebPreviewReadiness)
{
    // Read in pairs, the rows show the rules. Failed Android and Chrome checks do not block (row
    // 1), while a failed Flutter or web server check does and is named by its title (rows 2 and
    // 3). Row 4 is not ready though no check is named, so it gets the general message; in row 5
    // the closing "no issues found!" outweighs the same failed check. Row 6 has no Flutter check
    // at all, and row 7 has warnings only, which do not block.
    const DoctorCase cases[] = {
        {"[✓] Flutter (Channel stable, 3.44.4)\n[✗] Android toolchain\n[✗] Chrome - develop for the web\n", true, {}},
        {"[x] Flutter (Channel stable)\n[✓] Chrome\n", false, {"Flutter (Channel stable)"}},
        {"[✓] Flutter\n[X] Web server setup\n", false, {"Web server setup"}},
        {"[✓] Flutter\n[✗] Something else\n", false, {"Web preview toolchain is not ready."}},
        {"[!] Flutter\n[✗] Something else\nno issues found!\n", true, {}},
        {"Doctor summary\n[✓] Dart only\n", false, {"Web preview toolchain is not ready."}},
        {"[!] Flutter\n[!] Network resources\n", true, {}},
    };
    for (const DoctorCase& c : cases) {
        // The marks are multi-byte characters, so the text has to be decoded as UTF-8 for them to
        // be recognised.
        const FlutterDoctorReport report = FlutterDoctorRepairHelper::parseVerboseOutput(QString::fromUtf8(c.output));
        EXPECT_EQ(report.isReadyForWebPreview(), c.ready) << c.output;
        EXPECT_EQ(FlutterDoctorRepairHelper::summarizeBlockingIssues(report), c.issues) << c.output;
    }
    // Only marks at the start of a line open a check: the indented one is a detail of Xcode, so
    // two checks remain and not three. The title also loses its trailing space.
    const FlutterDoctorReport report =
        FlutterDoctorRepairHelper::parseVerboseOutput(QStringLiteral("[✓] Flutter\n[!] Xcode \n  [✗] indented\n"));
    ASSERT_EQ(report.checks.size(), 2);
    EXPECT_EQ(report.checks[1].title, QStringLiteral("Xcode"));
    EXPECT_EQ(report.checks[1].status, FlutterDoctorCheckStatus::warning);
}

class FlutterDoctor : public FlutterSdkRuntime {
protected:
    void SetUp() override
    {
        // Has to come first: the base clears FLUTTER_ROOT, so calling it later would take away the
        // SDK named below. The variables set here are unset by the base TearDown.
        FlutterSdkRuntime::SetUp();
        makeSdk(m_bin.path() + QStringLiteral("/sdk"), QStringLiteral("3.44.4"));
        qputenv("FLUTTER_ROOT", (m_bin.path() + QStringLiteral("/sdk")).toUtf8());
        QDir().mkpath(m_doctor.path());
        qputenv("FAKE_FLUTTER_DOCTOR", m_doctor.path().toUtf8());
        qputenv("FAKE_FLUTTER_LOG", log().toUtf8());
    }
    QString log() const { return m_doctor.path() + QStringLiteral("/calls.log"); }
    // With no log file the open fails and the result is empty, so a test may delete the log and
    // then check that nothing was called.
    QByteArray calls() const
    {
        QFile file(log());
        file.open(QIODevice::ReadOnly);
        return file.readAll();
    }
    // Runs count from 1, so doctorSays(2, …) writes 2.txt, the answer to the second doctor call.
    // If only 1.txt exists, later runs get that answer too, which the repair test uses for its
    // three runs.
    void doctorSays(int run, const QByteArray& output) { writeSdkFile(m_doctor.path() + QStringLiteral("/%1.txt").arg(run), output); }
    QTemporaryDir m_doctor;
};

TEST_F(FlutterDoctor, RepairsBetweenAttemptsAndFailsWithTheBlockingIssues)
{
    doctorSays(1, "[✗] Flutter (broken)\n[✗] Web tooling\nwasm\n");
    QList<double> fractions;
    const QString failure = failureOf(
        BundledFlutterSdkHelper::runDoctorAndRepair(nullptr, [&](double fraction) { fractions << fraction; }));
    EXPECT_EQ(failure, QStringLiteral("Flutter doctor still reports issues that block web preview:\nFlutter (broken)\nWeb tooling"));
    // The values form two series 0.28 apart: 0.05, 0.33, 0.61 and 0.32, 0.60. They match the three
    // doctor runs and the two repairs between them. Computed fractions may differ from these
    // literals in the last bits, hence the tolerance below.
    const QList<double> expected{0.05, 0.32, 0.33, 0.60, 0.61};
    ASSERT_EQ(fractions.size(), expected.size());
    for (qsizetype i = 0; i < expected.size(); ++i)
        EXPECT_NEAR(fractions[i], expected[i], 1e-9);
    // Two repair rounds stand between three doctor runs. The log ends with a doctor call because a
    // repair after it would go unchecked.
    EXPECT_EQ(calls(), "doctor -v\nconfig --enable-web\nprecache --web\nprecache --web --wasm\n"
                       "doctor -v\nconfig --enable-web\nprecache --web\nprecache --web --wasm\ndoctor -v\n");
    // A marker written after a failure would stop the next setup from trying the doctor again.
    EXPECT_FALSE(QFileInfo::exists(OrvaneRuntimePaths::flutterDoctorMarkerFile()));
}

TEST_F(FlutterDoctor, SuccessWritesTheMarkerForThePinnedVersionOnly)
{
    doctorSays(1, "[✓] Flutter\nNo issues found!\n");
    EXPECT_TRUE(runTask(BundledFlutterSdkHelper::needsDoctorSetup()));
    runTask(BundledFlutterSdkHelper::runDoctorAndRepair(nullptr, {}));
    QFile marker(OrvaneRuntimePaths::flutterDoctorMarkerFile());
    ASSERT_TRUE(marker.open(QIODevice::ReadOnly));
    const QByteArray text = marker.readAll();
    EXPECT_TRUE(text.startsWith("{\"ok\":true,\"pinnedVersion\":\"3.44.4\",\"completedAt\":\"")) << text.constData();
    // Closed before the tests below rewrite the same file through another handle.
    marker.close();
    EXPECT_FALSE(runTask(BundledFlutterSdkHelper::needsDoctorSetup()));
    // A marker of another pin, or a broken one, counts as missing.
    writeSdkFile(OrvaneRuntimePaths::flutterDoctorMarkerFile(), "{\"ok\":true,\"pinnedVersion\":\"3.40.0\"}");
    EXPECT_TRUE(runTask(BundledFlutterSdkHelper::needsDoctorSetup()));
    writeSdkFile(OrvaneRuntimePaths::flutterDoctorMarkerFile(), "not json");
    EXPECT_TRUE(runTask(BundledFlutterSdkHelper::needsDoctorSetup()));
    // No SDK of the pin: nothing to check, and the doctor does not run.
    makeSdk(m_bin.path() + QStringLiteral("/sdk"), QStringLiteral("3.44.3"));
    // The broken marker is still in place and on its own would ask for a setup, so this answer
    // comes from the missing pinned SDK.
    EXPECT_FALSE(runTask(BundledFlutterSdkHelper::needsDoctorSetup()));
}

TEST_F(FlutterDoctor, AndroidLicencesAreAcceptedOnlyAfterTheUserSawThem)
{
    // The first run reports open licences and the second is clean, so each pass goes through
    // exactly one repair.
    doctorSays(1, "[✓] Flutter\n[✗] Web thing\nSome Android licenses not accepted.\n");
    doctorSays(2, "[✓] Flutter\nNo issues found!\n");
    QStringList shown;
    // The lambda is stored by the consent class and called later, during the repair; shown is
    // captured by reference and lives until the end of the test.
    RuntimeLicenceConsent::setAsker([&](QString text) -> QCoro::Task<bool> {
        shown << text;
        co_return false;
    });
    // Refusing is no error: runTask would pass on an exception, and the second doctor run is
    // clean, so the pass ends well.
    runTask(BundledFlutterSdkHelper::runDoctorAndRepair(nullptr, {}));
    EXPECT_EQ(shown, (QStringList{QStringLiteral("Android SDK licence: terms of the fixture.\nAccept? (y/N):")}));
    EXPECT_TRUE(calls().contains("answer: n\n"));

    // Consent given: "y" is written; the same text is not asked again.
    QFile::remove(OrvaneRuntimePaths::flutterDoctorMarkerFile());
    // Removing the count makes the fake start again at 1.txt, so the licence line turns up a
    // second time.
    QFile::remove(m_doctor.path() + QStringLiteral("/count"));
    // The old log holds "answer: n" from the first pass; a new one shows only what this pass
    // wrote.
    QFile::remove(log());
    // Drops the answer of the first pass, so that the new asker is really called for the same
    // text.
    RuntimeLicenceConsent::forgetAnswersForTesting();
    RuntimeLicenceConsent::setAsker([&](QString text) -> QCoro::Task<bool> {
        shown << text;
        co_return true;
    });
    runTask(BundledFlutterSdkHelper::runDoctorAndRepair(nullptr, {}));
    EXPECT_TRUE(calls().contains("answer: y\n"));
    // The list runs over both passes: one entry from the refusal and one from the consent.
    EXPECT_EQ(shown.size(), 2);
}

TEST_F(FlutterDoctor, TheSetupStepsRunTheDoctorOnlyWithAnSdkAndLeaveAPresentSdkAsItIs)
{
    using C = OrvaneRuntimeComponent;
    doctorSays(1, "[✓] Flutter\nNo issues found!\n");
    // The SDK of the pin is there; its step runs anyway and finds it current.
    RuntimeStepRun run = runProgramSteps({C::flutterSdk, C::flutterDoctor}, {C::flutterSdk});
    EXPECT_TRUE(run.showedRunning(C::flutterSdk, QStringLiteral("Flutter SDK up to date")));
    EXPECT_EQ(run.last(C::flutterSdk).detail, QStringLiteral("Flutter SDK ready"));
    // An install would have logged "config --enable-web", as the install test shows, so its
    // absence proves the present SDK was left alone.
    EXPECT_FALSE(calls().contains("config")) << "nothing is downloaded or configured";
    // No doctor marker yet: the doctor runs and reports as it goes.
    EXPECT_TRUE(run.showedRunning(C::flutterDoctor, QStringLiteral("Running flutter doctor…")));
    EXPECT_EQ(run.last(C::flutterDoctor).status, OrvaneRuntimeTaskStatus::ready);
    EXPECT_EQ(run.last(C::flutterDoctor).detail, QStringLiteral("Flutter doctor complete"));
    EXPECT_EQ(run.last(C::flutterDoctor).installedVersion, QStringLiteral("3.44.4"));
    EXPECT_TRUE(calls().contains("doctor -v"));

    // Without a Flutter SDK when its turn comes the doctor is skipped, not run.
    QFile::remove(log());
    QFile::remove(OrvaneRuntimePaths::flutterDoctorMarkerFile());
    // An ASSERT, since the rest of the test means nothing while the SDK is still there.
    ASSERT_TRUE(QDir(m_bin.path() + QStringLiteral("/sdk")).removeRecursively());
    run = runProgramSteps({C::flutterDoctor}, {C::flutterDoctor});
    const OrvaneRuntimeTaskItem doctor = run.last(C::flutterDoctor);
    EXPECT_EQ(doctor.status, OrvaneRuntimeTaskStatus::ready);
    // A skipped doctor still ends as ready, with the word in place of a version, so the setup as a
    // whole can complete.
    EXPECT_EQ(doctor.installedVersion, QStringLiteral("skipped"));
    EXPECT_EQ(doctor.detail, QStringLiteral("Skipped — Flutter SDK missing"));
    EXPECT_EQ(run.states.last().detail, QStringLiteral("Setup complete."));
    // The log was deleted before this run, so the doctor call of the first half cannot show up
    // here.
    EXPECT_FALSE(calls().contains("doctor")) << calls().constData();
}

} // namespace
