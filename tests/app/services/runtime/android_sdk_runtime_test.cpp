// The managed Android SDK: nothing without Java, the command-line tools from a
// loopback server (checked by a pinned digest, else by the one the server's
// package manifest lists), a stand-in SdkManagerCli run through the real java
// (licence prompts answered only with consent), and the SDK lookup of a virtual
// device.

#include "services/runtime/android_repository_manifest.h"
#include "services/runtime/bundled_android_sdk_helper.h"
#include "services/runtime/runtime_tool_run.h"
#include "infra/settings/app_settings.h"

#include "support/android_tools_archive.h"
#include "support/coro_test.h"
#include "support/loopback_fixture_server.h"
#include "support/runtime_install_failure.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

namespace {

// Creates the parent folders first, so a test can name a deep path directly. The file is closed
// when the function returns, which makes the content visible to whatever reads it next.
void writeFile(const QString& path, const QByteArray& content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(content);
}

// A file that cannot be opened reads as empty bytes, so a missing log compares as empty text.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return file.readAll();
}

// These tests share state that outlives the fixture: the managed SDK folder, the settings, the
// licence answers, the Java override and environment variables. SetUp and TearDown reset it, so
// the tests do not depend on their order.
class AndroidSdkRuntime : public ::testing::Test {
protected:
    // Comes back empty when there is no JDK, and the tests that need it then skip themselves.
    static QByteArray toolsArchive() { return android_tools_archive::archive(); }

    void SetUp() override
    {
        // An SDK left by an earlier test would make the next install start from the wrong state.
        runTask(BundledAndroidSdkHelper::clearManagedRuntime());
        AppSettings::instance().set(QStringLiteral("androidRepositoryBaseUrl"), m_server.url(QString()));
        AppSettings::instance().set(QStringLiteral("offline"), QStringLiteral("false")); // downloads from m_server
        // A remembered answer would stand in for the question, so a test could pass without its
        // asker being called.
        RuntimeLicenceConsent::forgetAnswersForTesting();
        // With no asker nobody can consent. The refused-licence test relies on this and sets none
        // itself.
        RuntimeLicenceConsent::setAsker({});
    }
    void TearDown() override
    {
        BundledAndroidSdkHelper::setJavaForTesting(std::nullopt);
        RuntimeLicenceConsent::setAsker({});
        // VirtualDeviceFindsTheSdkHoldingItsImage sets these for the whole process, where they
        // would steer later SDK lookups.
        for (const char* name : {"ANDROID_AVD_HOME", "ANDROID_HOME", "ANDROID_SDK_ROOT"})
            qunsetenv(name);
        AppSettings::reload();
    }
    void serveTools(const QByteArray& archive)
    {
        // The server answers by path, so the host part of the download URL is cut off here.
        m_server.setRoute(QUrl(BundledAndroidSdkHelper::cmdlineToolsArchiveUrl()).path(), {200, archive});
        // The pin is computed from the same bytes that are served, so the check passes and no
        // manifest route is needed.
        AppSettings::instance().set(QStringLiteral("androidCmdlineToolsSha256"), LoopbackFixtureServer::sha256Hex(archive));
    }
    // The archive and the manifest listing it, with no digest pinned.
    void serveRepository(const QByteArray& archive, const QByteArray& manifest)
    {
        m_server.setRoute(QUrl(BundledAndroidSdkHelper::cmdlineToolsArchiveUrl()).path(), {200, archive});
        m_server.setRoute(manifestPath(), {200, manifest});
        AppSettings::instance().set(QStringLiteral("androidCmdlineToolsSha256"), QString());
    }
    // Used both to set the route and to count requests, so the two cannot drift apart.
    static QString manifestPath() { return QUrl(BundledAndroidSdkHelper::repositoryManifestUrl()).path(); }
    // The log lies inside the SDK root, so it belongs to the current install and goes when that
    // root is removed.
    QString calls() const { return QString::fromUtf8(readFile(BundledAndroidSdkHelper::sdkRoot() + QStringLiteral("/calls.log"))); }

    LoopbackFixtureServer m_server;
};

