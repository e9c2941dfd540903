// The Connect Firebase dialog's sign-in over the application's Firebase side
// and the fake command line (no OAuth client, so the CLI's own sign-in runs):
// "Sign in with Google" sends the address to the browser, the pasted code
// finishes the sign-in, a wrong code opens a fresh sign-in, and Cancel ends it.

#include "services/runtime/browser_launch.h"
#include "widgets/popup/firebase_setup_dialog_neighbours.h"
#include "widgets/popup/firebase_setup_dialog_widget.h"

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
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

namespace {

// Takes the addresses the dialog opens instead of a browser.
class BrowserStandIn final : public QObject {
    Q_OBJECT
public:
    // Grows by one for each sign-in page opened during a test; awaitCodeField compares its size
    // with the expected number of openings.
    QList<QUrl> opened;
public Q_SLOTS:
    // QDesktopServices calls this by the name given to setUrlHandler, so it has to stay a slot
    // called open that takes one QUrl.
    void open(const QUrl& url) { opened << url; }
};

class FixedUid final : public FirebaseCliNeighbours {
public:
    std::optional<QString> currentOrvaneUid() const override { return QStringLiteral("user-1"); }
    void showProgressChunk(const QString&) override {}
};

class FirebaseDialogSignIn : public ::testing::Test {
protected:
    // The overrides set here are static and outlive the fixture object, so TearDown has to undo
    // them or they would leak into the next test. They must be in place before openSignIn builds
    // the dialog.
    void SetUp() override
    {
        m_tools.setEnv("HOME", m_home.path().toUtf8());
        m_tools.setEnv("USER", "orvane-test-no-such-user");
        // The code the fake command line accepts: pasting "4/typed" completes the sign-in, while
        // "4/wrong" is refused.
        m_tools.setEnv("FAKE_FIREBASE_CODE", "4/typed");
        FirebaseOAuthLoopbackHelper::setPortForTesting(0);
        FirebaseCliHelper::setInstallFoldersForTesting(QStringList{m_installed.path()});
        // An empty list is still an override and offers no candidates; the nullopt passed in
        // TearDown removes the override.
        FirebaseCliHelper::setExpectCandidatesForTesting(QStringList{});
        // Stored values go to a file in the temporary home, so they disappear with the fixture.
        orvane::platform::PluginRegistry::instance().registerService<orvane::platform::SecureStorage>(
            std::make_shared<orvane::secure_storage::FileSecureStorage>(m_home.filePath(QStringLiteral("secure.json"))));
        FirebaseCliHelper::setNeighbours(std::make_shared<FixedUid>());
        const QString cli = m_installed.filePath(QStringLiteral("firebase"));
        QFile::copy(QStringLiteral(ORVANE_TEST_FIXTURES "/bin/firebase"), cli);
        // The copy has to be executable to be started as a program; the owner's execute bit is
        // added to whatever permissions it already has.
        QFile::setPermissions(cli, QFile::permissions(cli) | QFileDevice::ExeOwner);
        FirebaseCliHelper::writeMarker(QStringLiteral("15.37.0"), true);
        QDesktopServices::setUrlHandler(QStringLiteral("https"), &m_browser, "open");
        // Hands the address to the same list as the URL handler; the empty optional means there is
        // no failure text to report.
        BrowserLaunch::setOpenerForTesting([this](const QUrl& url) -> std::optional<QString> {
            m_browser.open(url);
            return std::nullopt;
        });
    }
    void TearDown() override
    {
        m_dialog.reset();
        // The handler refers to m_browser, which dies with the fixture, so it must not stay
        // registered.
        QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
        BrowserLaunch::setOpenerForTesting(std::nullopt);
        // Ends a login that a failed or cancelled test left behind, before the neighbours and
        // folders it relies on are cleared.
        runTask(FirebaseCliHelper::cancelActiveLogin());
        FirebaseOAuthLoopbackHelper::setPortForTesting(std::nullopt);
        FirebaseCliHelper::setInstallFoldersForTesting(std::nullopt);
        FirebaseCliHelper::setExpectCandidatesForTesting(std::nullopt);
        FirebaseCliHelper::setNeighbours(nullptr);
        AppSettings::reload();
    }
    // The sign-in-only dialog, as the launcher's showLogin opens it.
    FirebaseSetupDialogWidget* openSignIn()
    {
        FirebaseSetupDialogWidget::Inputs inputs;
        inputs.projectName = QStringLiteral("Orvane");
        inputs.embedded = false;
        inputs.hideCancelButton = false;
        // The sign-in alone then finishes the dialog, which is what lets a test wait for finished
        // without connecting a project.
        inputs.finishAfterSignIn = true;
        m_dialog = std::make_unique<FirebaseSetupDialogWidget>(inputs, applicationFirebaseSetupDialogNeighbours());
        QObject::connect(m_dialog.get(), &FirebaseSetupDialogWidget::finished, [this](bool done) { finished = done; });
        m_dialog->show();
        return m_dialog.get();
    }
    QLineEdit* codeField() const { return m_dialog->codeField(); }
    // Clicks "Sign in with Google" once the dialog knows nobody is signed in.
    void signIn()
    {
        // A click on a disabled button does nothing, so the click has to wait until the dialog
        // enables it.
        ASSERT_TRUE(processEventsWhile([&] { return !m_dialog->mainButton()->isEnabled(); }, 20000));
        m_dialog->mainButton()->click();
    }
    // Waits until the browser opened that often and the pasted-code field shows.
    void awaitCodeField(qsizetype browserOpenings)
    {
        // Both conditions are needed: after a wrong code the old field may still be visible, and
        // only the second browser opening shows that a fresh sign-in has begun.
        ASSERT_TRUE(processEventsWhile([&] { return m_browser.opened.size() < browserOpenings
                                                    || !codeField()->isVisibleTo(m_dialog.get()); },
                                       20000))
            << m_dialog->errorLabel()->text().toStdString();
        EXPECT_EQ(m_browser.opened.last().host(), QStringLiteral("auth.firebase.tools"));
    }

