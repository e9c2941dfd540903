/*
 * Builds the user directory over made-up accounts for three screenshots, with the real controller
 * and view but no real backend. Each view factory calls directory(), which wires a sample session,
 * backend and signed-in user together and, for two of the views, opens a dialog by timer. The
 * session and the signed-in user both resolve to the first sample account, so controller and view
 * agree on who is acting. Writes report success but store nothing, so a fresh read returns the
 * original accounts.
 */
#include "view/user_admin_view/user_admin_view_screenshots.h"

#include "controller/app_wiring/navigator_back_destination_source.h"
#include "controller/user_admin_controller/controller_user_admin.h"
#include "infra/clock/app_clock.h"
#include "infra/crash/guarded_scope.h"
#include "view/user_admin_view/user_admin_view.h"
#include "widgets/sales_view/sales_signed_in_user.h"
#include "widgets/user_admin_view/user_admin_dialogs.h"

#include <QMainWindow>
#include <QTimer>

namespace {

QVariantMap account(const char* uid, const char* name, const char* email, const char* role, qint64 tokens)
{
    return {{"uid", uid},
            {"userProvider", QVariantMap{{"uid", uid}, {"displayName", name}, {"email", email}}},
            {"userRole", role},
            {"tokenBalance", tokens}};
}

// Order matters: the first entry becomes the acting administrator, and directory() picks its
// dialog subject by position. The entries vary on purpose: a key, a ban with a zero balance, an
// empty email and different roles.
QList<QVariantMap> sampleAccounts()
{
    QVariantMap cleo = account("cleo", "Cleo Marsh", "cleo.marsh@example.com", "member", 480000);
    cleo.insert("personalCursorApiKey", "key_sample_4f9c2a7be81d6035c9e4a1f7");
    QVariantMap dan = account("dan", "Dan Whitlow", "dan.whitlow@example.com", "member", 0);
    dan.insert("isBanned", true);
    return {account("owner", "Sam Rivera", "sam.rivera@example.com", "superadmin", 2500000),
            account("ana", "Ana Ribeiro", "ana.ribeiro@example.com", "sales", 1250000),
            cleo,
            dan,
            account("maya", "Maya Chen", "maya.chen@example.com", "salesmanager", 92000),
            account("root", "Root Admin", "", "admin", 1500)};
}

class UserAdminSampleSession final : public UserAdminSession {
public:
    std::optional<UserModel> actingUser() override { return owner(); }
    void applyTokenBalance(qint64) override {}
    void applyBanned(bool) override {}
    void applyCursorApiKey(const QString&) override {}
    static UserModel owner()
    {
        return UserModel::fromDirectoryMap(sampleAccounts().first(), AppClock::instance().nowUtc());
    }
};

class SampleBackend final : public UserAdminBackend {
public:
    QCoro::Task<std::optional<QList<QVariantMap>>> readUsers() override { co_return sampleAccounts(); }
    QCoro::Task<bool> mergeUser(QString, QVariantMap) override { co_return true; }
    // The replies mimic success. The token reply echoes the requested amount as the new balance,
    // so a request for 500 answers 500 whatever the account held before.
    QCoro::Task<Reply> setBanned(QString, bool) override { co_return QVariantMap{{"ok", true}}; }
    QCoro::Task<Reply> setTokenBalance(QString, QString, qint64 amount, QString) override
    {
        co_return QVariantMap{{"tokenBalance", amount}};
    }
    QCoro::Task<QDateTime> networkNowUtc() override { co_return AppClock::instance().nowUtc(); }
    QDateTime localNowUtc() override { return AppClock::instance().nowUtc(); }
    QVariant fieldRemoval() override { return {}; }
};

class SampleAdminUser final : public SalesSignedInUser {
public:
    std::optional<UserModel> user() const override { return UserAdminSampleSession::owner(); }
};

// `dialog` is 0 for the plain directory, 1 for the token dialog and any other positive number for
// the key dialog.
QWidget* directory(QMainWindow* window, int dialog)
{
    auto* controller =
        new ControllerUserAdmin({std::make_shared<UserAdminSampleSession>(), std::make_shared<SampleBackend>()});
    auto* user = new SampleAdminUser();
    auto* view = new UserAdminView(*controller, *user, NavigatorBackDestinationSource::application(),
                                   std::make_shared<UserAdminView::Neighbours>());
    // The view takes both by reference in its constructor, so they have to exist first; parenting
    // them afterwards makes them die with the view.
    controller->setParent(view);
    user->setParent(view);
    if (dialog > 0) {
        QPointer<QMainWindow> host(window);
        // The view is the timer's context, so destroying it within the 300 ms cancels the
        // callback. The guarded pointers cover the window and the controller, and the size check
        // keeps at(2) in range if loading has not finished.
        QPointer<ControllerUserAdmin> guard(controller);
        // Once the directory is shown and loaded.
        QTimer::singleShot(300, view, [host, guard, dialog] {
            if (!host || !guard || guard->users().size() < 3)
                return;
            const UserModel cleo = guard->users().at(2);
            if (dialog == 1)
                GuardedScope::start(showUserAdminTokenDialog(host, *guard, cleo));
            else
                GuardedScope::start(showUserAdminCursorKeyDialog(host, *guard, cleo));
        });
    }
    return view;
}

} // namespace

ScreenshotViews userAdminScreenshotViews()
{
    return {{QStringLiteral("user-admin"), [](QMainWindow* window) { return directory(window, 0); }},
            {QStringLiteral("user-admin-token"), [](QMainWindow* window) { return directory(window, 1); }},
            {QStringLiteral("user-admin-key"), [](QMainWindow* window) { return directory(window, 2); }}};
}
