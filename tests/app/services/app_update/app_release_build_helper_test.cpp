/*
 * Runs the release build of the Linux installers at three depths. The fixture puts fake cmake and
 * cpack scripts first in PATH; they log their calls and write just enough files for the next step,
 * so order, arguments, progress and failure texts can be compared exactly. A second test uses the
 * real cmake and cpack on a small checkout that needs no compiler, and the last one packs this
 * checkout itself and inspects the packages. The fake tools are steered by environment variables
 * of the whole process, which is why TearDown() clears them.
 */
#include "controller/app_wiring/app_release_wiring.h"
#include "controller/app_controllers/app_controllers.h"
#include "infra/locale/get_storage_helper.h"
#include "services/app_update/app_release_build_helper.h"

#include "support/coro_test.h"
#include "support/qt_printers.h"
#include "support/release_fixture_repository.h"
#include "support/temp_tree.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// A file that is missing or cannot be opened reads as empty.
QByteArray readBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Writing to a path that already exists replaces the script, which lets a test change a tool's
// behaviour between two builds.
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
        // The project line supplies both the name that validateRepoPath() insists on and the
        // version that readVersionFromProject() returns.
        writeTreeFile(repo() + "/CMakeLists.txt", "cmake_minimum_required(VERSION 3.24)\n"
                                                  "project(OrvaneRezidez VERSION 1.5.0 LANGUAGES CXX)\n");
        writeTreeFile(repo() + "/scripts/release/generate_desktop_icons.py", "print('icons')\n");
        // The two mac scripts leave a trace when they run, a file named signed and a .notary file,
        // so a test can show that a Linux build did not call them.
        writeTreeFile(repo() + "/scripts/release/codesign_mac_app.sh", "echo signed > \"$1/signed\"\n");
        writeTreeFile(repo() + "/scripts/release/notarize_mac_dmg.sh",
                      "env | grep -E '^(ORVANE_APPLE|EXTRA|AI_TURN)' | sort > \"" + log().toUtf8() + ".notary\"\n");
        const QByteArray logPath = log().toUtf8();
        // The first argument picks the step. Both "-S repo -B dir" and "--install dir --prefix
        // tree" put the folder to create in the fourth. The :+ form writes "set" when the secret
        // has a value and nothing otherwise, so the log tells whether it arrived without holding
        // it. The [1/2] and [2/2] lines imitate a build tool's progress.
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
        // In "-G TGZ -B dir" the second argument is the kind of package and the fourth its folder,
        // and the install tree is found beside that folder. NO_PACKAGE exits with 0 and writes
        // nothing, so the helper can notice only by looking for the file.
        writeExecutable(bin() + "/cpack",
                        "#!/bin/sh\n"
                        "echo \"cpack $* secret=${AI_TURN_RUN_SECRET:+set}\" >> " + logPath + "\n"
                        "[ -n \"$NO_PACKAGE\" ] && exit 0\n"
                        "mkdir -p \"$4\"\n"
                        "case \"$2\" in\n"
                        "  TGZ) tar -czf \"$4/OrvaneRezidez-1.5.0-Linux.tar.gz\" -C \"$(dirname \"$4\")/install\" . ;;\n"
                        "  DEB) [ -n \"$NO_DEB\" ] || echo deb > \"$4/orvane-rezidez_1.5.0_amd64.deb\" ;;\n"
                        "esac\n");
        // Covers the forms the reader has to cope with: a comment, spaces around the equals sign,
        // single and double quotes, a line with no key, and a key that is not one of the expected
        // names.
        writeTreeFile(scratch.path() + "/home/.orvane_builder/apple_notary.env",
                      "# keys\nORVANE_APPLE_API_KEY_ID = 'KEY1'\nORVANE_APPLE_API_ISSUER_ID=\"ISS\"\n=ignored\n"
                      "EXTRA_SECRET=leak\nORVANE_APPLE_API_KEY_PATH=" + (scratch.path() + "/key.p8").toUtf8() + "\n");
        writeTreeFile(scratch.path() + "/key.p8", "private");
        previousPath = qgetenv("PATH");
        // The fake tools come first and hide the real ones, while the rest of the old PATH stays
        // for sh, mkdir and tar.
        qputenv("PATH", (bin() + ":" + QString::fromUtf8(previousPath)).toUtf8());
        // The helper looks variables up in this map, not in the process, so HOME can point into
        // the scratch folder.
        variables = {{"HOME", scratch.path() + "/home"}, {"AI_TURN_RUN_SECRET", runSecret}};
        // A secret in the tool's own environment must not reach a build step either.
        qputenv("AI_TURN_RUN_SECRET", runSecret.toUtf8());
    }
    // These variables belong to the whole process. Clearing them here covers a test that stopped
    // at a failed assertion before its own qunsetenv.
    void TearDown() override
    {
        qputenv("PATH", previousPath);
        qunsetenv("FAIL_BUILD");
        qunsetenv("NO_PACKAGE");
        qunsetenv("NO_DEB");
        qunsetenv("SLOW_BUILD");
        qunsetenv("AI_TURN_RUN_SECRET");
    }

    QString repo() const { return scratch.path() + "/repo"; }
    QString bin() const { return scratch.path() + "/bin"; }
    QString log() const { return scratch.path() + "/calls.log"; }

    // The callbacks read the fixture when they are called, so changes to variables or saved reach
    // an environment that already exists. A name that is not in the map gives nullopt, which
    // differs from a variable set to an empty text.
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
        // Success and failure come back as one string, so a single comparison covers both. The
        // prefix keeps a failure's text from being taken for a path.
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
    // Starts with the helper's default times. A test may shorten one and has to put the defaults
    // back before its next build.
    AppReleaseBuildHelper::Limits limits;
    // Empty until a build saves its folder or a test sets it.
    std::optional<QString> saved;
    QList<std::pair<double, QString>> reports;
};