TEST_F(AndroidSdkRuntime, WithoutJavaNothingIsTouched)
{
    BundledAndroidSdkHelper::setJavaForTesting(QStringLiteral("/nonexistent/java"));
    // These bytes are no archive. They are there so that a download, if one happened, would show
    // in the server's request list.
    serveTools("not fetched");
    EXPECT_EQ(failureOf(BundledAndroidSdkHelper::ensureInstalled(nullptr, {})),
              QStringLiteral("A Java runtime (JDK) is required to install the Android SDK. Install a JDK and retry."));
    EXPECT_FALSE(QFileInfo::exists(BundledAndroidSdkHelper::sdkRoot()));
    // Together with the missing SDK root this fixes the order: Java is checked before anything is
    // fetched or created.
    EXPECT_TRUE(m_server.requests().isEmpty());
    EXPECT_FALSE(runTask(BundledAndroidSdkHelper::getRuntimeStatus()).javaAvailable);
}

TEST_F(AndroidSdkRuntime, InstallPlacesTheToolsAndRunsTheStandInThroughJava)
{
    const QByteArray archive = toolsArchive();
    if (archive.isEmpty())
        GTEST_SKIP() << "no JDK on this machine";
    serveTools(archive);
    // Leftover of an interrupted install: removed before the tools are placed.
    writeFile(BundledAndroidSdkHelper::sdkRoot() + QStringLiteral("/cmdline-tools/old/file"), "x");
    QStringList shown;
    // The asker holds shown by reference. That works because the install runs to its end inside
    // this test, and TearDown drops the asker before another test can call it.
    RuntimeLicenceConsent::setAsker([&](QString text) -> QCoro::Task<bool> {
        shown << text;
        co_return true;
    });
    QList<QPair<double, QString>> reports;
    runTask(BundledAndroidSdkHelper::ensureInstalled(nullptr, [&](double f, const QString& label) { reports.append({f, label}); }));

    const QString root = BundledAndroidSdkHelper::sdkRoot();
    EXPECT_TRUE(BundledAndroidSdkHelper::isAvailable());
    EXPECT_FALSE(QFileInfo::exists(root + QStringLiteral("/cmdline-tools/old")));
    EXPECT_EQ(BundledAndroidSdkHelper::installedVersion(), QStringLiteral("13.0"));
    EXPECT_EQ(BundledAndroidSdkHelper::environmentAdditions().value(QStringLiteral("ANDROID_HOME")), root);
    const QString tools = root + QStringLiteral("/cmdline-tools/latest");
    // The log shows two runs of the tool, first installing the packages and then accepting
    // licences, and both prompts got a y. Since shown holds a single text, the second y came from
    // the remembered answer.
    EXPECT_EQ(calls(), QStringLiteral("--sdk_root=%1 --install platform-tools platforms;android-35 build-tools;35.0.0 toolsdir=%2\n"
                                      "answer: y\n--sdk_root=%1 --licenses toolsdir=%2\nanswer: y\n")
                           .arg(root, tools));
    // One licence text, asked once.
    EXPECT_EQ(shown, QStringList{QStringLiteral("License android-sdk-license:\nTerms of the stub.\nAccept? (y/N):")});
    // Package progress depends on what the tool prints, so those reports are kept apart and only
    // checked for their range. The other steps have fixed fractions that can be compared exactly.
    QList<double> fixed;
    double lastPackage = 0;
    for (const auto& [fraction, label] : reports) {
        if (label == QStringLiteral("Installing Android SDK packages…"))
            lastPackage = fraction;
        else
            fixed << fraction;
    }
    // Starting from 0, this also fails when no package report arrived at all.
    EXPECT_GT(lastPackage, 0.4);
    EXPECT_LE(lastPackage, 0.88);
    // Reports before 0.32 are left out of the comparison. Package progress fills the gap between
    // 0.4 and 0.88, and the last step must reach 1.0.
    EXPECT_EQ(fixed.mid(fixed.indexOf(0.32)), (QList<double>{0.32, 0.4, 0.88, 0.9, 0.95, 1.0}));
}

