#include "services/app_update/app_release_build_helper.h"

#include "support/coro_test.h"
#include "support/qt_printers.h"
#include "support/release_fixture_repository.h"
#include "support/temp_tree.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

QByteArray readBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeExecutable(const QString& path, const QByteArray& script)
{
    writeTreeFile(path, script);
    QFile::setPermissions(path, QFile::permissions(path) | QFileDevice::ExeOwner);
}

// A checkout with the four release scripts, and a build tool that logs each
// call (its arguments and whether the run secret reached it) and makes an
// install tree and its tarball as the real one does.
class AppReleaseBuildHelperTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(scratch.isValid());
        writeTreeFile(repo() + "/CMakeLists.txt", "cmake_minimum_required(VERSION 3.24)\n"
                                                  "project(OrvaneRezidez VERSION 1.5.0 LANGUAGES CXX)\n");
        writeTreeFile(repo() + "/scripts/release/generate_desktop_icons.py", "print('icons')\n");
        writeTreeFile(repo() + "/scripts/release/codesign_mac_app.sh", "echo signed > \"$1/signed\"\n");
        writeTreeFile(repo() + "/scripts/release/notarize_mac_dmg.sh",
                      "env | grep -E '^(ORVANE_APPLE|EXTRA|AI_TURN)' | sort > \"" + log().toUtf8() + ".notary\"\n");
        const QByteArray logPath = log().toUtf8();
        writeExecutable(bin() + "/cmake",
                        "#!/bin/sh\n"
                        "echo \"cmake $* secret=${AI_TURN_RUN_SECRET:+set}\" >> " + logPath + "\n"
                        "case \"$1\" in\n"
                        "  -S) mkdir -p \"$4\" ;;\n"
                        "  --build) echo '[1/2] Building CXX object a.o'; echo '[2/2] Linking CXX executable b'"
                        "; if [ -n \"$SLOW_BUILD\" ]; then sleep 30; fi"
                        "; if [ -n \"$FAIL_BUILD\" ]; then echo 'the build database is locked' >&2; exit 3; fi ;;\n"
                        "  --install) mkdir -p \"$4/bin\" && echo 1.5.0 > \"$4/.orvane-install-root\" && "
                        "printf '#!/bin/sh\\n' > \"$4/bin/orvane_builder\" && chmod +x \"$4/bin/orvane_builder\" ;;\n"
                        "esac\n");
        writeExecutable(bin() + "/cpack",
                        "#!/bin/sh\n"
                        "echo \"cpack $* secret=${AI_TURN_RUN_SECRET:+set}\" >> " + logPath + "\n"
                        "[ -n \"$NO_PACKAGE\" ] && exit 0\n"
                        "mkdir -p \"$4\" && tar -czf \"$4/OrvaneRezidez-1.5.0-Linux.tar.gz\" -C install .\n");
        writeTreeFile(scratch.path() + "/home/.orvane_builder/apple_notary.env",
                      "# keys\nORVANE_APPLE_API_KEY_ID = 'KEY1'\nORVANE_APPLE_API_ISSUER_ID=\"ISS\"\n=ignored\n"
                      "EXTRA_SECRET=leak\nORVANE_APPLE_API_KEY_PATH=" + (scratch.path() + "/key.p8").toUtf8() + "\n");
        writeTreeFile(scratch.path() + "/key.p8", "private");
        previousPath = qgetenv("PATH");
        qputenv("PATH", (bin() + ":" + QString::fromUtf8(previousPath)).toUtf8());
        variables = {{"HOME", scratch.path() + "/home"}, {"AI_TURN_RUN_SECRET", runSecret}};
        // A secret in the tool's own environment must not reach a build step either.
        qputenv("AI_TURN_RUN_SECRET", runSecret.toUtf8());
    }
    void TearDown() override
    {
        qputenv("PATH", previousPath);
        qunsetenv("FAIL_BUILD");
        qunsetenv("NO_PACKAGE");
        qunsetenv("SLOW_BUILD");
        qunsetenv("AI_TURN_RUN_SECRET");
    }

    QString repo() const { return scratch.path() + "/repo"; }
    QString bin() const { return scratch.path() + "/bin"; }
    QString log() const { return scratch.path() + "/calls.log"; }

    AppReleaseBuildHelper::Environment environment()
    {
        AppReleaseBuildHelper::Environment env;
        env.variable = [this](const QString& name) -> std::optional<QString> {
            if (!variables.contains(name))
                return std::nullopt;
            return variables.value(name);
        };
        env.savedRepoPath = [this]() { return saved; };
        env.saveRepoPath = [this](const QString& path) { saved = path; };
        return env;
    }

    // The installer's path, or the failure's text.
    QString build()
    {
        try {
            return runTask(AppReleaseBuildHelper::generateLinuxInstaller(
                [this](double fraction, const QString& detail) { reports.append({fraction, detail}); }, repo(),
                environment(), limits));
        } catch (const AppReleaseBuildFailure& failure) {
            return "failed: " + failure.message();
        }
    }

    QTemporaryDir scratch;
    QByteArray previousPath;
    QHash<QString, QString> variables;
    QString runSecret = QString(66, 'r');
    AppReleaseBuildHelper::Limits limits;
    std::optional<QString> saved;
    QList<std::pair<double, QString>> reports;
};