// No build step sees a run secret, so no installer can carry one. On Linux
// nothing is signed or notarised: the notary file is there and goes unread.
TEST_F(AppReleaseBuildHelperTest, TheStepsRunInOrderAndNoStepSeesARunSecret)
{
    EXPECT_EQ(build(), repo() + "/build/release/orvane-builder-linux.tar.gz");
    EXPECT_EQ(readBytes(repo() + "/build/release/orvane-builder-linux.deb"), "deb\n");
    const QString calls = QString::fromUtf8(readBytes(log()));
    const QString buildDir = repo() + "/build/installer";
    const QString tree = buildDir + "/install";
    // The whole log is compared, so an extra, missing or reordered call fails too. CPack reads the
    // installed directories as pairs of source and destination: "tree;." puts the tree at the top
    // of the tarball, and "tree;opt/orvane-rezidez" puts it under /opt in the Debian package.
    EXPECT_EQ(calls, "cmake -S " + repo() + " -B " + buildDir + " -DCMAKE_BUILD_TYPE=Release -DORVANE_RELEASE_BUILD=ON -DORVANE_BUILD_TESTS=OFF "
                     "-DORVANE_BUILD_BENCH=OFF secret=\n"
                     "cmake --build " + buildDir + " --config Release secret=\n"
                     "cmake --install " + buildDir + " --prefix " + tree + " secret=\n"
                     "cpack -G TGZ -B " + buildDir + "/package -D CPACK_INSTALL_CMAKE_PROJECTS= -D "
                     "CPACK_INSTALLED_DIRECTORIES=" + tree + ";. secret=\n"
                     "cpack -G DEB -B " + buildDir + "/debian -D CPACK_INSTALL_CMAKE_PROJECTS= -D "
                     "CPACK_INSTALLED_DIRECTORIES=" + tree + ";opt/orvane-rezidez -D CPACK_PACKAGING_INSTALL_PREFIX=/ "
                     "-D CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS=" + tree + "/lib secret=\n");
    EXPECT_FALSE(calls.contains(runSecret));
    EXPECT_FALSE(QFileInfo::exists(tree + "/signed"));
    EXPECT_FALSE(QFileInfo::exists(log() + ".notary"));
    // The folder is remembered as part of a build that worked.
    EXPECT_EQ(saved, repo());

    QList<double> fractions;
    for (const auto& [fraction, detail] : reports)
        fractions.append(fraction);
    // The build step covers 0.15 to 0.80, a span of 0.65. Line [1/2] is half of it, 0.15 + 0.325 =
    // 0.475. Line [2/2] counts as 0.9 rather than 1, which gives 0.15 + 0.585 = 0.735, so the
    // build is not shown as complete while its command still runs.
    const QList<double> expected{0.03, 0.05, 0.08, 0.15, 0.15 + 0.65 * 0.5, 0.15 + 0.65 * 0.9, 0.85, 0.9, 1.0};
    // Fatal, because the loop and the fixed index 7 below rely on the count.
    ASSERT_EQ(fractions.size(), expected.size());
    // The fractions are results of floating-point arithmetic, so they are compared with a
    // tolerance.
    for (int i = 0; i < expected.size(); ++i)
        EXPECT_NEAR(fractions[i], expected[i], 1e-9) << i;
    EXPECT_EQ(reports[7].second, "Creating Debian package…");
    EXPECT_EQ(reports.last().second, "Linux installer ready.");
}

