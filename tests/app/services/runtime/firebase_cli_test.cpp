// The Firebase command-line runner: which CLI runs, how a Node.js script is
// started, what a time-out leaves behind, the managed copy from the committed
// lockfile, the user texts of failures, and the vault written as the CLI's
// credential file before a run.

#include "infra/settings/app_settings.h"
#include "services/firebase/firebase_cli_credential_file.h"
#include "services/firebase/integration_identity_vault_helper.h"
#include "services/runtime/firebase_cli_helper.h"
#include "services/runtime/runtime_component_drivers.h"

#include "orvane/platform/plugin_registry.h"
#include "orvane/platform/secure_storage.h"
#include "secure_storage/file_secure_storage.h"
#include "support/coro_test.h"
#include "support/fake_node_bin.h"
#include "support/fake_tool_bin.h"
#include "support/runtime_step_run.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>


namespace {

// A file that cannot be opened reads as an empty string, because readAll on a closed QFile yields
// no bytes. A test therefore sees a missing log and an empty one alike.
QString readCliFile(const QString& path)
{
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return QString::fromUtf8(file.readAll());
}

// Running, or stopped but not yet reaped by whoever inherited it, counts as
// alive only while it is not a zombie.
bool alive(qint64 pid)
{
    // Building the path opens nothing. The pid check on the next line comes first, so 0, which
    // toLongLong gives for text that is no number, is not alive without a look into /proc.
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (pid <= 0 || !stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray text = stat.readAll();
    // The command name stands in parentheses and may itself hold spaces or a closing parenthesis,
    // so the search runs from the end. In "12 (a) b) S 1" the last parenthesis is followed by one
    // space, and close + 2 lands on the state letter S.
    const qsizetype close = text.lastIndexOf(')');
    // A text without a parenthesis, such as an empty read, counts as alive, so a caller that polls
    // asks again instead of taking it for an end.
    return close < 0 || text.mid(close + 2, 1) != "Z";
}

// The prefix is compared with the raw line and the trimming comes after it, so an indented line
// does not match, while trailing blanks do not disturb a comparison of the result.
QStringList linesStartingWith(const QString& text, const QString& prefix)
{
    QStringList out;
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        if (line.startsWith(prefix))
            out.append(line.trimmed());
    }
    return out;
}

// Gives each test an empty install folder and no managed copy. The install folders and the
// neighbours are set through static functions and would outlive a test, so a new override of that
// kind needs its reset in TearDown.
class FirebaseCli : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The temporary folder is still empty here, so a test has no installed CLI until it calls
        // installCli.
        FirebaseCliHelper::setInstallFoldersForTesting(QStringList{m_installed.path()});
        // Clearing alone leaves a managed copy on disk usable, which the lockfile test relies on
        // when it counts a single npm ci. The folder is therefore removed as well, or a copy from
        // an earlier test would be found again.
        runTask(FirebaseCliHelper::clearManagedTooling());
        QDir(FirebaseCliHelper::managedToolsRoot()).removeRecursively();
    }
    void TearDown() override
    {
        // The override names a folder that is deleted together with this fixture, so it must not
        // stay in force for later tests.
        FirebaseCliHelper::setInstallFoldersForTesting(std::nullopt);
        FirebaseCliHelper::setNeighbours(nullptr);
    }
    // The fake CLI as an installed `firebase`, answering --version with `version`.
    QString installCli(const QByteArray& version)
    {
        const QString path = m_installed.filePath(QStringLiteral("firebase"));
        // QFile::copy refuses to overwrite, so without this removal a second call in the same test
        // would keep the old file.
        QFile::remove(path);
        QFile::copy(QStringLiteral(ORVANE_TEST_FIXTURES "/bin/firebase"), path);
        // The execute bit is added to whatever the copy has, because the file is started as a
        // program.
        QFile::setPermissions(path, QFile::permissions(path) | QFileDevice::ExeOwner);
        // The version lives in the environment and not in the copied file, so the last call
        // decides what the fake answers.
        m_tools.setEnv("FAKE_FIREBASE_VERSION", version);
        return path;
    }

    FakeToolBin m_tools;
    QTemporaryDir m_installed;
};