TEST_F(AndroidSdkRuntime, RefusedLicenceFailsWithTheErrorTailAndLeavesNoSdk)
{
    const QByteArray archive = toolsArchive();
    if (archive.isEmpty())
        GTEST_SKIP() << "no JDK on this machine";
    serveTools(archive);
    // No asker is set, so the licence prompt is not accepted and the tool ends with exit code 3.
    const QString failure = failureOf(BundledAndroidSdkHelper::ensureInstalled(nullptr, {}));
    EXPECT_TRUE(failure.startsWith(QStringLiteral("sdkmanager package install failed (exit 3).\n"))) << qPrintable(failure);
    // The end of the error output is what must survive, as the last lines tell why the tool
    // stopped. One such line is 9 + 90 = 99 characters, so 1200 characters hold about a dozen.
    EXPECT_TRUE(failure.endsWith(QStringLiteral("error 39 ") + QString(90, QLatin1Char('x'))));
    // Counts the characters after the first line break, so the summary line is not part of the
    // 1200 limit.
    EXPECT_LE(failure.length() - failure.indexOf(QLatin1Char('\n')) - 1, 1200);
    // The tool ran from this folder, so it had been filled by then and the failure must take it
    // away again.
    EXPECT_FALSE(QFileInfo::exists(BundledAndroidSdkHelper::sdkRoot()));
}

TEST_F(AndroidSdkRuntime, WithoutAPinTheManifestsChecksumVerifiesTheTools)
{
    const QByteArray archive = toolsArchive();
    if (archive.isEmpty())
        GTEST_SKIP() << "no JDK on this machine";
    RuntimeLicenceConsent::setAsker([](QString) -> QCoro::Task<bool> { co_return true; });
    const QString name = BundledAndroidSdkHelper::cmdlineToolsArchiveName();
    serveRepository(archive, android_tools_archive::manifest(name, archive));
    runTask(BundledAndroidSdkHelper::ensureInstalled(nullptr, {}));
    EXPECT_TRUE(BundledAndroidSdkHelper::isAvailable());
    // Read exactly once for one install. The count at the end of this test builds on this 1.
    EXPECT_EQ(m_server.requestCount(manifestPath()), 1);
    // The cases below expect no SDK folder after a failed install, so the good one has to go
    // first.
    runTask(BundledAndroidSdkHelper::clearManagedRuntime());

    // A manifest that says otherwise, or says nothing usable, stops the install
    // before anything is unpacked; a pinned digest wins over the manifest.
    struct Case {
        // Names the case in a failure message through SCOPED_TRACE.
        const char* what;
        QByteArray manifest;
        // HTTP status of the manifest route; the archive itself is served with 200 in all cases.
        int status;
        // Left empty in the cases where the manifest has to supply the checksum.
        QString pin;
        QString failure;
    };
    // Never served. Only its digests are used, as a well-formed checksum that does not fit the
    // archive.
    const QByteArray other = archive + "changed";
    // The message must name where the digest came from and its kind: published for the manifest,
    // pinned for the setting. A manifest entry made without a type is taken as SHA-1.
    const QList<Case> cases{
        {"another archive's checksum", android_tools_archive::manifest(name, other), 200, {},
         "The Android cmdline-tools download does not match its published SHA-1 digest."},
        {"its SHA-256 form", android_tools_archive::manifest(name, other, "sha-256"), 200, {},
         "The Android cmdline-tools download does not match its published SHA-256 digest."},
        {"no manifest", {}, 404, {}, "Could not read the Android repository manifest (404)."},
        {"the file unlisted", android_tools_archive::manifest(QStringLiteral("other.zip"), archive), 200, {},
         "The Android repository manifest does not list " + name + "."},
        {"a wrong pin", android_tools_archive::manifest(name, archive), 200, LoopbackFixtureServer::sha256Hex(other),
         "The Android cmdline-tools download does not match its pinned SHA-256 digest."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        serveRepository(archive, c.manifest);
        // Has to come after serveRepository, which sets status 200 and clears the pin. This line
        // and the next put the case's own values in place.
        m_server.setRoute(manifestPath(), {c.status, c.manifest});
        AppSettings::instance().set(QStringLiteral("androidCmdlineToolsSha256"), c.pin);
        EXPECT_EQ(failureOf(BundledAndroidSdkHelper::ensureInstalled(nullptr, {})), c.failure);
        EXPECT_FALSE(QFileInfo::exists(BundledAndroidSdkHelper::sdkRoot()));
    }
    // One request from the good install and one from each of the four cases without a pin make
    // five. The pinned case adds none.
    EXPECT_EQ(m_server.requestCount(manifestPath()), 5) << "a pin is used without reading the manifest";
}

TEST(AndroidRepositoryManifestTest, FindsTheArchivesChecksumOrSaysWhy)
{
    const QString name = QStringLiteral("tools.zip");
    const QByteArray bytes = "archive bytes";
    using M = AndroidRepositoryManifest;
    // findArchive returns either the archive or an error text. If it is the text, std::get throws
    // and the test fails at that point.
    const auto found = [&](const QByteArray& xml) { return std::get<AndroidRepositoryArchive>(M::findArchive(xml, name)); };
    const AndroidRepositoryArchive sha1 = found(android_tools_archive::manifest(name, bytes));
    EXPECT_EQ(sha1.checksum, QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha1).toHex()));
    EXPECT_EQ(sha1.algorithm, QCryptographicHash::Sha1);
    EXPECT_EQ(sha1.size, bytes.size());
    // An empty type attribute is read like a missing one, as SHA-1.
    EXPECT_EQ(found(android_tools_archive::manifest(name, bytes, "")).algorithm, QCryptographicHash::Sha1);
    EXPECT_EQ(found(android_tools_archive::manifest(name, bytes, "sha-256")).checksum, LoopbackFixtureServer::sha256Hex(bytes));
    // The manifest may list the archive with a folder in front; the file name still has to match.
    EXPECT_EQ(found(android_tools_archive::manifest(QStringLiteral("repository/") + name, bytes)).size, bytes.size());

    const QString unusable = QStringLiteral("The Android repository manifest gives no usable checksum for tools.zip.");
    // The first entry is cut off and also lacks a checksum, and broken XML is the error that
    // counts. The others fail on one point each: "abc" is too short, md5 is refused even at its
    // proper 32 characters, and forty times g has the length of a SHA-1 but is not hexadecimal.
    const QList<std::pair<QByteArray, QString>> failures{
        {"<a><archive><complete><url>tools.zip</url>", QStringLiteral("The Android repository manifest is not readable XML")},
        {"<a><archive><complete><url>tools.zip</url></complete></archive></a>", unusable},
        {"<a><archive><complete><checksum>abc</checksum><url>tools.zip</url></complete></archive></a>", unusable},
        {"<a><archive><complete><checksum type=\"md5\">" + QByteArray(32, 'a') + "</checksum><url>tools.zip</url>"
         "</complete></archive></a>", unusable},
        {"<a><archive><complete><checksum>" + QByteArray(40, 'g') + "</checksum><url>tools.zip</url></complete></archive></a>",
         unusable},
        {"", QStringLiteral("The Android repository manifest is not readable XML")},
        {"<a/>", QStringLiteral("The Android repository manifest does not list tools.zip.")},
    };
    for (const auto& [xml, text] : failures) {
        const auto result = M::findArchive(xml, name);
        // Must stop the test here, because std::get on the wrong alternative would throw in the
        // next line.
        ASSERT_TRUE(std::holds_alternative<QString>(result)) << xml.toStdString();
        // The expected texts are beginnings, so a message may carry further detail after them.
        EXPECT_TRUE(std::get<QString>(result).startsWith(text)) << std::get<QString>(result).toStdString();
    }
}

