// The account's screens as a user meets them from the dashboard's profile
// menu: the profile opened for editing and left by its back bar, the legal
// pages handed to the browser, then the account deleted through its
// confirmation, which signs the user out. Signing in again with the same
// address starts a new account: the profile wizard again and a dashboard
// without the old project.
//
// Clicks and keys only; the screens' objects are only read. Every failure
// names its step.

#include "road_fixture.h"
#include "road_screens.h"
#include "road_walk.h"

#include "controller/account_controller/controller_account.h"
#include "controller/app_controllers/app_controllers.h"
#include "controller/ide_session_controller/controller_ide_session.h"
#include "infra/settings/app_settings.h"
#include "infra/navigation_service/app_routes.h"
#include "view/complete_profile_view/complete_profile_view.h"
#include "view/dashboard_view/dashboard_view.h"
#include "view/project_editor_view/project_editor_view.h"
#include "view/sign_in_view/sign_in_view.h"
#include "widgets/common/toolbar/orvane_dashboard_subview_toolbar.h"
#include "widgets/common/toolbar/orvane_toolbar_back_button.h"
#include "widgets/dashboard_view/delete_account_dialog_widget.h"
#include "widgets/dashboard_view/project_card_widget.h"
#include "widgets/project_editor_view/ide_session_mode_bar_widget.h"

#include "support/qt_printers.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QPushButton>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

namespace {

using road::click;

// The browser the legal pages go to: it notes each address it is handed.
class BrowserStandIn : public QObject {
    Q_OBJECT
public:
    // Qt calls the handler by its slot name, so "open" must stay a slot that takes a QUrl, and the
    // class needs Q_OBJECT and the moc include at the end. The registration holds for the whole
    // process.
    BrowserStandIn() { QDesktopServices::setUrlHandler(QStringLiteral("https"), this, "open"); }
    ~BrowserStandIn() override { QDesktopServices::unsetUrlHandler(QStringLiteral("https")); }
    QList<QUrl> opened;

public Q_SLOTS:
    void open(const QUrl& url) { opened << url; }
};

class AccountRoad : public road::RoadFixture {
protected:
    bool waitFor(const std::function<bool()>& condition) { return walk.waitFor(condition); }
    QString pages() const { return walk.pages().join(u','); }
    // Compares the whole page stack, so a page lying over the dashboard counts as not being on it.
    bool onDashboard() const { return walk.pages() == QStringList{AppRoutes::dashboardView}; }

    QString chooseFromProfileMenu(const QString& label) { return road::chooseFromProfileMenu(walk, label); }

