// Flutter's project commands through the fake flutter, and the decision
// whether a project's packages must be resolved, from its files alone.

#include "services/runtime/flutter_package_resolve_helper.h"
#include "services/runtime/flutter_process_helper.h"

#include "support/coro_test.h"
#include "support/fake_tool_bin.h"
#include "support/temp_tree.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Runs Flutter's project commands against a fake tool that echoes its arguments, working folder
// and first PATH entry, and checks from files and their times whether a project needs its packages
// resolved. The command fixture swaps the program lookup for a fake "which" that is steered
// through environment variables, so a test decides whether an SDK is found. The package fixture
// stamps each file relative to one fixed moment, so the verdicts do not hang on the speed of the
// disk or the clock. Its test changes few files at a time and builds on those left by earlier
// steps, so the steps cannot be reordered.
const QString toolsFixtureBin = QStringLiteral(ORVANE_TEST_FIXTURES "/bin");

class FlutterCommands : public ::testing::Test {
protected:
    // The locator is shared by the whole process, so TearDown has to reset it or later tests would
    // look programs up through the fixture.
    void SetUp() override { OrvaneShellEnvironmentHelper::setLocatorForTesting(toolsFixtureBin + QStringLiteral("/which")); }
    void TearDown() override { OrvaneShellEnvironmentHelper::setLocatorForTesting(std::nullopt); }

    FakeToolBin m_tools;
    QTemporaryDir m_project;
};

TEST_F(FlutterCommands, RunInTheProjectFolderAndAnswerTheExitCodeAsAResult)
{
    m_tools.addFlutterSdk();
    // The fake "which" answers this path for flutter; the test without an SDK leaves it unset.
    m_tools.setEnv("FAKE_WHICH_flutter", (m_tools.folder() + QStringLiteral("/flutter")).toUtf8());
    m_tools.setEnv("FAKE_FLUTTER_EXIT", "2");

    const ProcessResult created = runTask(FlutterProcessHelper::createProject(QStringLiteral("demo_app"), m_project.path()));
    EXPECT_EQ(created.exitCode, 2) << "a non-zero exit is a result, not a failure";
    // The argument "." creates the project in the current folder, so the cwd line matters as much
    // as the arguments. The path-head line shows that the SDK folder is put first on PATH, so
    // tools started by flutter find the same SDK.
    EXPECT_EQ(created.standardOutput,
              QStringLiteral("[create]\n[.]\n[--project-name]\n[demo_app]\n[--org]\n[com.orvane]\n"
                             "[--platforms=web,macos,ios,android,linux,windows]\ncwd: ")
                  + m_project.path() + QStringLiteral("\npath-head: ") + m_tools.folder() + u'\n');

    const ProcessResult built = runTask(FlutterProcessHelper::buildWeb(m_project.path()));
    // Only the start is compared, as the working folder and PATH lines follow the arguments.
    EXPECT_TRUE(built.standardOutput.startsWith(QStringLiteral("[build]\n[web]\n[--release]\n")));
    const ProcessResult got = runTask(FlutterProcessHelper::pubGet(m_project.path()));
    EXPECT_TRUE(got.standardOutput.startsWith(QStringLiteral("[pub]\n[get]\n")));

    EXPECT_EQ(runTask(FlutterProcessHelper::resolveDartPath()),
              m_tools.folder() + QStringLiteral("/cache/dart-sdk/bin/dart"));
    // With the SDK's own dart gone the helper falls back to the bare name, which is left to PATH
    // when it is started.
    QFile::remove(m_tools.folder() + QStringLiteral("/cache/dart-sdk/bin/dart"));
    EXPECT_EQ(runTask(FlutterProcessHelper::resolveDartPath()), QStringLiteral("dart"));
    const ProcessEnvironment environment = runTask(FlutterProcessHelper::processEnvironment());
    // The colon proves that the folder is a complete entry with the former PATH after it, not the
    // beginning of a longer folder name.
    EXPECT_TRUE(environment.value(QStringLiteral("PATH")).startsWith(m_tools.folder() + u':'));
}

TEST_F(FlutterCommands, WithoutAnSdkEveryOperationFails)
{
    const std::string expected = FlutterProcessHelper::notFoundMessage.toStdString();
    // The calls are wrapped in functions so that each one runs inside the try block; called in the
    // list itself, the first would throw out of the test.
    for (auto call : std::initializer_list<std::function<void()>>{
             [] { runTask(FlutterProcessHelper::resolveDartPath()); },
             [] { runTask(FlutterProcessHelper::processEnvironment()); },
             [this] { runTask(FlutterProcessHelper::pubGet(m_project.path())); },
         }) {
        try {
            call();
            ADD_FAILURE() << "no SDK, yet it answered";
        } catch (const std::runtime_error& error) {
            // One side is a std::string, so the texts are compared and not the addresses of two
            // character arrays.
            EXPECT_EQ(error.what(), expected);
        }
    }
}