TEST(AndroidSdkProgress, PackageProgressAndErrorTail)
{
    // 200 lands halfway through the range: 0.4 + 0.48 / 2 = 0.64. The 900 in the next line would
    // run past the end and is held at 0.88.
    EXPECT_DOUBLE_EQ(BundledAndroidSdkHelper::packageProgress(200, 0.4, 0.88), 0.64);
    EXPECT_DOUBLE_EQ(BundledAndroidSdkHelper::packageProgress(900, 0.4, 0.88), 0.88);
    QString tail;
    // Thirty lines of about 100 characters make roughly 3000, so the tail has to be cut on the
    // way. The limit is checked after each append, not just at the end.
    for (int i = 0; i < 30; ++i) {
        BundledAndroidSdkHelper::appendToTail(tail, QByteArray("  line ") + QByteArray::number(i) + ' ' + QByteArray(90, 'e') + "\n");
        EXPECT_LE(tail.length(), 1200);
    }
    EXPECT_TRUE(tail.endsWith(QStringLiteral("line 29 ") + QString(90, QLatin1Char('e')) + QLatin1Char('\n')));
    // Output of nothing but blanks adds nothing, so it cannot push useful lines out of the tail.
    BundledAndroidSdkHelper::appendToTail(tail, "   \n");
    EXPECT_TRUE(tail.endsWith(QString(90, QLatin1Char('e')) + QLatin1Char('\n')));
    // The trailing newline is what a command's output carries, and it must not spoil the match.
    EXPECT_EQ(BundledAndroidSdkHelper::abiForMachine(QStringLiteral("aarch64\n")), QStringLiteral("arm64-v8a"));
    EXPECT_EQ(BundledAndroidSdkHelper::emulatorImagePackage(BundledAndroidSdkHelper::abiForMachine(QStringLiteral("x86_64"))),
              QStringLiteral("system-images;android-35;google_apis;x86_64"));
    // A key with a blank value gives no revision at all, not an empty string.
    EXPECT_EQ(BundledAndroidSdkHelper::parseSourcePropertiesRevision(QStringLiteral("Pkg.Revision = \n")), std::nullopt);
}

