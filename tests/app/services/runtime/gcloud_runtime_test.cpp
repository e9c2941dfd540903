// The Google Cloud SDK: any answering gcloud serves, the managed copy first,
// and a managed install from a loopback server with its version marker.

#include "services/runtime/bundled_gcloud_helper.h"
#include "infra/settings/app_settings.h"

#include "support/coro_test.h"
#include "support/loopback_fixture_server.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

namespace {

// Copies the fixture script to `folder`/gcloud and returns that path. The answer and exit code go
// into sidecar files beside it, each written just when its argument is not empty. A second call
// for the same folder with an empty argument therefore leaves the earlier sidecar in place.
QString placeGcloud(const QString& folder, const QByteArray& versionAnswer = {}, const QByteArray& exitCode = {})
{
    QDir().mkpath(folder);
    const QString path = folder + QStringLiteral("/gcloud");
    // QFile::copy refuses to overwrite, so a copy from an earlier call has to go first.
    QFile::remove(path);
    QFile::copy(QStringLiteral(ORVANE_TEST_FIXTURES "/bin/gcloud"), path);
    QFile::setPermissions(path, QFile::permissions(path) | QFileDevice::ExeOwner);
    auto write = [](const QString& file, const QByteArray& text) {
        QFile out(file);
        out.open(QIODevice::WriteOnly);
        out.write(text);
    };
    if (!versionAnswer.isEmpty())
        write(path + QStringLiteral(".version"), versionAnswer);
    if (!exitCode.isEmpty())
        write(path + QStringLiteral(".exit"), exitCode);
    return path;
}

// A marker that cannot be opened reads as an empty string, which then fails the comparison with
// the expected version.
QString readMarker()
{
    QFile marker(BundledGcloudHelper::managedRoot() + QStringLiteral("/.orvane-version"));
    marker.open(QIODevice::ReadOnly);
    return QString::fromUtf8(marker.readAll());
}

// Gives each test its own PATH folder, home candidate and download server. The environment, the
// settings and the helper's candidate are process-wide, so SetUp replaces them before any lookup.
class GcloudRuntime : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_savedPath = qgetenv("PATH");
        // The test's folder leads, so its gcloud is found ahead of one in the system folders,
        // which stay for ordinary commands.
        qputenv("PATH", (m_bin.path() + QStringLiteral(":/usr/bin:/bin")).toUtf8());
        // The home candidate lies deeper inside m_bin, not directly in the PATH folder, so the two
        // lookups find separate files.
        BundledGcloudHelper::setHomeCandidateForTesting(m_bin.path() + QStringLiteral("/home/google-cloud-sdk/bin/gcloud"));
        // The install test leaves a managed copy behind, and such a copy would be chosen before
        // the PATH and home ones.
        runTask(BundledGcloudHelper::clearManagedRuntime());
        AppSettings::instance().set(QStringLiteral("gcloudDownloadBaseUrl"), m_server.url(QString()));
        AppSettings::instance().set(QStringLiteral("offline"), QStringLiteral("false")); // downloads from m_server
    }
    void TearDown() override
    {
        qputenv("PATH", m_savedPath);
        BundledGcloudHelper::setHomeCandidateForTesting(std::nullopt);
        AppSettings::reload();
    }
    // Serves an SDK archive holding the given gcloud script.
    void serveSdk(const QByteArray& gcloudScript)
    {
        // The second entry bears the right file name outside a bin folder, so a search by name
        // alone could settle on the wrong file.
        const QByteArray archive = LoopbackFixtureServer::makeTarGz({
            {QStringLiteral("google-cloud-sdk/bin/gcloud"), gcloudScript},
            {QStringLiteral("google-cloud-sdk/lib/gcloud"), "not the CLI"},
        });
        // Both architectures get the same archive and digest, so the test need not know which one
        // this machine asks for. Routes are keyed by path, hence the host part is dropped.
        for (bool arm : {false, true})
            m_server.setRoute(QUrl(BundledGcloudHelper::archiveUrl(arm)).path(), {200, archive});
        // The digest is taken from these very bytes; a new archive needs its route and both
        // digests replaced together, as each call does.
        AppSettings::instance().set(QStringLiteral("gcloudArchiveSha256X64"), LoopbackFixtureServer::sha256Hex(archive));
        AppSettings::instance().set(QStringLiteral("gcloudArchiveSha256Arm64"), LoopbackFixtureServer::sha256Hex(archive));
    }

    QTemporaryDir m_bin;
    LoopbackFixtureServer m_server;
    QByteArray m_savedPath;
};

