// The Firebase sign-in panel of the create screen, clicked as a user would:
// with the command line's own sign-in it opens the address in the browser,
// takes the pasted code and reports the outcome; Cancel ends a sign-in.

#include "widgets/popup/firebase_sign_in_panel_widget.h"

#include "infra/settings/app_settings.h"
#include "orvane/platform/plugin_registry.h"
#include "orvane/platform/secure_storage.h"
#include "secure_storage/file_secure_storage.h"
#include "services/runtime/firebase_cli_helper.h"
#include "services/runtime/firebase_oauth_loopback_helper.h"
#include "support/coro_test.h"
#include "support/fake_tool_bin.h"

#include <QDesktopServices>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

namespace {

// Takes the addresses the panel opens instead of a browser.
class BrowserStandIn final : public QObject {
    Q_OBJECT
public:
    // The test with several cases clears this before each one, because beginSignIn expects exactly
    // one opening.
    QList<QUrl> opened;
public Q_SLOTS:
    // Found by name through setUrlHandler, so renaming it or making it an ordinary method would
    // break the connection.
    void open(const QUrl& url) { opened << url; }
};

class FixedUid final : public FirebaseCliNeighbours {
public:
    std::optional<QString> currentOrvaneUid() const override { return QStringLiteral("user-1"); }
    void showProgressChunk(const QString&) override {}
};

class FirebaseSignInPanel : public ::testing::Test {
protected:
    // Prepares a private home, install folder and storage file, then puts the fake command line
    // into that folder. The helper settings are static, so they hold for panels created afterwards
    // and need undoing in TearDown.
    void SetUp() override
    {
        m_tools.setEnv("HOME", m_home.path().toUtf8());
        m_tools.setEnv("USER", "orvane-test-no-such-user");
        // Decides the outcome of the cases below: "4/typed" matches and signs in, "4/wrong" does
        // not.
        m_tools.setEnv("FAKE_FIREBASE_CODE", "4/typed");
        FirebaseOAuthLoopbackHelper::setPortForTesting(0);
        FirebaseCliHelper::setInstallFoldersForTesting(QStringList{m_installed.path()});
        FirebaseCliHelper::setExpectCandidatesForTesting(QStringList{});
        orvane::platform::PluginRegistry::instance().registerService<orvane::platform::SecureStorage>(
            std::make_shared<orvane::secure_storage::FileSecureStorage>(m_home.filePath(QStringLiteral("secure.json"))));
        FirebaseCliHelper::setNeighbours(std::make_shared<FixedUid>());
        const QString cli = m_installed.filePath(QStringLiteral("firebase"));
        QFile::copy(QStringLiteral(ORVANE_TEST_FIXTURES "/bin/firebase"), cli);
        // Adds the owner's execute bit, without which the copied command line could not be
        // started, and keeps the other permissions.
        QFile::setPermissions(cli, QFile::permissions(cli) | QFileDevice::ExeOwner);
        FirebaseCliHelper::writeMarker(QStringLiteral("15.37.0"), true);
        QDesktopServices::setUrlHandler(QStringLiteral("https"), &m_browser, "open");
    }
    // The panels are local to the tests and already destroyed here, so only the static state is
    // left to undo.
    void TearDown() override
    {
        QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
        // Waits for a remaining login to end while its neighbours are still set; they are cleared
        // further down.
        runTask(FirebaseCliHelper::cancelActiveLogin());
        FirebaseOAuthLoopbackHelper::setPortForTesting(std::nullopt);
        FirebaseCliHelper::setInstallFoldersForTesting(std::nullopt);
        FirebaseCliHelper::setExpectCandidatesForTesting(std::nullopt);
        FirebaseCliHelper::setNeighbours(nullptr);
        AppSettings::reload();
    }
    // Clicks Sign in and waits for the code field.
    void beginSignIn(FirebaseSignInPanelWidget& panel)
    {
        QTest::mouseClick(panel.signInButton(), Qt::LeftButton);
        // The field appears only once the command line has asked for a code. If that takes over 20
        // seconds, the panel's own status text is printed with the failure.
        ASSERT_TRUE(processEventsWhile([&] { return !panel.codeField()->isVisibleTo(&panel); }, 20000))
            << panel.statusText().toStdString();
        // Exactly one page, so a caller that signs in repeatedly has to empty the list first.
        ASSERT_EQ(m_browser.opened.size(), 1);
        EXPECT_EQ(m_browser.opened.first().host(), QStringLiteral("auth.firebase.tools"));
        // While a sign-in runs, a second one cannot be started; Cancel is offered instead.
        EXPECT_FALSE(panel.signInButton()->isEnabled());
        EXPECT_TRUE(panel.cancelButton()->isVisibleTo(&panel));
    }