TEST_F(AndroidSdkRuntime, VirtualDeviceFindsTheSdkHoldingItsImage)
{
    QTemporaryDir home;
    const QString avd = home.path() + QStringLiteral("/avd");
    const QString device = home.path() + QStringLiteral("/devices/pixel.avd");
    // A comment, blanks around the equals sign and a line without one must not keep the path from
    // being found. It leads to the device folder with config.ini.
    writeFile(avd + QStringLiteral("/pixel.ini"), "# device\npath = " + device.toUtf8() + "\nbroken line\n");
    // Backslashes and a trailing separator, as Windows writes them. The path comes back with
    // forward slashes and no separator at the end.
    writeFile(device + QStringLiteral("/config.ini"), "image.sysdir.1=system-images\\android-35\\google_apis\\x86_64\\\n");
    qputenv("ANDROID_AVD_HOME", avd.toUtf8());
    const QString sdk = home.path() + QStringLiteral("/sdk");
    // An empty file is enough, as the lookup here only needs the emulator to be present.
    writeFile(sdk + QStringLiteral("/emulator/emulator"), "");
    // The same folder is given twice, once with a trailing slash. It must be listed once, so the
    // slash is removed before duplicates are dropped.
    qputenv("ANDROID_HOME", (sdk + QStringLiteral("/")).toUtf8());
    qputenv("ANDROID_SDK_ROOT", sdk.toUtf8());
    EXPECT_EQ(BundledAndroidSdkHelper::hostSdkRoots().count(sdk), 1);
    EXPECT_EQ(BundledAndroidSdkHelper::systemImageRelativePathForAvd(QStringLiteral("pixel")),
              QStringLiteral("system-images/android-35/google_apis/x86_64"));

    // The emulator is there but the image folder is not, so the error names the image. Its number
    // comes from the android-35 part of the path.
    AndroidSdkLookup lookup = runTask(BundledAndroidSdkHelper::resolveSdkRootForAvd(QStringLiteral("pixel")));
    EXPECT_EQ(lookup.error, QStringLiteral("This virtual device needs the Android 35 system image. Install it in Android "
                                           "Studio, or create a Orvane emulator instead."));
    // The bare folder settles it; no image files are needed inside.
    QDir().mkpath(sdk + QStringLiteral("/system-images/android-35/google_apis/x86_64"));
    lookup = runTask(BundledAndroidSdkHelper::resolveSdkRootForAvd(QStringLiteral("pixel")));
    EXPECT_EQ(lookup.sdkRoot, sdk);
    EXPECT_EQ(lookup.error, std::nullopt);

    // Now the image is present and the emulator is gone, which must give the other error.
    QFile::remove(sdk + QStringLiteral("/emulator/emulator"));
    lookup = runTask(BundledAndroidSdkHelper::resolveSdkRootForAvd(QStringLiteral("pixel")));
    EXPECT_EQ(lookup.error, QStringLiteral("Android emulator tools were not found. Download the Android SDK, then try again."));
    // This path has no android-NN part to take a version from, so the general wording is used.
    EXPECT_EQ(BundledAndroidSdkHelper::describeSystemImage(QStringLiteral("system-images/default")),
              QStringLiteral("required Android system image"));
}

} // namespace