// A developer's configured build folder of the checkout is built (only what
// the install tree holds) and packed instead of a fresh configuration; any
// other folder is refused before anything runs.
TEST_F(AppReleaseBuildHelperTest, AnExistingBuildFolderOfTheCheckoutIsBuiltAndPacked)
{
    const QString own = repo() + "/build/dev";
    // CMake records the source folder of a build in this cache entry. It is how the helper tells
    // whether a build folder belongs to the checkout.
    writeTreeFile(own + "/CMakeCache.txt", "CMAKE_HOME_DIRECTORY:INTERNAL=" + repo().toUtf8() + "\n");
    writeTreeFile(scratch.path() + "/other/CMakeCache.txt", "CMAKE_HOME_DIRECTORY:INTERNAL=/elsewhere\n");
    writeTreeFile(repo() + "/build/installer/kept/CMakeCache.txt", "CMAKE_HOME_DIRECTORY:INTERNAL=" + repo().toUtf8() + "\n");
    const QString key = AppReleaseBuildHelper::reuseBuildDirKey;
    // The first folder was configured for another source, the second has no cache at all. The
    // third has a matching cache but lies in build/installer, which the release build clears, so
    // it would be deleted before it could be used. Its relative name is resolved against the
    // checkout.
    const QList<std::pair<QString, QString>> refused{
        {scratch.path() + "/other", key + " names no configured build folder of " + repo() + ": " + scratch.path() + "/other"},
        {scratch.path(), key + " names no configured build folder of " + repo() + ": " + scratch.path()},
        {"build/installer/kept", key + " may not name a folder in build/installer, which the release build clears: " + repo()
                                     + "/build/installer/kept"},
    };
    for (const auto& [named, failure] : refused) {
        variables.insert(key, named);
        EXPECT_EQ(build(), "failed: " + failure);
    }
    // The fake tools log each call, so a missing log means that none of them was started.
    EXPECT_FALSE(QFile::exists(log()));

    // The spaces around the name are dropped, and the relative path is taken from the checkout.
    variables.insert(key, " build/dev ");
    EXPECT_EQ(build(), repo() + "/build/release/orvane-builder-linux.tar.gz");
    const QStringList calls = QString::fromUtf8(readBytes(log())).split('\n', Qt::SkipEmptyParts);
    // Four calls instead of five: the folder is already configured, so there is no "cmake -S"
    // step.
    ASSERT_EQ(calls.size(), 4);
    EXPECT_EQ(calls[0], "cmake --build " + own + " --config Release --target orvane_install_tree secret=");
    // Only the build folder is the developer's. The install tree and the packages still go to
    // build/installer.
    EXPECT_EQ(calls[1], "cmake --install " + own + " --prefix " + repo() + "/build/installer/install secret=");
    EXPECT_TRUE(calls[3].startsWith("cpack -G DEB -B " + repo() + "/build/installer/debian ")) << calls[3].toStdString();
}