    QTemporaryDir m_home;
    QTemporaryDir m_installed;
    FakeToolBin m_tools;
    BrowserStandIn m_browser;
};

TEST_F(FirebaseSignInPanel, APastedCodeFinishesTheSignInAndAWrongOneAsksToTryAgain)
{
    struct Case {
        const char* code;
        // Drives two expectations below: the number of signedIn signals and the label of the
        // sign-in button.
        bool signedIn;
        const char* status;
    };
    for (const Case& c : {Case{"4/typed", true, "Signed in to Firebase."},
                          Case{"4/wrong", false, "Firebase sign-in did not finish. Tap “Sign in with Google” to try again."}}) {
        // Adds the pasted code to failure messages, which would otherwise not tell which case
        // failed.
        SCOPED_TRACE(c.code);
        m_browser.opened.clear();
        // A new panel for each case, so the "Sign in again" label left by the first does not reach
        // the second.
        FirebaseSignInPanelWidget panel;
        panel.show();
        int signals = 0;
        QObject::connect(&panel, &FirebaseSignInPanelWidget::signedIn, [&] { ++signals; });
        beginSignIn(panel);
        QTest::keyClicks(panel.codeField(), QString::fromUtf8(c.code));
        QTest::mouseClick(panel.submitButton(), Qt::LeftButton);
        // The panel is busy from the click until the command line has judged the code, so the
        // outcome is read only after that.
        ASSERT_TRUE(processEventsWhile([&] { return panel.isBusy(); }, 20000));
        // The expected text contains typographic quotes, so it has to be decoded as UTF-8.
        EXPECT_EQ(panel.statusText(), QString::fromUtf8(c.status));
        // Exactly one signal on success and none on failure; a repeated signal would fail as well.
        EXPECT_EQ(signals, c.signedIn ? 1 : 0);
        EXPECT_TRUE(panel.signInButton()->isEnabled());
        EXPECT_FALSE(panel.codeField()->isVisibleTo(&panel));
        EXPECT_EQ(panel.signInButton()->text(), c.signedIn ? QStringLiteral("Sign in again") : QStringLiteral("Sign in with Google"));
    }
}

TEST_F(FirebaseSignInPanel, CancelEndsTheSignInThatWaitsForTheCode)
{
    FirebaseSignInPanelWidget panel;
    panel.show();
    beginSignIn(panel);
    // Taken before the click, because after a cancel activeLogin no longer returns the session.
    const auto session = FirebaseCliHelper::activeLogin();
    ASSERT_TRUE(session);
    QTest::mouseClick(panel.cancelButton(), Qt::LeftButton);
    // Cancelling completes asynchronously, so the panel is checked only when the session has
    // finished and no login is active.
    ASSERT_TRUE(processEventsWhile([&] { return !session->finished || FirebaseCliHelper::activeLogin(); }));
    // A cancelled sign-in has its own text, different from the one shown when a sign-in did not
    // finish.
    EXPECT_EQ(panel.statusText(), QStringLiteral("Sign-in cancelled."));
    EXPECT_FALSE(panel.isBusy());
    EXPECT_TRUE(panel.signInButton()->isEnabled());
}

} // namespace

#include "firebase_sign_in_panel_test.moc"