TEST_F(FirebaseCli, AnInstalledCliRunsUnlessAMinimumAsksForMoreElseThePinnedManagedCopy)
{
    // Program and arguments are compared as one value below, so a choice that drops or reorders an
    // argument fails too.
    const QStringList args{QStringLiteral("deploy"), QStringLiteral("--only"), QStringLiteral("auth")};
    const FirebaseInvocation managed{FirebaseCliHelper::managedCliPath(), args};
    // Nothing installed: the managed copy, never a fetch of the latest release.
    EXPECT_EQ(runTask(FirebaseCliHelper::firebaseInvocation(args)), managed);
    // Asked for the executable alone, the helper answers with a marker and not with a path; the
    // path of the managed copy appears only in the invocation.
    EXPECT_EQ(runTask(FirebaseCliHelper::resolveFirebaseExecutable()), FirebaseCliHelper::managedMarker);

    struct Case {
        QByteArray version;
        // Null stands for a --version call that ends normally; otherwise this is the exit code the
        // fake returns for it.
        const char* versionExit;
        bool installedRuns;
    };
    const FirebaseToolsVersion minimum{15, 6, 0};
    // Against 15.6.0, the version 14.9.0 loses on the major number although its 9 is above 6, an
    // equal version is enough, and 16.0.1 wins although its 0 is below 6. The last case prints
    // 15.37.0, which would do, but its --version call exits with 3, so the output does not count.
    for (const Case& c : {Case{"14.9.0", nullptr, false}, Case{"15.6.0", nullptr, true}, Case{"16.0.1", nullptr, true},
                          Case{"15.37.0", "3", false}}) {
        SCOPED_TRACE(c.version.toStdString() + (c.versionExit ? " (--version fails)" : ""));
        const QString cli = installCli(c.version);
        m_tools.setEnv("FAKE_FIREBASE_VERSION_EXIT", c.versionExit ? QByteArray(c.versionExit) : QByteArray());
        // The line above has set an empty value for a null exit. Removing it gives the fake no
        // variable at all, and the code of another case cannot linger.
        if (!c.versionExit)
            qunsetenv("FAKE_FIREBASE_VERSION_EXIT");
        // Without a minimum the installed CLI runs in all four cases, even where its --version
        // call fails, so the version must not influence this path.
        EXPECT_EQ(runTask(FirebaseCliHelper::firebaseInvocation(args)), (FirebaseInvocation{cli, args}));
        const FirebaseInvocation expected = c.installedRuns ? FirebaseInvocation{cli, args} : managed;
        EXPECT_EQ(runTask(FirebaseCliHelper::firebaseInvocation(args, minimum)), expected);
    }
    qunsetenv("FAKE_FIREBASE_VERSION_EXIT");

    struct VersionCase {
        const char* text;
        std::optional<FirebaseToolsVersion> parsed;
    };
    // The number may stand inside other text and after a "v", but needs three parts: "13.1" gives
    // no version rather than 13.1.0.
    for (const VersionCase& c : {VersionCase{"15.37.0\n", FirebaseToolsVersion{15, 37, 0}},
                                 VersionCase{"firebase-tools v13.0.2 (node)", FirebaseToolsVersion{13, 0, 2}},
                                 VersionCase{"13.1", std::nullopt}, VersionCase{"", std::nullopt}})
        EXPECT_EQ(FirebaseCliHelper::parseFirebaseToolsVersion(QString::fromUtf8(c.text)), c.parsed) << c.text;
}