// No build step sees a run secret, so no installer can carry one.
TEST_F(AppReleaseBuildHelperTest, TheStepsRunInOrderAndNoStepSeesARunSecret)
{
    EXPECT_EQ(build(), repo() + "/build/release/orvane-builder-linux.tar.gz");
    const QString calls = QString::fromUtf8(readBytes(log()));
    const QString buildDir = repo() + "/build/installer";
    EXPECT_EQ(calls, "cmake -S " + repo() + " -B " + buildDir + " -DCMAKE_BUILD_TYPE=Release -DORVANE_RELEASE_BUILD=ON -DORVANE_BUILD_TESTS=OFF "
                     "-DORVANE_BUILD_BENCH=OFF secret=\n"
                     "cmake --build " + buildDir + " --config Release secret=\n"
                     "cmake --install " + buildDir + " --prefix " + buildDir + "/install secret=\n"
                     "cpack -G TGZ -B " + buildDir + "/package -D CPACK_INSTALL_CMAKE_PROJECTS= -D "
                     "CPACK_INSTALLED_DIRECTORIES=" + buildDir + "/install;. secret=\n");
    EXPECT_FALSE(calls.contains(runSecret));
    EXPECT_EQ(readBytes(buildDir + "/install/signed"), "signed\n");
    // Only the three notary keys reach the notarisation script; the secret does not.
    EXPECT_EQ(QString::fromUtf8(readBytes(log() + ".notary")),
              "ORVANE_APPLE_API_ISSUER_ID=ISS\nORVANE_APPLE_API_KEY_ID=KEY1\nORVANE_APPLE_API_KEY_PATH="
                  + scratch.path() + "/key.p8\n");
    EXPECT_EQ(saved, repo());

    QList<double> fractions;
    for (const auto& [fraction, detail] : reports)
        fractions.append(fraction);
    const QList<double> expected{0.03, 0.05, 0.08, 0.15, 0.15 + 0.65 * 0.5, 0.15 + 0.65 * 0.9, 0.82, 0.85, 0.92, 1.0};
    ASSERT_EQ(fractions.size(), expected.size());
    for (int i = 0; i < expected.size(); ++i)
        EXPECT_NEAR(fractions[i], expected[i], 1e-9) << i;
    EXPECT_EQ(reports.last().second, "Linux installer ready.");
}