    // Also empty when the dashboard is not on top, so a caller that expects no cards has to check
    // the page itself, as step 5 does.
    QStringList cardNames() const
    {
        QStringList names;
        if (DashboardView* dashboard = walk.top<DashboardView>())
            for (ProjectCardWidget* card : dashboard->cards())
                names << card->inputs().project.name;
        return names;
    }

};

// The walk's helpers answer with a text that is empty on success, so comparing it with QString()
// prints the reason for a failure. Each block ends its own SCOPED_TRACE, and a failed ASSERT ends
// the whole test because later steps build on earlier ones.
TEST_F(AccountRoad, TheProfileMenuOpensTheAccountScreensAndADeletedAccountStartsAfresh)
{
    const QString email = QStringLiteral("mary@account.example");
    const QString name = QStringLiteral("Mary Somerville");
    ControllerAccount& account = appContainer().read(controllerAccount);
    QString oldProject;
    {
        SCOPED_TRACE("step 1: sign-in with a new account, a project, back to the dashboard");
        ASSERT_EQ(walk.start(), QString());
        ASSERT_EQ(walk.signInNewUser(email, name), QString());
        ASSERT_EQ(walk.createWebProject(QStringLiteral("Old Shop")), QString());
        // Without an export path this becomes an empty string, which the folder check below turns
        // into a failure.
        oldProject = appContainer().read(ideSessionController).lastExportPath().value_or(QString());
        // The folder must exist now, or the check in step 4 that it is gone would pass without
        // anything having been deleted.
        ASSERT_TRUE(QFileInfo(oldProject).isDir());
        click(walk.top<ProjectEditorView>()->modeBar()->backButton());
        // Waits for a card as well as the page, since the list can fill after the dashboard shows.
        ASSERT_TRUE(waitFor([&] { return onDashboard() && !cardNames().isEmpty(); }))
            << "pages: " << pages().toStdString() << "; cards: " << cardNames().join(u',').toStdString();
    }

    {
        SCOPED_TRACE("step 2: the profile menu opens the profile for editing; its back bar leaves it");
        ASSERT_EQ(chooseFromProfileMenu(QStringLiteral("Edit profile")), QString());
        CompleteProfileView* profile = nullptr;
        // Each poll assigns the pointer, so once the wait succeeds it holds the page that the last
        // poll found.
        ASSERT_TRUE(waitFor([&] { return (profile = walk.top<CompleteProfileView>()) != nullptr; }))
            << "pages: " << pages().toStdString();
        EXPECT_TRUE(profile->isEditMode());
        EXPECT_EQ(walk.pages(), (QStringList{AppRoutes::dashboardView, AppRoutes::completeProfileView}))
            << "the profile is not pushed over the dashboard";
        auto* bar = profile->findChild<OrvaneToolbarBackBar*>();
        ASSERT_NE(bar, nullptr) << "the profile in edit mode has no back bar";
        click(bar->backButton());
        ASSERT_TRUE(waitFor([&] { return onDashboard(); })) << "the back bar left: " << pages().toStdString();
    }

    {
        SCOPED_TRACE("step 3: the legal pages go to the browser");
        // The pages live on the configured web host (none by default).
        AppSettings::instance().set(QString::fromLatin1(SettingKey::webHost), QStringLiteral("orvane.example"));
        // Has to be in place before the first menu choice, or the address would go to a real
        // browser. It lives only until the end of this block.
        BrowserStandIn browser;
        ASSERT_EQ(chooseFromProfileMenu(QStringLiteral("Terms and Conditions")), QString());
        ASSERT_EQ(chooseFromProfileMenu(QStringLiteral("Privacy Policy")), QString());
        // Waits for both addresses first. The list is then compared in order, so the terms must
        // have been handed over before the privacy policy.
        ASSERT_TRUE(waitFor([&] { return browser.opened.size() == 2; })) << browser.opened.size() << " pages opened";
        EXPECT_EQ(browser.opened, (QList<QUrl>{QUrl(QStringLiteral("https://orvane.example/terms-of-use")),
                                               QUrl(QStringLiteral("https://orvane.example/privacy-policy"))}));
        EXPECT_TRUE(onDashboard());
    }

    {
        SCOPED_TRACE("step 4: the account deleted through its confirmation signs the user out");
        ASSERT_EQ(chooseFromProfileMenu(QStringLiteral("Delete Account")), QString());
        DeleteAccountDialogWidget* dialog = nullptr;
        // The dialog is looked up under the window, as it is no entry of the page stack. The null
        // check comes first because polls run before the dialog exists.
        ASSERT_TRUE(waitFor([&] { return (dialog = window.findChild<DeleteAccountDialogWidget*>()) && dialog->isVisible(); }))
            << "no confirmation";
        ASSERT_EQ(dialog->entries().size(), 1) << "the confirmation does not list the project";
        // The button holds for five seconds before it deletes.
        EXPECT_FALSE(dialog->deleteButton()->isEnabled() && dialog->secondsLeft() == 0)
            << "the delete button does not hold";
        // All three must be true in the same poll, because a click on a button that is still
        // disabled would do nothing and the wait for the sign-in page would run out.
        ASSERT_TRUE(waitFor([&] {
            return dialog->secondsLeft() == 0 && dialog->deleteButton()->isEnabled() &&
                   dialog->deleteButton()->text() == QStringLiteral("Delete account");
        })) << "the delete button stays held: " << dialog->deleteButton()->text().toStdString();
        click(dialog->deleteButton());
        // The page stack and the account's state can change at different moments, so both are
        // waited for together.
        ASSERT_TRUE(waitFor([&] {
            return walk.pages() == QStringList{AppRoutes::signInView} && !account.isUserSignedIn();
        })) << "pages: " << pages().toStdString() << "; signed in: " << account.isUserSignedIn();
        // The deletion has to reach the disk as well: this is the path noted in step 1.
        EXPECT_FALSE(QFileInfo::exists(oldProject)) << "the project's folder is still there";
    }

    {
        SCOPED_TRACE("step 5: the same address signs in afresh: the profile wizard, no old project");
        ASSERT_EQ(walk.signInNewUser(email, name), QString());
        DashboardView* dashboard = walk.top<DashboardView>();
        ASSERT_NE(dashboard, nullptr);
        // An empty card list means nothing while the dashboard is still loading, so that state
        // must be over first.
        ASSERT_TRUE(waitFor([&] { return dashboard->body() != DashboardView::Body::loading; }));
        // Time for a late list to arrive before it is read.
        clock.advance(std::chrono::seconds(2));
        // Moving the clock does not deliver anything by itself; the real wait runs the event loop
        // so that pending work can finish.
        QTest::qWait(200);
        EXPECT_TRUE(cardNames().isEmpty()) << "old projects shown: " << cardNames().join(u',').toStdString();
        EXPECT_TRUE(account.isUserSignedIn());
    }
}

} // namespace

#include "road_account_test.moc"
