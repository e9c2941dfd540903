// Version rules, progress texts and the install token's states.

#include "services/runtime/bundled_git_helper.h"
#include "services/runtime/orvane_runtime_bootstrap_models.h"
#include "services/runtime/orvane_runtime_version_helper.h"
#include "services/runtime/orvane_shell_environment_helper.h"

#include "support/coro_test.h"

#include <gtest/gtest.h>

namespace {

TEST(RuntimeVersion, NormalizeAndCompare)
{
    struct Row {
        const char* text;
        const char* normalized;
    };
    const Row rows[] = {
        {" v3.44.4 (note)", "3.44.4"}, {"^15.1.0", "15.1.0"}, {"V2", "2"}, {">=v1.0.0", "v1.0.0"},
        {"v22.13.1\n", "22.13.1"}, {"~>=3.0.0-beta", "3.0.0-beta"},
    };
    for (const Row& row : rows)
        EXPECT_EQ(OrvaneRuntimeVersionHelper::normalize(QString::fromUtf8(row.text)), QString::fromUtf8(row.normalized))
            << row.text;

    struct Compare {
        const char* version;
        const char* minimum;
        bool atLeast;
    };
    const Compare compares[] = {
        {"2.30", "2.30.0", true},       {"2.29.9", "2.30.0", false}, {"3.0.0-beta", "3.0.0", true},
        {"1.2.3.9", "1.2.4", false},    {"22.13.0", "22.13.1", false}, {"23.0.0", "22.13.1", true},
        {">=v1.0.0", "0.0.1", false},   {"20.19.2", "20.0.0", true},
    };
    for (const Compare& row : compares)
        EXPECT_EQ(OrvaneRuntimeVersionHelper::isAtLeast(QString::fromUtf8(row.version), QString::fromUtf8(row.minimum)),
                  row.atLeast)
            << row.version << " vs " << row.minimum;
}

TEST(RuntimeVersion, GitVersionOutput)
{
    EXPECT_EQ(BundledGitHelper::parseVersionFromOutput(QStringLiteral("git version 2.39.3 (Apple Git-146)\n")),
              QStringLiteral("2.39.3"));
    EXPECT_EQ(BundledGitHelper::parseVersionFromOutput(QStringLiteral("git version 2.40")), QStringLiteral("2.40"));
    EXPECT_FALSE(BundledGitHelper::parseVersionFromOutput(QStringLiteral("gitversion")).has_value());
}

TEST(RuntimeInstallProgress, DetailLabels)
{
    using P = RuntimeInstallProgress;
    using Ph = RuntimeInstallPhase;
    struct Row {
        P progress;
        QString label;
    };
    const Row rows[] = {
        {P(Ph::downloading, 0.1, 5242880, 47185920), QStringLiteral("5.0 MB / 45.0 MB")},
        {P(Ph::downloading, 0.0, 0, 0), QStringLiteral("0.0 MB downloaded")},
        {P(Ph::downloading, 0.0, 104857599), QStringLiteral("100.0 MB downloaded")},
        {P(Ph::downloading, 0.0, 104857600), QStringLiteral("100 MB downloaded")},
        {P(Ph::downloading, 0.0, 157286400), QStringLiteral("150 MB downloaded")},
        {P(Ph::downloading, 0.0, 0, std::nullopt, QStringLiteral("   ")), QStringLiteral("0.0 MB downloaded")},
        {P(Ph::downloading, 0.0, 0, std::nullopt, QStringLiteral("  Resolving  ")), QStringLiteral("Resolving")},
        {P(Ph::extracting, 0.82), QStringLiteral("Unpacking Flutter SDK")},
        {P(Ph::configuring, 1.0), QStringLiteral("One-time setup — simulator web support is included")},
        {P(Ph::extracting, 0.82, 0, std::nullopt, std::nullopt, QStringLiteral("Node.js")), QStringLiteral("Unpacking Node.js")},
        {P(Ph::configuring, 1.0, 0, std::nullopt, std::nullopt, QStringLiteral("ripgrep")), QStringLiteral("Setting up ripgrep")},
    };
    for (const Row& row : rows)
        EXPECT_EQ(row.progress.detailLabel(), row.label);
    EXPECT_EQ(P(Ph::downloading, 0.5, 1, 2), P(Ph::downloading, 0.5, 1, 2));
    EXPECT_EQ(P(Ph::downloading, 0.5, 1, 2).hash(), P(Ph::downloading, 0.5, 1, 2).hash());
    EXPECT_FALSE(P(Ph::downloading, 0.5, 1, 2) == P(Ph::downloading, 0.5, 1, std::nullopt));
}

TEST(RuntimeInstallCancelToken, StateTable)
{
    RuntimeInstallCancelToken token;
    token.pause();
    EXPECT_TRUE(token.isPaused());
    EXPECT_THROW(token.check(), RuntimeInstallPausedException);

    // Two waiters; cancel wakes both and they find the token cancelled.
    int woken = 0;
    auto waiter = [&]() -> QCoro::Task<void> {
        auto waiting = token.awaitResume();
        co_await waiting;
        ++woken;
    };
    auto first = waiter();
    auto second = waiter();
    EXPECT_EQ(woken, 0);
    token.cancel();
    EXPECT_EQ(woken, 2);
    EXPECT_TRUE(token.isCancelled());
    EXPECT_FALSE(token.isPaused());
    EXPECT_THROW(token.check(), RuntimeInstallCancelledException);

    // A cancelled token cannot be paused; awaiting on it returns at once.
    token.pause();
    EXPECT_FALSE(token.isPaused());
    runTask(token.awaitResume());

    // A double resume fires the waiters once.
    RuntimeInstallCancelToken other;
    other.pause();
    int resumed = 0;
    auto resumer = [&]() -> QCoro::Task<void> {
        auto waiting = other.awaitResume();
        co_await waiting;
        ++resumed;
    };
    auto third = resumer();
    other.resume();
    other.resume();
    EXPECT_EQ(resumed, 1);
    EXPECT_NO_THROW(other.check());
    EXPECT_EQ(std::string(RuntimeInstallCancelledException().what()), "Runtime download cancelled.");
    EXPECT_EQ(std::string(RuntimeInstallPausedException().what()), "Runtime download paused.");
}

TEST(ShellEnvironment, AugmentedEnvironmentTable)
{
    const QByteArray savedUser = qgetenv("USER");
    const QByteArray savedLogname = qgetenv("LOGNAME");
    const QByteArray savedHome = qgetenv("HOME");
    const QString fixed = QStringLiteral("/opt/homebrew/bin:/usr/local/bin:/opt/homebrew/Caskroom/flutter/latest/flutter/bin:"
                                         "/usr/local/Caskroom/flutter/latest/flutter/bin");

    // A system account name in USER hides LOGNAME: no real home, HOME kept.
    qputenv("USER", "_daemon");
    qputenv("LOGNAME", "someone");
    EXPECT_FALSE(OrvaneShellEnvironmentHelper::realUserHome().has_value());
    ProcessEnvironment base{{QStringLiteral("HOME"), QStringLiteral("/sandbox")}, {QStringLiteral("PATH"), QStringLiteral("/usr/bin")}};
    ProcessEnvironment env = OrvaneShellEnvironmentHelper::augmentedShellEnvironment(base);
    EXPECT_EQ(env.value(QStringLiteral("HOME")), QStringLiteral("/sandbox"));
    EXPECT_EQ(env.value(QStringLiteral("PATH")), fixed + QStringLiteral(":/usr/bin"));
    EXPECT_EQ(base.value(QStringLiteral("PATH")), QStringLiteral("/usr/bin")) << "the base is never changed";

    // No PATH in the base: the front entries alone, no empty entry.
    env = OrvaneShellEnvironmentHelper::augmentedShellEnvironment(ProcessEnvironment{});
    EXPECT_EQ(env.value(QStringLiteral("PATH")), fixed);

    // A real account: its home from the user database (or HOME) leads PATH.
    qunsetenv("USER");
    qputenv("LOGNAME", "root");
    const std::optional<QString> home = OrvaneShellEnvironmentHelper::realUserHome();
    ASSERT_TRUE(home.has_value());
    EXPECT_FALSE(home->startsWith(QStringLiteral("/Users/")));
    env = OrvaneShellEnvironmentHelper::augmentedShellEnvironment(base);
    EXPECT_EQ(env.value(QStringLiteral("HOME")), *home);
    EXPECT_TRUE(env.value(QStringLiteral("PATH")).startsWith(*home + QStringLiteral("/.pub-cache/bin:")));
    EXPECT_TRUE(env.value(QStringLiteral("PATH")).endsWith(fixed + QStringLiteral(":/usr/bin")));

    qputenv("USER", savedUser);
    qputenv("LOGNAME", savedLogname);
    qputenv("HOME", savedHome);
}

TEST(ShellEnvironment, LookupOnPathRefusesWhatIsNotThere)
{
    const QString fakeWhich = QStringLiteral(ORVANE_TEST_FIXTURES "/bin/which");
    OrvaneShellEnvironmentHelper::setLocatorForTesting(fakeWhich);
    qputenv("FAKE_WHICH_ghost", "/no/such/ghost");
    qputenv("FAKE_WHICH_real", ORVANE_TEST_FIXTURES "/bin/node");
    EXPECT_FALSE(runTask(OrvaneShellEnvironmentHelper::lookupOnPath(QStringLiteral("ghost"))).has_value());
    EXPECT_FALSE(runTask(OrvaneShellEnvironmentHelper::lookupOnPath(QStringLiteral("missing"))).has_value());
    EXPECT_EQ(runTask(OrvaneShellEnvironmentHelper::lookupOnPath(QStringLiteral("real"))),
              QStringLiteral(ORVANE_TEST_FIXTURES "/bin/node"));
    OrvaneShellEnvironmentHelper::setLocatorForTesting(std::nullopt);
}

} // namespace