TEST_F(GcloudRuntime, AnyAnsweringCliServesAndAFailingOneIsSkipped)
{
    // Old, and without a "Google Cloud SDK" line: accepted, version empty.
    const QString onPath = placeGcloud(m_bin.path(), "gcloud, some build\n");
    EXPECT_EQ(runTask(BundledGcloudHelper::resolveGcloudExecutable()), onPath);
    // An answering CLI without a readable version gives an empty string, which differs from the
    // nullopt given when no CLI answers.
    EXPECT_EQ(runTask(BundledGcloudHelper::installedVersion()), QString());
    // A failing PATH one gives way to the one in the home folder.
    runTask(BundledGcloudHelper::clearManagedRuntime());
    // The version sidecar of the first call is still there; the added exit code 3 is what makes
    // this copy fail.
    placeGcloud(m_bin.path(), {}, "3");
    const QString inHome = placeGcloud(m_bin.path() + QStringLiteral("/home/google-cloud-sdk/bin"), "Google Cloud SDK 1.0.0\n");
    EXPECT_EQ(runTask(BundledGcloudHelper::resolveGcloudExecutable()), inHome);
    EXPECT_EQ(runTask(BundledGcloudHelper::installedVersion()), QStringLiteral("1.0.0"));
    const ProcessEnvironment environment = runTask(BundledGcloudHelper::augmentEnvironment());
    // The colon is part of the check, so a longer folder name with the same beginning cannot
    // match.
    EXPECT_TRUE(environment.value(QStringLiteral("PATH")).startsWith(QFileInfo(inHome).absolutePath() + QLatin1Char(':')));
    EXPECT_EQ(environment.value(QStringLiteral("CLOUDSDK_CORE_DISABLE_USAGE_REPORTING")), QStringLiteral("true"));
    EXPECT_EQ(environment.value(QStringLiteral("CLOUDSDK_COMPONENT_MANAGER_DISABLE_UPDATE_CHECK")), QStringLiteral("true"));
    // Nothing resolves: neither change.
    QFile::remove(inHome);
    // The PATH copy still exits with 3 and the home copy is gone, so no candidate is left.
    EXPECT_FALSE(runTask(BundledGcloudHelper::augmentEnvironment()).contains(QStringLiteral("CLOUDSDK_CORE_DISABLE_USAGE_REPORTING")));
}

TEST_F(GcloudRuntime, InstallPlacesTheSdkFirstAndMarksItsVersionOrRapid)
{
    // With the PATH copy failing, a successful resolution below has to come from the install.
    placeGcloud(m_bin.path(), {}, "1");
    serveSdk("#!/bin/sh\necho 'Google Cloud SDK 512.0.0'\n");
    QStringList lines;
    runTask(BundledGcloudHelper::ensureInstalled([&](const QString& line) { lines << line; }));
    EXPECT_EQ(runTask(BundledGcloudHelper::resolveGcloudExecutable()), BundledGcloudHelper::gcloudExecutablePath());
    // The version is taken from the placed script's own answer, "Google Cloud SDK 512.0.0".
    EXPECT_EQ(readMarker(), QStringLiteral("512.0.0"));
    // Asserted, not just expected, because the indexed reads below need four lines.
    ASSERT_EQ(lines.size(), 4);
    EXPECT_EQ(lines[0], QStringLiteral("Downloading cloud tools…\n"));
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("Fetching http://127.0.0.1")));
    EXPECT_EQ(lines[2], QStringLiteral("Extracting Google Cloud SDK…\n"));
    EXPECT_EQ(lines[3], QStringLiteral("Cloud tools installed.\n"));
    lines.clear();
    runTask(BundledGcloudHelper::ensureInstalled([&](const QString& line) { lines << line; }));
    // The second call finds the managed copy in place and reports one line, without fetching or
    // extracting.
    EXPECT_EQ(lines, QStringList{QStringLiteral("Cloud tools ready.\n")});

    // A placed CLI that fails its probe: the marker says "rapid".
    runTask(BundledGcloudHelper::clearManagedRuntime());
    serveSdk("#!/bin/sh\nexit 2\n");
    // The failing probe does not fail the install: no exception leaves this call.
    runTask(BundledGcloudHelper::ensureInstalled());
    EXPECT_EQ(readMarker(), QStringLiteral("rapid"));
    // The managed copy exits with 2, the PATH one with 1, and no home copy was placed, so there is
    // no version at all.
    EXPECT_EQ(runTask(BundledGcloudHelper::installedVersion()), std::nullopt);
}

TEST(GcloudSdkRoot, FoundAboveABinFolderOfEitherSeparator)
{
    QTemporaryDir tree;
    // On a POSIX file system a backslash is an ordinary character, so this makes one folder named
    // `sdk\bin` inside x.
    QDir().mkpath(tree.path() + QStringLiteral("/x/sdk\\bin"));
    QFile file(tree.path() + QStringLiteral("/x/sdk\\bin/gcloud"));
    file.open(QIODevice::WriteOnly);
    file.close();
    // The root is the text before the separator: x/sdk\bin/gcloud gives x/sdk, even though no
    // folder of that name exists on disk.
    EXPECT_EQ(BundledGcloudHelper::findExtractedSdkRoot(tree.path()), tree.path() + QStringLiteral("/x/sdk"));
    QTemporaryDir empty;
    EXPECT_EQ(BundledGcloudHelper::findExtractedSdkRoot(empty.path()), std::nullopt);
}

} // namespace
