// The licence consent of the toolchain installs, as the program installs it
// over its window: the terms shown as the tool printed them, an accepted
// licence kept in the trust store and not asked again (also in a later run),
// a declined one refused for this run only; and the Android SDK installed by
// the setup engine through it (the command-line tools from a loopback server,
// the stand-in SdkManagerCli through the real java).

#include "widgets/popup/runtime_licence_dialog.h"
#include "controller/app_controllers/app_controllers.h"

#include "infra/locale/get_storage_helper.h"
#include "infra/settings/app_settings.h"
#include "services/ai/context/project_trust_store.h"
#include "services/runtime/bundled_android_sdk_helper.h"
#include "services/runtime/orvane_runtime_bootstrap_helper.h"
#include "services/runtime/runtime_component_drivers.h"
#include "services/runtime/runtime_tool_run.h"
#include "support/android_tools_archive.h"
#include "support/coro_test.h"
#include "support/fake_clock.h"
#include "support/loopback_fixture_server.h"
#include "support/start_task.h"
#include "widgets/common/dialog/orvane_dialog_shell.h"
#include "widgets/common/dialog/orvane_modal_route.h"

#include <QApplication>
#include <QMainWindow>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

namespace {

using C = OrvaneRuntimeComponent;
using S = OrvaneRuntimeTaskStatus;

// Gives each test a shown window with the consent installed over it, and no remembered answers.
// Both SetUp and TearDown call forget(), so an answer neither reaches this test from an earlier
// one nor leaves it.
class RuntimeLicence : public ::testing::Test {
protected:
    void SetUp() override
    {
        window.resize(1000, 700);
        window.show();
        QApplication::setActiveWindow(&window);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        // forget() and the installed consent both work on this store, so it is initialised before
        // either uses it.
        runTask(appContainer().read(localKeyValueStore).init());
        forget();
        installRuntimeLicenceConsent(&window, appContainer().read(localKeyValueStore));
    }
    void TearDown() override
    {
        // The asker was installed with a pointer to this fixture's window, so it is taken out
        // before the window is destroyed.
        RuntimeLicenceConsent::setAsker({});
        forget();
        BundledAndroidSdkHelper::setJavaForTesting(std::nullopt);
        // A managed SDK left in place would let a later audit find the component already installed
        // instead of pending.
        runTask(BundledAndroidSdkHelper::clearManagedRuntime());
        AppSettings::reload();
    }
    // Answers live in two places: those of the running process, and the accepted ones in the trust
    // store under trustKey. Clearing just the first stands for a restart, which is how the tests
    // below imitate a later run; this clears both.
    static void forget()
    {
        RuntimeLicenceConsent::forgetAnswersForTesting();
        ProjectTrustStore::forgetProject(appContainer().read(localKeyValueStore), RuntimeLicenceDialog::trustKey);
    }
    // Events run first so that a dialog asked for a moment ago exists by the time it is looked up.
    // The result is null when no route is open or the top one holds something else.
    RuntimeLicenceDialog* shown()
    {
        drainEvents();
        OrvaneModalRoute* route = OrvaneModalRoute::topOf(&window);
        return route ? route->findChild<RuntimeLicenceDialog*>() : nullptr;
    }
    // The answer of the consent for `terms` once the dialog (when it shows)
    // got `press`.
    std::optional<bool> answer(const QString& terms, const char* press)
    {
        // The question is started and not awaited here, because the dialog has to be pressed while
        // the question is still pending.
        auto asked = startTask(RuntimeLicenceConsent::ask(terms));
        if (RuntimeLicenceDialog* dialog = shown()) {
            // A null `press` says that no dialog is expected. If one shows all the same, the check
            // fails and the method returns at once, since there is no button to press and waiting
            // for the answer would not end by itself.
            EXPECT_NE(press, nullptr) << "asked again";
            if (!press)
                return std::nullopt;
            EXPECT_EQ(dialog->textView()->toPlainText(), terms);
            const QString button = QString::fromLatin1(press);
            if (button == QLatin1String("close"))
                OrvaneModalRoute::topOf(&window)->findChild<OrvaneDialogShell*>()->pressClose();
            else
                (button == QLatin1String("accept") ? dialog->acceptButton() : dialog->declineButton())->click();
        } else {
            EXPECT_EQ(press, nullptr) << "not asked";
        }
        // An answer given without a dialog may already be there, and then the loop has nothing to
        // wait for. Should no answer arrive, the empty optional returned equals neither true nor
        // false, so the caller's comparison fails.
        processEventsWhile([&] { return !asked->has_value(); });
        return *asked;
    }