    QTemporaryDir m_home;
    QTemporaryDir m_installed;
    FakeToolBin m_tools;
    BrowserStandIn m_browser;
    std::unique_ptr<FirebaseSetupDialogWidget> m_dialog;
    // Empty until the dialog emits finished, so a dialog that is still open can be told from one
    // that finished with false.
    std::optional<bool> finished;
};

} // namespace

TEST_F(FirebaseDialogSignIn, APastedCodeFinishesTheSignInAndAWrongOneOpensAFreshSignIn)
{
    openSignIn();
    signIn();
    awaitCodeField(1);
    codeField()->setText(QStringLiteral("4/wrong"));
    m_dialog->mainButton()->click();
    awaitCodeField(2); // a wrong code opens a fresh sign-in page
    // Checks that no outcome was reported at all; a reported false would fail here too.
    EXPECT_FALSE(finished);

    codeField()->setText(QStringLiteral("4/typed"));
    m_dialog->mainButton()->click();
    ASSERT_TRUE(processEventsWhile([&] { return !finished; }, 20000));
    EXPECT_EQ(finished, true);
}

TEST_F(FirebaseDialogSignIn, CancelEndsTheSignInThatWaitsForTheCode)
{
    openSignIn();
    signIn();
    awaitCodeField(1);
    // Held so that its finished flag can still be read after activeLogin stops returning it.
    const auto session = FirebaseCliHelper::activeLogin();
    ASSERT_TRUE(session);
    m_dialog->cancelButton()->click();
    // Keeps going while either is outstanding: the session must be finished and must also be gone
    // as the active login.
    ASSERT_TRUE(processEventsWhile([&] { return !session->finished || FirebaseCliHelper::activeLogin(); }));
    // Holds for false and for no report at all; only a reported success would fail.
    EXPECT_NE(finished, true);
}

#include "firebase_setup_dialog_sign_in_test.moc"