// The builds run one after another in the same checkout, so each one meets the files of those
// before it. Every switch has to be cleared before the next case.
TEST_F(AppReleaseBuildHelperTest, FailuresStopTheBuildWithTheirOwnText)
{
    // On Linux no notary credentials are asked for: no file, no variables.
    QFile::remove(scratch.path() + "/home/.orvane_builder/apple_notary.env");
    EXPECT_EQ(AppReleaseBuildHelper::linuxInstallerGenerateHint(environment()), std::nullopt);
    EXPECT_EQ(build(), repo() + "/build/release/orvane-builder-linux.tar.gz");

    qputenv("FAIL_BUILD", "1");
    // The text joins the command, its exit code and what it wrote to stderr. The locked database
    // adds the advice at the end. The progress lines went to stdout and do not appear.
    EXPECT_EQ(build(), "failed: cmake --build " + repo()
                           + "/build/installer --config Release failed (exit 3): the build database is locked. Wait "
                             "for any other build to finish, or quit a debug session using the same project folder, "
                             "then try again.");
    qunsetenv("FAIL_BUILD");

    // Old installers are removed first: a package step that writes nothing fails.
    qputenv("NO_DEB", "1");
    // The first build of this test left a Debian package at this path. Had it stayed, the check
    // for the file would have passed on the old one.
    EXPECT_EQ(build(), "failed: Debian package was not created at " + repo() + "/build/release/orvane-builder-linux.deb");
    qputenv("NO_PACKAGE", "1");
    // Both packages are missing now, and the tarball is the one reported, so it is checked first.
    EXPECT_EQ(build(), "failed: Installer was not created at " + repo() + "/build/release/orvane-builder-linux.tar.gz");
    EXPECT_FALSE(QFile::exists(repo() + "/build/release/orvane-builder-linux.tar.gz"));
    EXPECT_FALSE(QFile::exists(repo() + "/build/release/orvane-builder-linux.deb"));
    qunsetenv("NO_PACKAGE");
    qunsetenv("NO_DEB");

    // A build past its time is stopped; its text names the command.
    qputenv("SLOW_BUILD", "1");
    // The fake build sleeps for 30 seconds, far beyond these 300 ms, so the limit is what ends it.
    limits.build = std::chrono::milliseconds(300);
    EXPECT_EQ(build(), "failed: cmake --build " + repo() + "/build/installer --config Release timed out.");
    qunsetenv("SLOW_BUILD");
    // Without this the builds below would keep the 300 ms limit.
    limits = {};

    // The icons: python3, and python only when python3 fails; both failing
    // give the last one's failure.
    writeExecutable(bin() + "/python3", "#!/bin/sh\necho 'No module named PIL' >&2\nexit 1\n");
    // python3 has just been made to fail, so the build can only succeed through this script.
    writeExecutable(bin() + "/python", "#!/bin/sh\nexit 0\n");
    EXPECT_EQ(build(), repo() + "/build/release/orvane-builder-linux.tar.gz");
    writeExecutable(bin() + "/python", "#!/bin/sh\necho 'No module named PIL' >&2\nexit 2\n");
    // Exit 2 belongs to python and exit 1 to python3, so the text shows which failure was passed
    // on.
    EXPECT_EQ(build(), "failed: Could not generate desktop icons. Install Python 3 with Pillow (pip install Pillow) and "
                       "retry. Details: python failed (exit 2):\nNo module named PIL");

    QFile::remove(repo() + "/scripts/release/generate_desktop_icons.py");
    // python still fails with exit 2 here, yet the missing script is what gets reported: it is
    // looked for before an interpreter is started.
    EXPECT_EQ(build(), "failed: Desktop icon script not found at " + repo()
                           + "/scripts/release/generate_desktop_icons.py");
}