    QMainWindow window;
};

TEST_F(RuntimeLicence, AnAcceptedLicenceIsAskedOnceADeclinedOneAgainInALaterRun)
{
    const QString terms = QStringLiteral("License android-sdk-license:\nTerms of the stub.\nAccept? (y/N):");
    EXPECT_EQ(answer(terms, "accept"), true);
    RuntimeLicenceConsent::forgetAnswersForTesting(); // a later run
    EXPECT_EQ(answer(terms, nullptr), true) << "the trust store remembers it";

    // An acceptance belongs to the exact text: the added " (revised)" is enough to bring the
    // dialog back although the shorter terms were accepted.
    const QString other = terms + QStringLiteral(" (revised)");
    EXPECT_EQ(answer(other, "decline"), false) << "changed terms are a new question";
    EXPECT_EQ(answer(other, nullptr), false) << "declined for the rest of the run";
    // The same call that left the acceptance above intact drops the decline, which shows that a
    // decline is not written to the trust store.
    RuntimeLicenceConsent::forgetAnswersForTesting();
    EXPECT_EQ(answer(other, "close"), false) << "a later run asks again; closing declines";

    // Without a window to ask in nothing is accepted.
    window.hide();
    // Without this the decline just given could answer the question, and the check would pass
    // without reaching the case of a hidden window.
    RuntimeLicenceConsent::forgetAnswersForTesting();
    EXPECT_EQ(answer(other, nullptr), false);
}

// Follows one install from end to end: the audit finds the SDK pending, the engine downloads the
// archive from the loopback server, the tool prints its terms, the dialog is accepted, and the
// last reported state is ready with version 13.0.
TEST_F(RuntimeLicence, TheSetupInstallsTheAndroidSdkOnceTheLicenceIsAccepted)
{
    const QByteArray archive = android_tools_archive::archive();
    if (archive.isEmpty())
        GTEST_SKIP() << "no JDK on this machine";
    // The repository base is set before the archive and manifest addresses are asked for, and just
    // the path of each address becomes a route on the server.
    LoopbackFixtureServer server;
    AppSettings::instance().set(QStringLiteral("androidRepositoryBaseUrl"), server.url(QString()));
    AppSettings::instance().set(QStringLiteral("offline"), QStringLiteral("false")); // downloads from server
    // As installed: no digest pinned; the repository's manifest gives it.
    server.setRoute(QUrl(BundledAndroidSdkHelper::cmdlineToolsArchiveUrl()).path(), {200, archive});
    server.setRoute(QUrl(BundledAndroidSdkHelper::repositoryManifestUrl()).path(),
                    {200, android_tools_archive::manifest(BundledAndroidSdkHelper::cmdlineToolsArchiveName(), archive)});
    ASSERT_EQ(AppSettings::instance().value(QStringLiteral("androidCmdlineToolsSha256")), QString());

    // Without Java, without a repository address, or offline, the component
    // is ready and skipped, so setup never waits on it.
    const auto skipped = [](const QString& detail) {
        const OrvaneRuntimeBootstrapState state = runTask(OrvaneRuntimeBootstrapHelper::audit({C::androidSdk}));
        ASSERT_NE(state.itemFor(C::androidSdk), nullptr);
        // The status alone cannot tell a skipped component from an installed one, as both are
        // ready; the version and the detail carry the difference.
        EXPECT_EQ(state.itemFor(C::androidSdk)->status, S::ready);
        EXPECT_EQ(state.itemFor(C::androidSdk)->installedVersion, RuntimeComponentDrivers::skippedVersion);
        EXPECT_EQ(state.itemFor(C::androidSdk)->detail, detail);
    };
    // Each of the three calls to skipped() breaks one condition, which is put right again before
    // the next is broken, so the reported detail belongs to that one cause. With all three
    // restored, the audit after them finds the component pending.
    BundledAndroidSdkHelper::setJavaForTesting(QStringLiteral("/nonexistent/java"));
    skipped(RuntimeComponentDrivers::androidWithoutJavaDetail);
    BundledAndroidSdkHelper::setJavaForTesting(std::nullopt);
    AppSettings::instance().set(QStringLiteral("androidRepositoryBaseUrl"), QString());
    skipped(RuntimeComponentDrivers::androidNotConfiguredDetail);
    AppSettings::instance().set(QStringLiteral("androidRepositoryBaseUrl"), server.url(QString()));
    AppSettings::instance().set(QStringLiteral("offline"), QStringLiteral("true"));
    skipped(RuntimeComponentDrivers::androidOfflineDetail);
    AppSettings::instance().set(QStringLiteral("offline"), QStringLiteral("false"));
    EXPECT_TRUE(server.requests().isEmpty()) << "nothing is fetched to decide";

    const OrvaneRuntimeBootstrapState audited = runTask(OrvaneRuntimeBootstrapHelper::audit({C::androidSdk}));
    EXPECT_EQ(audited.itemFor(C::androidSdk)->status, S::pending);
    EXPECT_EQ(audited.itemFor(C::androidSdk)->detail, QStringLiteral("Device builds + adb for Flutter projects"));

    OrvaneRuntimeBootstrapState last;
    QString failure;
    // The lambda captures nothing and takes its targets as parameters. A coroutine's frame keeps
    // its parameters but not the captures of the lambda object, which is a temporary here and is
    // gone while the install still runs. `last` and `failure` live in the test body and outlast
    // the waits below.
    auto installing = startTask([](OrvaneRuntimeBootstrapState& state, QString& error) -> QCoro::Task<void> {
        try {
            auto running = OrvaneRuntimeBootstrapHelper::ensureReady(
                {C::androidSdk}, [&state](const OrvaneRuntimeBootstrapState& now) { state = now; },
                std::make_shared<RuntimeInstallCancelToken>());
            co_await running;
        } catch (const std::exception& caught) {
            // The error is kept as text, so a failed install shows up in the check of `failure`
            // instead of leaving the coroutine as an exception.
            error = QString::fromUtf8(caught.what());
        }
    }(last, failure));
    RuntimeLicenceDialog* dialog = nullptr;
    // The wait ends on whichever comes first, the dialog or the end of the install. The null check
    // after it tells the two apart.
    ASSERT_TRUE(processEventsWhile([&] { return !(dialog = shown()) && !*installing; }, 120000));
    ASSERT_NE(dialog, nullptr) << "the install ended without asking";
    EXPECT_EQ(dialog->textView()->toPlainText(),
              QStringLiteral("License android-sdk-license:\nTerms of the stub.\nAccept? (y/N):"));
    dialog->acceptButton()->click();
    // The licence step prints the same terms again: answered without asking.
    ASSERT_TRUE(processEventsWhile([&] { return !*installing && !shown(); }, 120000));
    // The wait before this also ends when a second dialog appears, so a null here means that the
    // install finished on the first answer.
    EXPECT_EQ(shown(), nullptr) << "asked twice for one licence";
    ASSERT_TRUE(processEventsWhile([&] { return !*installing; }, 120000));

    EXPECT_EQ(failure, QString());
    EXPECT_TRUE(BundledAndroidSdkHelper::isAvailable());
    // Each progress report overwrites `last`, so this is the item as the engine last reported it.
    const OrvaneRuntimeTaskItem* item = last.itemFor(C::androidSdk);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->status, S::ready);
    EXPECT_EQ(item->installedVersion, QStringLiteral("13.0"));
    EXPECT_EQ(item->detail, QStringLiteral("Android SDK ready"));
}

} // namespace