// A project tree whose files get times a given number of seconds apart.
class PackageResolve : public ::testing::Test {
protected:
    QString path(const QString& relative) const { return m_root.path() + u'/' + relative; }
    void write(const QString& relative, const QByteArray& text, int secondsAfterStart)
    {
        // The content is written first, because writing afterwards would set the time to now
        // again. QFile needs an open file to change its time, and ReadWrite opens it without
        // truncating, which WriteOnly would do.
        writeTreeFile(path(relative), text);
        QFile file(path(relative));
        file.open(QIODevice::ReadWrite);
        file.setFileTime(m_start.addSecs(secondsAfterStart), QFileDevice::FileModificationTime);
    }
    // The default of 10 seconds lies between a pubspec written at 0 and a lock written at 20, so a
    // file's number tells at once whether it is older or newer than the resolution.
    void writeConfig(const QByteArray& rootUri, int at = 10)
    {
        write(QStringLiteral(".dart_tool/package_config.json"),
              R"({"configVersion": 2, "packages": [{"name": "flutter"}, {"name": "test", "rootUri": ")" + rootUri
                  + R"(", "packageUri": "lib"}]})",
              at);
    }

    QTemporaryDir m_root;
    // A fixed UTC moment, so neither the time zone nor a clock change can alter the order of the
    // files.
    const QDateTime m_start = QDateTime(QDate(2026, 1, 1), QTime(12, 0), Qt::UTC);
};

TEST_F(PackageResolve, DecidesFromTheFilesTimesAndTheTestPackage)
{
    const QByteArray plain = "name: demo\ndependencies:\n  flutter:\n    sdk: flutter\n";
    const QByteArray riverpod = "name: demo\ndependencies:\n  flutter_riverpod: ^2.5.0\n";
    const QString root = m_root.path();

    EXPECT_FALSE(FlutterPackageResolveHelper::needsPubGet(root)) << "no pubspec.yaml";
    EXPECT_FALSE(FlutterPackageResolveHelper::needsPubGetOnOpen(root));

    write(QStringLiteral("pubspec.yaml"), plain, 0);
    EXPECT_TRUE(FlutterPackageResolveHelper::needsPubGet(root)) << "no package configuration";
    EXPECT_TRUE(FlutterPackageResolveHelper::needsPubGetOnOpen(root));

    // The configuration (10) is now newer than the pubspec (0), and there is no lock file yet, so
    // neither check asks for a run.
    writeConfig("../");
    EXPECT_FALSE(FlutterPackageResolveHelper::needsPubGet(root));
    EXPECT_FALSE(FlutterPackageResolveHelper::needsPubGetOnOpen(root));
    // The same folder written with backslashes must give the same verdict as above.
    QString backslashed = root;
    backslashed.replace(u'/', u'\\');
    EXPECT_EQ(FlutterPackageResolveHelper::needsPubGetOnOpen(backslashed), false);

    // At 20 the lock is newer than the configuration at 10. The full check asks for a run, while
    // the check on opening a project does not react to it.
    write(QStringLiteral("pubspec.lock"), "packages: {}\n", 20);
    EXPECT_TRUE(FlutterPackageResolveHelper::needsPubGet(root)) << "lock touched after the resolution";
    EXPECT_FALSE(FlutterPackageResolveHelper::needsPubGetOnOpen(root));
    // Puts the lock back before the configuration, so the next verdict is due to the pubspec at 30
    // alone.
    write(QStringLiteral("pubspec.lock"), "packages: {}\n", 5);
    write(QStringLiteral("pubspec.yaml"), plain, 30);
    EXPECT_TRUE(FlutterPackageResolveHelper::needsPubGet(root)) << "pubspec newer than the configuration";

    // A riverpod project needs the test package to resolve; "../" is the
    // project folder seen from .dart_tool.
    write(QStringLiteral("pubspec.yaml"), riverpod, 0);
    EXPECT_TRUE(FlutterPackageResolveHelper::needsPubGet(root)) << "lib/test.dart is missing";
    // The path follows from the configuration: rootUri "../" leads from .dart_tool to the project
    // folder, and packageUri "lib" to lib/test.dart.
    write(QStringLiteral("lib/test.dart"), "library test;\n", 0);
    EXPECT_FALSE(FlutterPackageResolveHelper::needsPubGet(root));
    write(QStringLiteral("pubspec.yaml"), "dependencies:\n    riverpod: ^2.5.0\n", 0);
    EXPECT_FALSE(FlutterPackageResolveHelper::needsPubGet(root)) << "indented riverpod, test resolves";

    struct Row {
        QByteArray config;
        bool needs;
    };
    // The pubspec (0) and the lock (5) are older than each configuration written at 10, and the
    // pubspec names riverpod, so only the content decides. Broken JSON, a packages value that is
    // no list and a test entry without rootUri all count as unresolved. The fourth row points at
    // the project, where lib/test.dart exists, even without a closing slash or a packageUri; the
    // last names a folder that does not exist.
    const QList<Row> configs{
        {"not json", true},
        {R"({"packages": "none"})", true},
        {R"({"packages": [{"name": "test"}]})", true},
        {R"({"packages": [{"name": "test", "rootUri": "file://)" + root.toUtf8() + R"("}]})", false},
        {R"({"packages": [{"name": "test", "rootUri": "file:///no/such/place/"}]})", true},
    };
    for (const Row& row : configs) {
        write(QStringLiteral(".dart_tool/package_config.json"), row.config, 10);
        EXPECT_EQ(FlutterPackageResolveHelper::needsPubGet(root), row.needs) << row.config.toStdString();
    }
}

} // namespace