TEST_F(AppReleaseBuildHelperTest, FailuresStopTheBuildWithTheirOwnText)
{
    // Skipping notarisation needs exactly "1" (trimmed); then no credentials are needed.
    QFile::remove(scratch.path() + "/home/.orvane_builder/apple_notary.env");
    variables.insert("ORVANE_SKIP_NOTARIZE", "true");
    EXPECT_TRUE(build().startsWith("failed: Release installers must be notarized."));
    EXPECT_FALSE(QFile::exists(log())); // before anything ran
    variables.insert("ORVANE_SKIP_NOTARIZE", " 1 ");
    EXPECT_EQ(build(), repo() + "/build/release/orvane-builder-linux.tar.gz");
    EXPECT_FALSE(QFile::exists(log() + ".notary"));

    qputenv("FAIL_BUILD", "1");
    EXPECT_EQ(build(), "failed: cmake --build " + repo()
                           + "/build/installer --config Release failed (exit 3): the build database is locked. Wait "
                             "for any other build to finish, or quit a debug session using the same project folder, "
                             "then try again.");
    qunsetenv("FAIL_BUILD");

    // An old installer is removed first: a package step that writes nothing fails.
    qputenv("NO_PACKAGE", "1");
    EXPECT_EQ(build(), "failed: Installer was not created at " + repo() + "/build/release/orvane-builder-linux.tar.gz");
    EXPECT_FALSE(QFile::exists(repo() + "/build/release/orvane-builder-linux.tar.gz"));
    qunsetenv("NO_PACKAGE");

    // A build past its time is stopped; its text names the command.
    qputenv("SLOW_BUILD", "1");
    limits.build = std::chrono::milliseconds(300);
    EXPECT_EQ(build(), "failed: cmake --build " + repo() + "/build/installer --config Release timed out.");
    qunsetenv("SLOW_BUILD");
    limits = {};

    // The icons: python3, and python only when python3 fails; both failing
    // give the last one's failure.
    writeExecutable(bin() + "/python3", "#!/bin/sh\necho 'No module named PIL' >&2\nexit 1\n");
    writeExecutable(bin() + "/python", "#!/bin/sh\nexit 0\n");
    EXPECT_EQ(build(), repo() + "/build/release/orvane-builder-linux.tar.gz");
    writeExecutable(bin() + "/python", "#!/bin/sh\necho 'No module named PIL' >&2\nexit 2\n");
    EXPECT_EQ(build(), "failed: Could not generate desktop icons. Install Python 3 with Pillow (pip install Pillow) and "
                       "retry. Details: python failed (exit 2):\nNo module named PIL");

    QFile::remove(repo() + "/scripts/release/generate_desktop_icons.py");
    EXPECT_EQ(build(), "failed: Desktop icon script not found at " + repo()
                           + "/scripts/release/generate_desktop_icons.py");
}

TEST_F(AppReleaseBuildHelperTest, TheFolderIsValidatedAndItsVersionRead)
{
    EXPECT_EQ(AppReleaseBuildHelper::validateRepoPath("  "), QStringLiteral("Project folder path is required."));
    EXPECT_EQ(AppReleaseBuildHelper::validateRepoPath(repo() + "/nope"), QStringLiteral("Project folder does not exist."));
    EXPECT_EQ(AppReleaseBuildHelper::validateRepoPath(bin()),
              QStringLiteral("CMakeLists.txt not found in the selected folder."));
    EXPECT_EQ(AppReleaseBuildHelper::validateRepoPath(repo()), std::nullopt);
    EXPECT_EQ(AppReleaseBuildHelper::readVersionFromProject(repo()), QStringLiteral("1.5.0"));
    writeTreeFile(repo() + "/CMakeLists.txt", "project(Other VERSION 2.0.1+44)\n");
    EXPECT_EQ(AppReleaseBuildHelper::validateRepoPath(repo()),
              QStringLiteral("Expected project name \"OrvaneRezidez\", got \"Other\"."));
    EXPECT_EQ(AppReleaseBuildHelper::readVersionFromProject(repo()), QStringLiteral("2.0.1"));
    writeTreeFile(repo() + "/CMakeLists.txt", "cmake_minimum_required(VERSION 3.24)\n");
    EXPECT_EQ(AppReleaseBuildHelper::validateRepoPath(repo()),
              QStringLiteral("Expected project name \"OrvaneRezidez\", got \"null\"."));
    EXPECT_EQ(AppReleaseBuildHelper::readVersionFromProject(repo()), std::nullopt);

    EXPECT_EQ(AppReleaseBuildHelper::loadSavedRepoPath(environment()),
              scratch.path() + "/home/Documents/Github/orvane_builder");
    saved = QStringLiteral(" /src/orvane ");
    EXPECT_EQ(AppReleaseBuildHelper::loadSavedRepoPath(environment()), "/src/orvane");
}