TEST_F(AppReleaseBuildHelperTest, TheFolderIsValidatedAndItsVersionRead)
{
    EXPECT_EQ(AppReleaseBuildHelper::validateRepoPath("  "), QStringLiteral("Project folder path is required."));
    EXPECT_EQ(AppReleaseBuildHelper::validateRepoPath(repo() + "/nope"), QStringLiteral("Project folder does not exist."));
    // The bin folder exists but holds only the fake tools, so this gets past the check for the
    // folder and fails at the next one.
    EXPECT_EQ(AppReleaseBuildHelper::validateRepoPath(bin()),
              QStringLiteral("CMakeLists.txt not found in the selected folder."));
    EXPECT_EQ(AppReleaseBuildHelper::validateRepoPath(repo()), std::nullopt);
    EXPECT_EQ(AppReleaseBuildHelper::readVersionFromProject(repo()), QStringLiteral("1.5.0"));
    // The part after the plus sign is not taken into the version: 2.0.1+44 is read as 2.0.1. The
    // version can be read even though the project's name is refused.
    writeTreeFile(repo() + "/CMakeLists.txt", "project(Other VERSION 2.0.1+44)\n");
    EXPECT_EQ(AppReleaseBuildHelper::validateRepoPath(repo()),
              QStringLiteral("Expected project name \"OrvaneRezidez\", got \"Other\"."));
    EXPECT_EQ(AppReleaseBuildHelper::readVersionFromProject(repo()), QStringLiteral("2.0.1"));
    // There is no project line left. The VERSION of cmake_minimum_required must not be mistaken
    // for the project's, so no version is found.
    writeTreeFile(repo() + "/CMakeLists.txt", "cmake_minimum_required(VERSION 3.24)\n");
    EXPECT_EQ(AppReleaseBuildHelper::validateRepoPath(repo()),
              QStringLiteral("Expected project name \"OrvaneRezidez\", got \"null\"."));
    EXPECT_EQ(AppReleaseBuildHelper::readVersionFromProject(repo()), std::nullopt);

    // Nothing has been saved yet, so the default folder under HOME is returned. A saved path takes
    // its place and is trimmed.
    EXPECT_EQ(AppReleaseBuildHelper::loadSavedRepoPath(environment()),
              scratch.path() + "/home/Documents/Github/orvane_builder");
    saved = QStringLiteral(" /src/orvane ");
    EXPECT_EQ(AppReleaseBuildHelper::loadSavedRepoPath(environment()), "/src/orvane");
}

// The fixture's file alone is complete. Two variables are then laid over it, and each key is
// decided by itself.
TEST_F(AppReleaseBuildHelperTest, NotaryCredentialsComeFromTheFileKeyByKeyUnderTheEnvironment)
{
    EXPECT_TRUE(AppReleaseBuildHelper::isNotarizationConfigured(environment()));
    // The variable wins over KEY1 from the file and is trimmed. The issuer is not set in the
    // environment, so it still comes from the file.
    variables.insert("ORVANE_APPLE_API_KEY_ID", " ENVKEY ");
    variables.insert("ORVANE_APPLE_API_KEY_PATH", scratch.path() + "/missing.p8");
    const auto credentials = AppReleaseBuildHelper::notaryCredentials(environment());
    EXPECT_EQ(credentials.value("ORVANE_APPLE_API_KEY_ID"), "ENVKEY");
    EXPECT_EQ(credentials.value("ORVANE_APPLE_API_ISSUER_ID"), "ISS");
    EXPECT_FALSE(credentials.contains("EXTRA_SECRET"));
    // The key path now names a file that does not exist. Having all the values is not enough, the
    // key file has to be there.
    EXPECT_FALSE(AppReleaseBuildHelper::isNotarizationConfigured(environment()));
    // A missing file is no error, it just gives no entries.
    EXPECT_TRUE(AppReleaseBuildHelper::readKeyValueEnvFile(scratch.path() + "/none.env").isEmpty());
}

// Starts the program directly, without a shell, and returns its standard output only. It waits for
// at most 120 seconds.
QString run(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    process.waitForFinished(120000);
    return QString::fromUtf8(process.readAllStandardOutput());
}