TEST_F(FirebaseCli, ANodeScriptLinkedAsTheCliRunsAsTheResolvedNodeWithTheLinksTarget)
{
    FakeNodeBin node;
    QTemporaryDir packages;
    QDir().mkpath(packages.filePath(QStringLiteral("firebase-tools/lib/bin")));
    const QString script = packages.filePath(QStringLiteral("firebase-tools/lib/bin/firebase.js"));
    QFile out(script);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    // The script has both a .js name and a first line naming node, so this test does not show
    // which of the two makes the helper use node. It gets no execute bit, so starting it directly
    // is not an option.
    out.write("#!/usr/bin/env node\nconsole.log('cli');\n");
    // QFile buffers what is written; closing puts the text on disk before anything else looks at
    // the script.
    out.close();
    const QString link = packages.filePath(QStringLiteral("firebase"));
    ASSERT_TRUE(QFile::link(script, link));

    // The blank in front of the link has to be trimmed before the lookup. The expected script path
    // is canonical because the temporary folder may itself lie behind a symbolic link, and the
    // helper resolves links all the way.
    EXPECT_EQ(runTask(FirebaseCliHelper::materializeCommandArgv(QStringLiteral(" ") + link, {QStringLiteral("login:list")})),
              (QStringList{node.path(QStringLiteral("node")), QFileInfo(script).canonicalFilePath(),
                           QStringLiteral("login:list")}));
    // A shell script and a bare name run as they are.
    const QString shell = installCli("15.37.0");
    EXPECT_EQ(runTask(FirebaseCliHelper::materializeCommandArgv(shell, {QStringLiteral("a")})),
              (QStringList{shell, QStringLiteral("a")}));
    EXPECT_EQ(runTask(FirebaseCliHelper::materializeCommandArgv(QStringLiteral("gcloud"), {})),
              QStringList{QStringLiteral("gcloud")});
}

TEST_F(FirebaseCli, ARunPastItsLimitEndsWith124AndTheChildsWholeTreeIsGone)
{
    const QString cli = installCli("15.37.0");
    // The fake writes two process ids here, separated by a space. Both are needed to see that the
    // time-out ended the tree and not just the process that was started directly.
    const QString pids = m_installed.filePath(QStringLiteral("pids"));
    m_tools.setEnv("FAKE_FIREBASE_SLEEP", "30");
    m_tools.setEnv("FAKE_FIREBASE_PIDS", pids.toUtf8());
    const FirebaseCliResult result =
        runTask(FirebaseCliHelper::runCommand({QStringLiteral("deploy")}, cli, std::chrono::milliseconds(700)));
    // Left set, the sleep of 30 would also outlast the 20 second limit of the next run, which
    // would then end with 124 instead of 2.
    qunsetenv("FAKE_FIREBASE_SLEEP");
    // The timeout command of GNU coreutils uses the same code for a run it has stopped.
    EXPECT_EQ(result.exitCode, 124);
    EXPECT_EQ(result.stdoutText, QString());
    EXPECT_TRUE(result.stderrText.contains(QStringLiteral("Process timed out"))) << result.stderrText.toStdString();
    const QStringList both = readCliFile(pids).trimmed().split(QLatin1Char(' '));
    ASSERT_EQ(both.size(), 2) << readCliFile(pids).toStdString();
    // A killed process can stay visible for a moment after the run has returned, so each id gets
    // up to five seconds to vanish or become a zombie.
    for (const QString& pid : both)
        EXPECT_TRUE(processEventsWhile([&] { return alive(pid.toLongLong()); }, 5000)) << "still running: " << pid.toStdString();

    // A normal end keeps both outputs; combined output drops a blank part.
    m_tools.setEnv("FAKE_FIREBASE_STDERR", "Error: boom");
    m_tools.setEnv("FAKE_FIREBASE_EXIT", "2");
    const FirebaseCliResult failed = runTask(FirebaseCliHelper::runCommand({QStringLiteral("x")}, cli, std::chrono::seconds(20)));
    EXPECT_EQ(failed.exitCode, 2);
    // Standard output is blank here, so the result must be the error text alone, without a
    // separating line break in front.
    EXPECT_EQ(failed.combinedOutput(), QStringLiteral("Error: boom"));
    // A program that cannot start is exit 1 with the reason, never a throw.
    const FirebaseCliResult missing =
        runTask(FirebaseCliHelper::runCommand({}, m_installed.filePath(QStringLiteral("absent")), std::chrono::seconds(5)));
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_FALSE(missing.stderrText.isEmpty());
}