TEST_F(AppReleaseBuildHelperTest, NotaryCredentialsComeFromTheFileKeyByKeyUnderTheEnvironment)
{
    EXPECT_TRUE(AppReleaseBuildHelper::isNotarizationConfigured(environment()));
    EXPECT_EQ(AppReleaseBuildHelper::linuxInstallerGenerateHint(environment()), std::nullopt);
    variables.insert("ORVANE_APPLE_API_KEY_ID", " ENVKEY ");
    variables.insert("ORVANE_APPLE_API_KEY_PATH", scratch.path() + "/missing.p8");
    const auto credentials = AppReleaseBuildHelper::notaryCredentials(environment());
    EXPECT_EQ(credentials.value("ORVANE_APPLE_API_KEY_ID"), "ENVKEY");
    EXPECT_EQ(credentials.value("ORVANE_APPLE_API_ISSUER_ID"), "ISS");
    EXPECT_FALSE(credentials.contains("EXTRA_SECRET"));
    EXPECT_FALSE(AppReleaseBuildHelper::isNotarizationConfigured(environment()));
    EXPECT_NE(AppReleaseBuildHelper::linuxInstallerGenerateHint(environment()), std::nullopt);
    EXPECT_TRUE(AppReleaseBuildHelper::readKeyValueEnvFile(scratch.path() + "/none.env").isEmpty());
}

// Real cmake and cpack on a checkout that needs no compiler: the installer is
// CPack's tarball of the install tree as the signing script left it.
TEST(AppReleaseBuildWithCMake, TheCheckoutBecomesATarballOfItsSignedInstallTree)
{
    QTemporaryDir scratch;
    ASSERT_TRUE(scratch.isValid());
    const QString repo = scratch.path() + "/repo";
    ReleaseFixtureRepository::write(repo, "1.5.0");
    QHash<QString, QString> variables{{"HOME", scratch.path()}, {"ORVANE_SKIP_NOTARIZE", "1"}};
    AppReleaseBuildHelper::Environment environment;
    environment.variable = [&variables](const QString& name) -> std::optional<QString> {
        if (!variables.contains(name))
            return std::nullopt;
        return variables.value(name);
    };
    std::optional<QString> saved;
    environment.saveRepoPath = [&saved](const QString& path) { saved = path; };
    QString last;
    const QString installer = runTask(AppReleaseBuildHelper::generateLinuxInstaller(
        [&last](double, const QString& detail) { last = detail; }, repo, environment));
    EXPECT_EQ(installer, repo + "/build/release/orvane-builder-linux.tar.gz");
    EXPECT_EQ(last, "Linux installer ready.");
    EXPECT_EQ(saved, repo);
    EXPECT_GE(QFileInfo(installer).size(), 65536);

    QProcess listing;
    listing.start("tar", {"-tzf", installer});
    ASSERT_TRUE(listing.waitForFinished(30000));
    const QString entries = QString::fromUtf8(listing.readAllStandardOutput());
    for (const char* entry : {"OrvaneRezidez-1.5.0-Linux/.orvane-install-root", "OrvaneRezidez-1.5.0-Linux/bin/orvane_builder",
                              "OrvaneRezidez-1.5.0-Linux/signed"})
        EXPECT_TRUE(entries.contains(QString::fromUtf8(entry))) << entry << "\n" << entries.toStdString();
}

} // namespace