// Real cmake and cpack on a checkout that needs no compiler: the installers
// are CPack's tarball of the install tree and its Debian package.
TEST(AppReleaseBuildWithCMake, TheCheckoutBecomesATarballAndADebianPackageOfItsInstallTree)
{
    QTemporaryDir scratch;
    ASSERT_TRUE(scratch.isValid());
    const QString repo = scratch.path() + "/repo";
    ReleaseFixtureRepository::write(repo, "1.5.0");
    QHash<QString, QString> variables{{"HOME", scratch.path()}};
    AppReleaseBuildHelper::Environment environment;
    environment.variable = [&variables](const QString& name) -> std::optional<QString> {
        if (!variables.contains(name))
            return std::nullopt;
        return variables.value(name);
    };
    std::optional<QString> saved;
    // The lookup of a saved folder is left unset, since the folder is passed in and only saving it
    // is needed.
    environment.saveRepoPath = [&saved](const QString& path) { saved = path; };
    QString last;
    const QString installer = runTask(AppReleaseBuildHelper::generateLinuxInstaller(
        [&last](double, const QString& detail) { last = detail; }, repo, environment));
    EXPECT_EQ(installer, repo + "/build/release/orvane-builder-linux.tar.gz");
    EXPECT_EQ(last, "Linux installer ready.");
    EXPECT_EQ(saved, repo);
    // 65536 bytes is the smallest download the updater accepts, so the installer must not be
    // smaller.
    EXPECT_GE(QFileInfo(installer).size(), 65536);

    const QString entries = run("tar", {"-tzf", installer});
    for (const char* entry : {"OrvaneRezidez-1.5.0-Linux/.orvane-install-root", "OrvaneRezidez-1.5.0-Linux/bin/orvane_builder"})
        EXPECT_TRUE(entries.contains(QString::fromUtf8(entry))) << entry << "\n" << entries.toStdString();
    const QString deb = repo + "/build/release/orvane-builder-linux.deb";
    // Asked for more than one field, dpkg-deb prints each with its name in front.
    EXPECT_EQ(run("dpkg-deb", {"-f", deb, "Package", "Version"}), "Package: orvane-rezidez\nVersion: 1.5.0\n");
    // The tree is expected under /opt, and the contents of its share folder also under /usr/share.
    const QString packed = run("dpkg-deb", {"-c", deb});
    for (const char* entry : {"./opt/orvane-rezidez/.orvane-install-root", "./opt/orvane-rezidez/bin/orvane_builder",
                              "./usr/share/padding.bin"})
        EXPECT_TRUE(packed.contains(QString::fromUtf8(entry))) << entry << "\n" << packed.toStdString();
}