TEST_F(FirebaseCli, WithoutAnInstalledCliTheToolingStepInstallsThePinnedCopyFromTheCommittedLockfile)
{
    FakeNodeBin node;
    m_tools.add(QStringLiteral("npm"));
    // npm ci "installs" a node_modules whose .bin holds the fake CLI.
    QTemporaryDir modules;
    QDir().mkpath(modules.filePath(QStringLiteral(".bin")));
    const QString fakeCli = modules.filePath(QStringLiteral(".bin/firebase"));
    QFile::copy(QStringLiteral(ORVANE_TEST_FIXTURES "/bin/firebase"), fakeCli);
    QFile::setPermissions(fakeCli, QFile::permissions(fakeCli) | QFileDevice::ExeOwner);
    const QString npmLog = modules.filePath(QStringLiteral("npm.log"));
    m_tools.setEnv("FAKE_NPM_MODULES", modules.path().toUtf8());
    m_tools.setEnv("FAKE_NPM_LOG", npmLog.toUtf8());
    const QString cliLog = modules.filePath(QStringLiteral("firebase.log"));
    m_tools.setEnv("FAKE_FIREBASE_LOG", cliLog.toUtf8());
    m_tools.setEnv("FAKE_FIREBASE_VERSION", "15.37.0");

    // Asked before the install, so that the true further down is known to come from it.
    EXPECT_FALSE(runTask(FirebaseCliHelper::isFirebaseCliReady()));
    AppSettings::instance().set(QStringLiteral("offline"), QStringLiteral("true"));
    EXPECT_TRUE(runTask(FirebaseCliHelper::ensureFirebaseCliAvailable()));
    // The settings object is shared by the whole process. It is reset before the checks because a
    // failing ASSERT below leaves the test at once and would keep later tests offline.
    AppSettings::instance().set(QStringLiteral("offline"), QString());
    // The line is compared as a whole, so a lost flag fails. npm ci installs what the lockfile
    // names and does not rewrite it, and --ignore-scripts keeps the packages' own install scripts
    // from running.
    EXPECT_EQ(linesStartingWith(readCliFile(npmLog), QStringLiteral("ci")),
              QStringList{QStringLiteral("ci --ignore-scripts --no-fund --no-audit --progress=false --offline")})
        << "offline: npm's cache only";
    QFile committed(QStringLiteral(":/assets/firebase_tools/package-lock.json"));
    ASSERT_TRUE(committed.open(QIODevice::ReadOnly));
    // The lockfile npm worked from must equal the one compiled in as a resource; a rewritten copy
    // could pin other packages.
    EXPECT_EQ(readCliFile(FirebaseCliHelper::managedToolsRoot() + QStringLiteral("/package-lock.json")).toUtf8(),
              committed.readAll());
    // The version is spelled out here and in the fake's answer above, so raising the pinned
    // version means changing this test as well.
    EXPECT_EQ(FirebaseCliHelper::pinnedCliVersion(), QStringLiteral("15.37.0"));
    EXPECT_TRUE(runTask(FirebaseCliHelper::isFirebaseCliReady()));
    EXPECT_EQ(runTask(FirebaseCliHelper::installedVersion()), QStringLiteral("15.37.0"));

    // Runs go to the managed copy; a second availability check installs nothing.
    const FirebaseCliResult listed = runTask(FirebaseCliHelper::runFirebase({QStringLiteral("projects:list")}));
    EXPECT_EQ(listed.exitCode, 0);
    EXPECT_TRUE(readCliFile(cliLog).contains(QStringLiteral("projects:list")));
    // Clearing forces the next availability check to look at the disk again. It must find the copy
    // there, so the npm log still holds one ci line.
    runTask(FirebaseCliHelper::clearManagedTooling());
    EXPECT_TRUE(runTask(FirebaseCliHelper::ensureFirebaseCliAvailable()));
    EXPECT_EQ(linesStartingWith(readCliFile(npmLog), QStringLiteral("ci")).size(), 1);
    EXPECT_FALSE((readCliFile(npmLog) + readCliFile(cliLog)).contains(QStringLiteral("@latest")));

    // The runtime table's Firebase item reports the same version.
    const auto audit = runTask(RuntimeComponentDrivers::driverFor(OrvaneRuntimeComponent::firebaseCli).installedVersion());
    EXPECT_EQ(audit, QStringLiteral("15.37.0"));
}

TEST_F(FirebaseCli, TheSetupStepOfTheToolingSaysWhatItDoesAndWhenTheCliIsReady)
{
    FakeNodeBin node;
    installCli("15.37.0");
    // An installed CLI and a marker for the same version are in place and no fake npm is added, so
    // the step can reach ready without an install. Its running text must appear all the same.
    FirebaseCliHelper::writeMarker(QStringLiteral("15.37.0"), true);
    using C = OrvaneRuntimeComponent;
    const RuntimeStepRun run = runProgramSteps({C::firebaseCli}, {C::firebaseCli});
    EXPECT_TRUE(run.showedRunning(C::firebaseCli, QStringLiteral("Installing Firebase tooling…")));
    const OrvaneRuntimeTaskItem item = run.last(C::firebaseCli);
    EXPECT_EQ(item.status, OrvaneRuntimeTaskStatus::ready);
    EXPECT_EQ(item.detail, QStringLiteral("Firebase CLI ready"));
    EXPECT_EQ(item.installedVersion, QStringLiteral("15.37.0"));
}

TEST_F(FirebaseCli, FailureTextsTakeTheTableFirstThenTheUsefulLine)
{
    struct Case {
        const char* text;
        const char* expected;
    };
    // A known phrase wins over the line it stands in, as with the 403. Otherwise, in a text of
    // several lines, the "Error:" line is used without its prefix, while a single line stays as it
    // is, prefix included. Without such a line the last one counts, so "first, second, third"
    // gives "third", and blank text gives an empty string. Terminal colour codes must not hide a
    // phrase.
    const Case cases[] = {
        {"(node:1) DeprecationWarning: x\n- Preparing\nError: Failed to get Firebase project demo", "Failed to get Firebase project demo"},
        {"Error: only line", "Error: only line"},
        {"step one\nError: HTTP Error: 403, Permission denied on resource", "Your Google account does not have permission to change this Firebase project."},
        {"\x1b[1m\x1b[31mError:\x1b[39m\x1b[22m You have exceeded your project quota",
         "This Google account has no remaining Google Cloud project quota, so a new Firebase project cannot be created. "
         "Use an existing project, delete unused projects at console.cloud.google.com, or request a quota increase."},
        {"FirebaseProjectNotFoundException", "Firebase project not found on your account. Wait a moment and try again, or pick an existing project."},
        {"Cannot run login in non-interactive mode.", "Could not open Firebase sign-in. Tap “Try again”."},
        {"ERROR: (gcloud) You do not currently have an active account selected.", "Sign in to Firebase in Orvane, then try again."},
        {"first\nsecond\nthird", "third"},
        {"  \n ", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FirebaseCliHelper::friendlyCliError(QString::fromUtf8(c.text)), QString::fromUtf8(c.expected)) << c.text;

    EXPECT_TRUE(FirebaseCliHelper::isLoginRequiredError(QStringLiteral("Please SIGN IN TO FIREBASE first")));
    // "Permission denied" alone can mean a missing role, which a new sign-in would not cure; the
    // next line shows that it does not count. Here the words about the OAuth token make the
    // difference.
    EXPECT_TRUE(FirebaseCliHelper::isAuthRelatedError(QStringLiteral("Permission denied: OAuth token expired")));
    EXPECT_FALSE(FirebaseCliHelper::isAuthRelatedError(QStringLiteral("Permission denied")));
    // The last error line only points to the log file, so it is passed over and the one before it
    // is returned without its tag and prefix.
    EXPECT_EQ(FirebaseCliHelper::extractFirebaseDebugLogError(
                  QStringLiteral("[error] FirebaseError: quota hit\n[error] FirebaseError: see firebase-debug.log\n")),
              QStringLiteral("quota hit"));
    // Colour codes, mixed case and a double blank surround the address, and none of them may end
    // up in the result.
    EXPECT_EQ(FirebaseCliHelper::parseLoggedInAccountEmail(QStringLiteral("\x1b[1mlogged IN as\x1b[0m  ada@example.com\n")),
              QStringLiteral("ada@example.com"));
    EXPECT_EQ(FirebaseCliHelper::parseLoggedInAccountEmail(QStringLiteral("No authorized accounts")), std::nullopt);
}

// The user id carries a blank on both sides, while the test asks the vault for "user-1". It finds
// the identity only if the id is trimmed before it is used as a key.
class SpacedUid final : public FirebaseCliNeighbours {
public:
    std::optional<QString> currentOrvaneUid() const override { return QStringLiteral(" user-1 "); }
    void showProgressChunk(const QString&) override {}
};

TEST_F(FirebaseCli, BeforeARunTheCredentialFilesSignInMovesIntoAnEmptyVaultAndTheActiveIdentityIsWrittenBack)
{
    // A login name without an account entry: the home is HOME.
    QTemporaryDir home;
    m_tools.setEnv("HOME", home.path().toUtf8());
    m_tools.setEnv("USER", "orvane-test-no-such-user");
    // The vault's storage is a file in the temporary home, so the test neither reads nor changes
    // the secrets of the machine it runs on.
    orvane::platform::PluginRegistry::instance().registerService<orvane::platform::SecureStorage>(
        std::make_shared<orvane::secure_storage::FileSecureStorage>(home.filePath(QStringLiteral("secure.json"))));
    FirebaseCliHelper::setNeighbours(std::make_shared<SpacedUid>());
    installCli("15.37.0");
    // ordered_json keeps the order of its keys and compares it too, so the file read at the end
    // must again have user, tokens and loginScopes in this order. The braces around a single scope
    // make a JSON array of one element.
    nlohmann::ordered_json signedIn = {{"user", {{"email", "ada@example.com"}}},
                                       {"tokens", {{"refresh_token", "r1"}}},
                                       {"loginScopes", {"email"}}};
    FirebaseCliCredentialFile::write(signedIn);
    EXPECT_EQ(runTask(FirebaseCliHelper::runFirebase({QStringLiteral("projects:list")})).exitCode, 0);
    const auto active = runTask(IntegrationIdentityVaultHelper::activeIdentity(QStringLiteral("user-1")));
    // An ASSERT, because the lines below dereference the value.
    ASSERT_TRUE(active.has_value());
    EXPECT_EQ(active->accountLabel, QStringLiteral("ada@example.com"));
    EXPECT_EQ(active->scopes, QStringList{QStringLiteral("email")});

    // The vault is the source of truth: another file is replaced by the vault's.
    FirebaseCliCredentialFile::write({{"tokens", {{"refresh_token", "other"}}}, {"user", {{"email", "eve@example.com"}}}});
    runTask(FirebaseCliHelper::runFirebase({QStringLiteral("projects:list")}));
    // The whole document is compared: the token r1 is back, and so are the scopes, which the
    // replaced file did not have.
    EXPECT_EQ(FirebaseCliCredentialFile::read(), signedIn);
    const QFileInfo file(*FirebaseCliCredentialFile::path());
    // The mask holds the bits of group and others. With it 0600 leaves nothing and passes, while
    // 0640 leaves ReadGroup and fails.
    const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup
        | QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
    EXPECT_EQ(file.permissions() & others, QFileDevice::Permissions());
    // The folder is held to the same rule, since write access to it would allow replacing the file
    // whatever the file's own permissions are.
    EXPECT_EQ(QFileInfo(file.absolutePath()).permissions() & others, QFileDevice::Permissions());
}

} // namespace