// The program's own checkout, built and packed through the release tool's
// wiring in the running program (its environment, the program's release
// scripts, the remembered folder), in the build folder these tests were built
// in: the tarball holds the program, its desktop entry and icons; the Debian
// package holds the same tree in /opt, the entry and icons in /usr/share, the
// system libraries the programs link as its dependencies, and, unpacked, a
// program whose libraries all resolve.
TEST(AppReleaseOfThisCheckout, TheProgramsCheckoutBecomesItsTarballAndDebianPackage)
{
    // cleanPath() removes the "/../..", because the path is later compared as text with the
    // installer's path and the remembered folder.
    const QString checkout = QDir::cleanPath(QStringLiteral(ORVANE_TEST_FIXTURES "/../.."));
    QDir up(QCoreApplication::applicationDirPath());
    // Climbs from the test program towards the root until a folder has a CMake cache. cdUp()
    // returns false at the top, which ends the loop, and the assertion below then reports it.
    while (!up.exists(QStringLiteral("CMakeCache.txt")) && up.cdUp()) {
    }
    ASSERT_TRUE(up.exists(QStringLiteral("CMakeCache.txt"))) << "not run from a build folder";
    // Skipped before the environment is changed, so there is nothing to put back.
    if (QStandardPaths::findExecutable(QStringLiteral("rsvg-convert")).isEmpty())
        GTEST_SKIP() << "no rsvg-convert for the icons (./dev installs it)";
    const QByteArray reused = qgetenv("ORVANE_RELEASE_BUILD_DIR");
    qputenv("ORVANE_RELEASE_BUILD_DIR", up.absolutePath().toUtf8());
    // The remembered folder is kept in this store, so it has to be ready before the build saves to
    // it and the check below reads from it.
    if (!appContainer().read(localKeyValueStore).isReady())
        runTask(appContainer().read(localKeyValueStore).init());
    QString failure;
    QString installer;
    QList<double> progress;
    try {
        // A real build takes far longer than the fake one, so the wait is allowed ten minutes
        // (600000 ms).
        installer = runTaskWaiting(AppWiring::appReleaseNeighbours()->buildDesktopInstaller(
                                       [&progress](double fraction, const QString&) { progress << fraction; }, checkout),
                                   [](const bool& done) { return processEventsWhile([&done] { return !done; }, 600000); });
    } catch (const AppReleaseBuildFailure& error) {
        failure = error.message();
    }
    // Restored before the assertions, because a failed ASSERT leaves the test at once. The failure
    // is kept in a string until then for the same reason.
    qputenv("ORVANE_RELEASE_BUILD_DIR", reused);
    ASSERT_EQ(failure, QString());
    EXPECT_EQ(installer, checkout + "/build/release/orvane-builder-linux.tar.gz");
    // value() gives 0.0 for an index outside the list, so a build with no reports fails the
    // comparison instead of reading out of bounds.
    EXPECT_EQ(progress.value(progress.size() - 1), 1.0);
    EXPECT_EQ(AppReleaseBuildHelper::loadSavedRepoPath(AppReleaseBuildHelper::applicationEnvironment(appContainer().read(localKeyValueStore))), checkout);
    const QString version = AppReleaseBuildHelper::readVersionFromProject(checkout).value_or(QString());
    const QString top = "OrvaneRezidez-" + version + "-Linux/";
    const QString entries = run("tar", {"-tzf", installer});
    for (const QString& entry : {top + ".orvane-install-root", top + "bin/orvane_builder", top + "bin/orvane_command_reaper",
                                 top + "share/applications/orvane-rezidez.desktop",
                                 top + "share/icons/hicolor/256x256/apps/orvane-rezidez.png"})
        EXPECT_TRUE(entries.contains(entry)) << entry.toStdString();

    const QString deb = checkout + "/build/release/orvane-builder-linux.deb";
    EXPECT_EQ(run("dpkg-deb", {"-f", deb, "Package", "Version"}), "Package: orvane-rezidez\nVersion: " + version + "\n");
    const QString depends = run("dpkg-deb", {"-f", deb, "Depends"});
    // Searched as parts of the text, so a package name with a suffix or a version after it still
    // matches.
    for (const char* library : {"libc6", "libqt6core6", "libqt6widgets6"})
        EXPECT_TRUE(depends.contains(QString::fromUtf8(library))) << library << " in " << depends.toStdString();
    const QString packed = run("dpkg-deb", {"-c", deb});
    for (const char* entry : {"./opt/orvane-rezidez/bin/orvane_builder", "./usr/share/applications/orvane-rezidez.desktop",
                              "./usr/share/icons/hicolor/scalable/apps/orvane-rezidez.svg"})
        EXPECT_TRUE(packed.contains(QString::fromUtf8(entry))) << entry;

    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    // Unpacks the files only: nothing is installed on the system, and the package's scripts do not
    // run.
    run("dpkg-deb", {"-x", deb, root.path()});
    const QString installed = root.path() + "/opt/orvane-rezidez";
    const QString linked = run("ldd", {installed + "/bin/orvane_builder"});
    // The "bin/../lib" in the path shows that the library is found relative to the program, in the
    // unpacked tree and not in the build folder.
    EXPECT_TRUE(linked.contains("liborvane_platform.so => " + installed + "/bin/../lib/liborvane_platform.so"))
        << "its own libraries beside it: " << linked.toStdString();
    EXPECT_FALSE(linked.contains("not found")) << linked.toStdString();
    // The libraries it loads when needed resolve there too.
    const QStringList libraries = QDir(installed + "/lib").entryList({"*.so"}, QDir::Files);
    // Makes sure that the loop below has libraries to check, since an empty list would pass
    // unnoticed.
    EXPECT_GE(libraries.size(), 2);
    for (const QString& library : libraries)
        EXPECT_FALSE(run("ldd", {installed + "/lib/" + library}).contains("not found")) << library.toStdString();
    // What the release left in the checkout's build folder (about 800 MB) goes.
    QDir(checkout + "/build/installer").removeRecursively();
    QDir(checkout + "/build/release").removeRecursively();
}

} // namespace
