/*
 * Drives the account controller through sign-up, sign-in, restore at start, session takeover, live
 * document changes, sign-out and staff changes. Most tests arrange a state through the service
 * store or an injected fault, run a controller call, drain the event loop, and then compare the
 * recorded events, the held model, the stored document and the local copy. Time moves only when a
 * test advances the manual clock, so debounces, polling and time-outs are exact. Installation a
 * uses the application's registered store, and a second installation works on its own store over
 * the same file.
 */
#include "account_fixture.h"
#include "support/pending_result.h"

#include "orvane/platform/backend_problem.h"
#include "orvane/platform/plugin_registry.h"

#include "infra/clock/app_clock.h"

#include <QLoggingCategory>

namespace {

using namespace account_test;
using namespace std::chrono_literals;

// --- Sign-up and sign-in ---------------------------------------------------------

TEST_F(AccountFixture, ANewAccountIsCreatedOnlyWhenItsDocumentIsConfirmedMissing)
{
    signIn(*a);
    ASSERT_TRUE(a->controller->userModel());
    const QString uid = a->controller->userModel()->uid();
    EXPECT_TRUE(a->controller->isUserSignedIn());
    EXPECT_FALSE(a->controller->isSigningIn());
    EXPECT_TRUE(a->navigation->messages.isEmpty()) << a->navigation->messages.join("; ").toStdString();

    // The full write passed the store's rules: the privileged fields are at their defaults.
    const QVariantMap stored = a->document(uid);
    // These values are read back through the service store, so they show what was really written
    // and not what the controller holds.
    EXPECT_EQ(stored.value("userRole"), "member");
    EXPECT_EQ(stored.value("tokenBalance"), 0);
    EXPECT_EQ(stored.value("provider"), "google");
    EXPECT_EQ(stored.value("userProvider").toMap().value("email"), "ann@example.com");
    EXPECT_EQ(stored.value("sessionId"), "a-session-1");
    // Absent, not false: the first write leaves this field and the personal key out of the
    // document altogether.
    EXPECT_FALSE(stored.contains("isBanned"));
    EXPECT_FALSE(stored.contains("personalCursorApiKey"));

    const QStringList expected = {"clear local copy", "sign_up event", "sync profile", "route home",
                                  "analytics user", "watch support badge", "watch feedback badge",
                                  "load IDE settings"};
    QStringList seen = a->events;
    // The skills event is taken out before comparing, so neither its position nor how often it
    // occurs matters here. The remaining events must match exactly and in order.
    seen.removeAll("reconcile skills");
    EXPECT_EQ(seen, expected);
    EXPECT_EQ(a->navigation->route, AppRoutes::dashboardView);
    EXPECT_TRUE(a->controller->isSessionConfirmed());
    EXPECT_FALSE(a->storage->getUserModel()->contains("personalCursorApiKey"));
    EXPECT_EQ(console.startingWith("CRUDFirestore."), QStringList()) << "no write was refused";
}

TEST_F(AccountFixture, AnExistingAccountKeepsWhatOnlyTheBackendChanges)
{
    // Registers the account directly so its uid is known before the controller runs. The scripted
    // chooser later offers the same address, and the sign-in finds the document prepared under
    // this uid.
    const QString uid = a->accounts->signIn("ann@example.com", "Ann", {}, "google.com").value().uid;
    a->serviceWrite(uid, {{"userProvider", QVariantMap{{"displayName", "Ann Stored"}, {"photoURL", "https://p/ann.png"}}},
                          {"provider", "google"},
                          {"userRole", "admin"},
                          {"tokenBalance", 500},
                          // Values the client reads leniently; writing them back would change them.
                          {"personalCursorApiKey", " secret-key "},
                          {"marketplaceEarningsUsd", "12.5"},
                          {"salesRepCommissionPercent", 9},
                          {"city", "Lyon"},
                          {"createdAt", QDateTime(QDate(2025, 1, 1), QTime(0, 0), Qt::UTC)}});
    signIn(*a);

    const UserModel& model = *a->controller->userModel();
    EXPECT_EQ(model.userRole, UserRole::admin);
    EXPECT_EQ(model.tokenBalance, 500);
    // The chooser offers the name "Ann", so this shows that the stored name wins over the one from
    // Google.
    EXPECT_EQ(model.userProvider->displayName, "Ann Stored");
    EXPECT_EQ(model.userProvider->photoPath, "/photos/1.png");
    EXPECT_EQ(a->services->downloads, QStringList{"https://p/ann.png"});
    EXPECT_TRUE(a->events.contains("login event"));

    const QVariantMap stored = a->document(uid);
    EXPECT_EQ(stored.value("userRole"), "admin");
    EXPECT_EQ(stored.value("tokenBalance"), 500);
    // The spaces around the key and the text form of the earnings must survive. The model reads
    // "12.5" as the number 12.5, but writing that number back would change the stored type.
    EXPECT_EQ(stored.value("personalCursorApiKey"), " secret-key ");
    EXPECT_EQ(stored.value("marketplaceEarningsUsd"), "12.5");
    EXPECT_DOUBLE_EQ(model.marketplaceEarningsUsd, 12.5);
    EXPECT_EQ(stored.value("salesRepCommissionPercent"), 9);
    EXPECT_EQ(stored.value("city"), "Lyon");
    // Proves that the sign-in did write to the document, so the unchanged fields above were kept
    // by a partial write and not because nothing was written.
    EXPECT_EQ(stored.value("userProvider").toMap().value("lastAutoSignInTime").toDateTime(), clock.nowUtc());
    // The local name hides the fixture's capture, hence the explicit this.
    const QString console = this->console.messages().join('\n');
    EXPECT_FALSE(console.contains("secret-key"));
    EXPECT_FALSE(console.contains("CRUDFirestore.")) << "no write was refused";
}

TEST_F(AccountFixture, AFailedReadLeavesTheStoredAccountUntouched)
{
    const QString uid = a->accounts->signIn("ann@example.com", "Ann", {}, "google.com").value().uid;
    a->serviceWrite(uid, {{"userProvider", QVariantMap{{"displayName", "Ann"}}}, {"userRole", "admin"},
                          {"tokenBalance", 500}, {"provider", "google"}});
    const QVariantMap before = a->document(uid);
    // Fails one read of the user document. Taking that failure for a missing document would create
    // a new account over this one and reset the admin role and the balance of 500.
    a->documents->injectFault({StoreOperation::Get, "Users/", StoreErrorCode::Unavailable, 0ms, 1});

    signIn(*a);
    EXPECT_EQ(a->document(uid), before);
    // Comparing the document alone would miss a write of identical values, so the number of writes
    // is checked as well.
    EXPECT_EQ(a->userDocuments->writes, 0);
    EXPECT_EQ(a->navigation->messages, QStringList{ControllerAccount::afterSignInFailedMessage});
    EXPECT_FALSE(a->events.contains("sign_up event"));
    EXPECT_FALSE(a->events.contains("route home"));
    EXPECT_FALSE(a->controller->isListening());
    EXPECT_FALSE(a->controller->isSigningIn());
}

TEST_F(AccountFixture, InteractiveSignInFailures)
{
    struct Row {
        const char* what;
        std::function<void(Installation&)> arrange;
        QStringList messages;
        // Left empty where the row makes no claim about the console.
        QString printed;
    };
    // The Google step hands over `account` as it is, whatever it holds.
    const auto choosing = [](GoogleSignInAccount account) {
        // Replaces the whole Google step, so an account with no ID token, or with a forged one,
        // reaches the controller without passing through the local chooser. The account is
        // captured by value because the lambda outlives this call.
        return [account](Installation& i) {
            i.authentication->chooser = [account](QObject*) -> QCoro::Task<GoogleSignInAccount> { co_return account; };
        };
    };
    const Row rows[] = {
        {"not offered", [](Installation& i) { i.authentication->offersGoogle = false; },
         {ControllerAccount::googleUnavailableMessage}, {}},
        {"chooser closed", [](Installation& i) { i.choice.reset(); }, {}, "Google sign-in cancelled."},
        {"chooser failed", [](Installation& i) { i.choice = GoogleAccountChoice{"no address", "X"}; },
         {ControllerAccount::googleFailedMessage}, "GoogleSignInException: "},
        {"no ID token", choosing({.email = "ann@example.com"}), {ControllerAccount::missingIdTokenMessage}, {}},
        {"token refused", choosing({.idToken = "forged"}),
         {"The sign-in credential is not valid. Please try again."}, "FirebaseAuthException: "},
        {"the backend did not start",
         [](Installation&) {
             // The registry is shared by the whole process, so the entry must be removed at the
             // end of the round or it would affect later sign-ins.
             orvane::platform::PluginRegistry::instance().registerService<orvane::platform::BackendProblem>(
                 std::make_shared<orvane::platform::BackendProblem>(
                     orvane::platform::BackendProblem{"The disk that holds /data is full."}));
         },
         {"The disk that holds /data is full."}, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // The old installation is destroyed before the new one opens the same folder and store
        // file. Each row then starts with no messages, no user and the default chooser.
        a.reset();
        a = std::make_unique<Installation>("a", dir.path(), true);
        row.arrange(*a);
        int changes = 0;
        // Connected after the arranging step, so only the sign-in is counted: one change when
        // signing in begins and one when it ends.
        QObject::connect(a->controller.get(), &ControllerAccount::changed, [&] { ++changes; });
        console.clear();
        signIn(*a);
        EXPECT_EQ(a->navigation->messages, row.messages);
        if (!row.printed.isEmpty()) {
            EXPECT_EQ(console.startingWith(row.printed).size(), 1);
        }
        EXPECT_FALSE(a->controller->isSigningIn());
        EXPECT_EQ(changes, 2) << "on and off";
        EXPECT_FALSE(a->controller->userModel());
        EXPECT_FALSE(a->auth->currentUser());
        orvane::platform::PluginRegistry::instance().unregisterService<orvane::platform::BackendProblem>();
    }
}

// --- Restore at start ----------------------------------------------------------------

class AccountRestore : public AccountFixture {
protected:
    // A user signed in on an earlier run: document, local copy and auth session.
    void SetUp() override
    {
        AccountFixture::SetUp();
        signIn(*a);
        uid = a->controller->userModel()->uid();
        // Gives the account a balance that differs from a new account's 0. The listener takes it
        // up during the drain, and advancing by the debounce writes it to the local copy. Without
        // that advance the copy would still hold 0, and the tests that expect 42 from it would
        // fail.
        a->serviceWrite(uid, {{"tokenBalance", 42}});
        drainEvents();
        clock.advance(ControllerAccount::persistDebounce);
        restart();
        console.clear();
    }
    // A new start of installation a: a fresh controller over the same files.
    void restart()
    {
        // Only the controller is replaced; the storage, the auth session and the fakes carry on.
        // The installation's notification counter stays connected to the old controller, so a test
        // that counts changes after a restart has to connect its own.
        a->controller = std::make_unique<ControllerAccount>(a->dependencies());
        // Cleared after the replacement, so nothing recorded while the old controller was being
        // destroyed remains.
        a->events.clear();
    }
    QString uid;
};

TEST_F(AccountRestore, LoadsTheAccountWhenOnline)
{
    // A copy written before the key was kept out of it: read, but never printed.
    QVariantMap old = *a->storage->getUserModel();
    // Puts the key into the stored copy by hand, because the controller itself leaves it out.
    old.insert("personalCursorApiKey", "old-secret");
    a->storage->setUserModel(old);
    int changes = 0;
    QObject::connect(a->controller.get(), &ControllerAccount::changed, [&] { ++changes; });
    EXPECT_TRUE(runTask(a->controller->initSignIn()));
    EXPECT_TRUE(a->controller->isUserSignedIn());
    EXPECT_EQ(a->controller->userModel()->tokenBalance, 42);
    EXPECT_EQ(console.startingWith("Sign In Success").size(), 1);
    EXPECT_EQ(console.startingWith("json: ").size(), 1);
    EXPECT_EQ(changes, 1);
    EXPECT_FALSE(a->controller->isListening()) << "start-up starts the session itself";
    EXPECT_FALSE(console.messages().join('\n').contains("old-secret"));
    EXPECT_FALSE(a->storage->getUserModel()->contains("personalCursorApiKey")) << "rewritten without it";

    // Those lines trace a normal sign-in: a user's console, with the logging
    // rules as shipped, shows none of them (nor the stored copy or session ids).
    restart();
    console.clear();
    QLoggingCategory::setFilterRules(QString());
    EXPECT_TRUE(runTask(a->controller->initSignIn()));
    EXPECT_EQ(console.messages(), QStringList());
}

TEST_F(AccountRestore, OfflineTheLocalCopyIsNotUsed)
{
    // This failure differs from the offline flag in the next test: here the restore gives up and
    // holds no model, there it goes on with the local copy.
    a->services->clockFails = true;
    EXPECT_FALSE(runTask(a->controller->initSignIn()));
    EXPECT_EQ(console.startingWith("Not getStorage found").size(), 1);
    EXPECT_FALSE(a->controller->userModel());
    EXPECT_FALSE(a->controller->isUserSignedIn());
    EXPECT_TRUE(a->storage->getUserModel()) << "the copy stays for the next start";
}

TEST_F(AccountRestore, AFailedProbeKeepsTheLocalCopy)
{
    a->services->online = false;
    // Makes the document differ from the copy, 99 against 42, so the balance held afterwards tells
    // which of the two was used.
    a->serviceWrite(uid, {{"tokenBalance", 99}});
    EXPECT_TRUE(runTask(a->controller->initSignIn()));
    EXPECT_EQ(console.startingWith("No Internet").size(), 1);
    EXPECT_EQ(a->controller->userModel()->tokenBalance, 42) << "the local copy, not the document";
    EXPECT_TRUE(a->controller->isUserSignedIn());
}

TEST_F(AccountRestore, TimeOutsOfTheReloadAndOfTheRead)
{
    // The authentication reload: 10 s.
    a->auth->stallReload = true;
    // The result starts as true so that the later check for false proves the restore really
    // returned it.
    bool done = false;
    bool result = true;
    (void)[](ControllerAccount& controller, bool& done, bool& result) -> QCoro::Task<void> {
        // The controller and the flags arrive as reference parameters and not as captures. The
        // lambda object dies at the end of this statement while the coroutine is still suspended,
        // and captures would die with it.
        QCoro::Task<bool> restoring = controller.initSignIn();
        result = co_await restoring;
        done = true;
    }(*a->controller, done, result);
    drainEvents();
    // One millisecond short of the limit nothing has ended; the next millisecond ends it. The
    // stalled reload would take an hour, so only the time-out can finish the restore.
    clock.advance(ControllerAccount::authReloadTimeout - 1ms);
    EXPECT_FALSE(done);
    clock.advance(1ms);
    ASSERT_TRUE(done);
    EXPECT_FALSE(result);
    EXPECT_EQ(console.startingWith("Sign In Failed: auth reload timed out").size(), 1);
    EXPECT_TRUE(a->controller->userModel()) << "the local copy stays held";
    EXPECT_TRUE(a->storage->getUserModel());

    // The document read: 15 s, after which the held model goes; the copy stays
    // for the next start, as a time-out says nothing about the account.
    restart();
    a->auth->stallReload = false;
    // The read is delayed by 20 s and carries no error. With a limit of 15 s, the time-out is what
    // fails the restore and not the store.
    a->documents->injectFault({StoreOperation::Get, "Users/", std::nullopt, 20s, 1});
    done = false;
    (void)[](ControllerAccount& controller, bool& done, bool& result) -> QCoro::Task<void> {
        QCoro::Task<bool> restoring = controller.initSignIn();
        result = co_await restoring;
        done = true;
    }(*a->controller, done, result);
    drainEvents();
    clock.advance(ControllerAccount::userReadTimeout);
    ASSERT_TRUE(done);
    EXPECT_FALSE(result);
    EXPECT_EQ(console.startingWith("Sign In failed ").size(), 1);
    EXPECT_FALSE(a->controller->userModel());
    EXPECT_TRUE(a->storage->getUserModel());
    EXPECT_FALSE(a->events.contains("clear local copy"));
}

// With a gate before its writes (the start-up's routed screen drawn), the
// restore holds the account, synced, when it ends and writes nothing before
// the gate: then the document, the local copy and the sync's save. A sign-out
// before the gate leaves nothing of the account written.
TEST_F(AccountRestore, AtStartTheRestoreWritesNothingBeforeItsGate)
{
    // The restarted controller is not listening, so this reaches the document only. The document
    // now says 77 and the local copy 42, which lets the checks below tell them apart.
    a->serviceWrite(uid, {{"tokenBalance", 77}});
    const int writesBefore = a->userDocuments->writes;
    PendingVoid drawn;
    // The restore returns true while the gate is still closed, so it cannot be waiting for it. The
    // gate object is captured by reference and has to outlive the pending work.
    EXPECT_TRUE(runTask(a->controller->initSignIn(false, [&drawn] { return drawn.get(); })));
    EXPECT_EQ(a->controller->userModel()->tokenBalance, 77) << "the document's account is held";
    EXPECT_EQ(console.startingWith("Sign In Success").size(), 1);
    EXPECT_TRUE(a->events.contains("sync profile")) << "the sync's change is made on the held model at once";
    // Gives work that was queued too early its chance to run, so the unchanged counts below mean
    // something.
    drainEvents();
    EXPECT_EQ(a->userDocuments->writes, writesBefore);
    EXPECT_EQ(a->storage->getUserModel()->value("tokenBalance").toInt(), 42) << "the local copy waits too";
    EXPECT_FALSE(a->events.contains("save synced profile"));

    drawn.complete();
    drainEvents();
    // Exactly one write is expected: the synced profile is saved through the neighbours fake,
    // which this counter does not see.
    EXPECT_EQ(a->userDocuments->writes, writesBefore + 1);
    EXPECT_EQ(a->storage->getUserModel()->value("tokenBalance").toInt(), 77);
    EXPECT_TRUE(a->events.contains("save synced profile"));

    restart();
    PendingVoid later;
    EXPECT_TRUE(runTask(a->controller->initSignIn(false, [&later] { return later.get(); })));
    runTask(a->controller->signOut());
    // Counted after the sign-out, so its own writes are excluded and only those released by the
    // gate could raise the number.
    const int writesAtSignOut = a->userDocuments->writes;
    later.complete();
    drainEvents();
    EXPECT_EQ(a->userDocuments->writes, writesAtSignOut);
    EXPECT_FALSE(a->storage->getUserModel()) << "the sign-out's cleared copy stays cleared";
}

// A sync that fails after the gate signs out, as one before it would.
TEST_F(AccountRestore, ASyncThatFailsAfterTheGateSignsOut)
{
    a->neighbours->profileSaveFails = true;
    PendingVoid shown;
    EXPECT_TRUE(runTask(a->controller->initSignIn(false, [&shown] { return shown.get(); })));
    // The model must be held at this point; otherwise its absence at the end would not show that
    // the failed save signed the user out.
    ASSERT_TRUE(a->controller->userModel());
    shown.complete();
    drainEvents();
    EXPECT_EQ(console.startingWith("Sign In failed ").size(), 1);
    EXPECT_FALSE(a->controller->userModel());
    // A failed sync clears the local copy too, unlike a failed or timed-out read, which keeps it.
    EXPECT_FALSE(a->storage->getUserModel());
}

// A refused read at start-up drops the held model and keeps the copy, so the
// next start restores the account.
TEST_F(AccountRestore, AFailedReadAtStartKeepsTheLocalCopy)
{
    // The fault is used up by this one read, so the second start below reads the document
    // normally.
    a->documents->injectFault({StoreOperation::Get, "Users/", StoreErrorCode::Unavailable, 0ms, 1});
    EXPECT_FALSE(runTask(a->controller->initSignIn()));
    EXPECT_EQ(console.startingWith("Sign In failed ").size(), 1);
    EXPECT_FALSE(a->controller->userModel());
    ASSERT_TRUE(a->storage->getUserModel());
    EXPECT_EQ(a->storage->getUserModel()->value("tokenBalance").toInt(), 42);
    EXPECT_FALSE(a->events.contains("clear local copy"));

    restart();
    EXPECT_TRUE(runTask(a->controller->initSignIn())) << "the next start restores the account";
    EXPECT_EQ(a->controller->userModel()->tokenBalance, 42);
}

// --- Session and the live document ------------------------------------------------

TEST_F(AccountFixture, ASecondInstallationTakesTheSessionOver)
{
    signIn(*a);
    const QString uid = a->controller->userModel()->uid();
    ASSERT_TRUE(a->controller->isSessionConfirmed());

    // Works on its own store instead of the registered one, because the registry holds the store
    // of installation a and b would otherwise act through it.
    b = std::make_unique<Installation>("b", dir.path(), false);
    signIn(*b);
    EXPECT_EQ(b->navigation->route, AppRoutes::dashboardView);
    EXPECT_TRUE(b->controller->isSessionConfirmed());
    EXPECT_EQ(a->document(uid).value("sessionId"), "b-session-1");

    // Installation a learns of the new session id only when its store polls the shared file. Until
    // then it still believes the session is its own.
    poll();
    EXPECT_EQ(a->navigation->route, AppRoutes::multiAccountView);
    EXPECT_FALSE(a->controller->userModel());
    EXPECT_FALSE(a->auth->currentUser());
    EXPECT_FALSE(a->storage->getUserModel());
    EXPECT_FALSE(a->controller->isListening());

    // The installation that took over stays; later changes reach it only.
    a->serviceWrite(uid, {{"tokenBalance", 7}});
    poll();
    EXPECT_EQ(b->controller->userModel()->tokenBalance, 7);
    // The balance change leaves the session id alone, so b still finds its own id in the document
    // and stays where it is.
    EXPECT_EQ(b->navigation->route, AppRoutes::dashboardView);
    EXPECT_EQ(a->navigation->route, AppRoutes::multiAccountView);
}

TEST_F(AccountFixture, AnUnconfirmedSessionIgnoresOtherIdsButNotABan)
{
    signIn(*a);
    const QString uid = a->controller->userModel()->uid();
    // A new session whose id never reaches the document.
    a->documents->injectFault({StoreOperation::Write, "Users/", StoreErrorCode::Unavailable, 0ms, 1});
    // Starts a second session whose id fails to be written. The document keeps a-session-1, so the
    // controller holds an id that it has not seen confirmed.
    runTask(a->controller->initSession());
    drainEvents();
    EXPECT_FALSE(a->controller->isSessionConfirmed());
    EXPECT_EQ(a->document(uid).value("sessionId"), "a-session-1") << "the previous id";

    a->serviceWrite(uid, {{"sessionId", "elsewhere"}, {"tokenBalance", 5}});
    drainEvents();
    EXPECT_EQ(a->navigation->route, AppRoutes::dashboardView) << "not taken as another device";
    // The whole snapshot is passed over and not just its session id: the balance of 5 that came
    // with it is not taken.
    EXPECT_EQ(a->controller->userModel()->tokenBalance, 0);

    // The document still carries the foreign session id, yet the ban is applied, and so is its
    // removal below.
    a->serviceWrite(uid, {{"isBanned", true}});
    drainEvents();
    EXPECT_TRUE(a->controller->userModel()->isBanned);
    EXPECT_EQ(a->navigation->route, AppRoutes::accountBannedView);
    a->serviceWrite(uid, {{"isBanned", false}});
    drainEvents();
    EXPECT_EQ(a->navigation->route, AppRoutes::dashboardView);
}

// At start-up the session's listeners wait for the routed screen's first
// frame; a sign-out or a newer session before it starts none of them.
TEST_F(AccountFixture, ASessionsListenersCanWaitAndASignOutMeanwhileStartsNone)
{
    signIn(*a);
    const QString uid = a->controller->userModel()->uid();
    a->events.clear();
    PendingVoid drawn;
    // The call returns although the gate is closed; writing the session id and starting the
    // listeners are left for when it opens.
    runTask(a->controller->initSession([&drawn] { return drawn.get(); }));
    drainEvents();
    EXPECT_NE(a->document(uid).value("sessionId"), "a-session-2") << "nothing is written before the gate";
    EXPECT_FALSE(a->controller->isListening());
    EXPECT_FALSE(a->events.contains("watch support badge"));
    drawn.complete();
    drainEvents();
    EXPECT_EQ(a->document(uid).value("sessionId"), "a-session-2");
    EXPECT_TRUE(a->controller->isListening());
    EXPECT_TRUE(a->controller->isSessionConfirmed());
    // Two watches are expected, one for the support badge and one for the feedback badge.
    EXPECT_EQ(a->events.filter("watch").size(), 2);

    for (const bool signOut : {true, false}) {
        SCOPED_TRACE(signOut ? "signed out" : "a newer session");
        // The first round ends signed out, so the second has to sign in again before it can start
        // a session.
        if (!a->controller->isUserSignedIn())
            signIn(*a);
        PendingVoid older;
        runTask(a->controller->initSession([&older] { return older.get(); }));
        if (signOut)
            runTask(a->controller->signOut());
        else
            runTask(a->controller->initSession());
        // Recorded and not fixed in advance, because a sign-out and a newer session may leave
        // different states. Opening the older gate must not change whichever one it is.
        const bool listening = a->controller->isListening();
        // Removes the watches started by the newer session, so any found later would come from the
        // outdated one.
        a->events.clear();
        older.complete();
        drainEvents();
        EXPECT_EQ(a->controller->isListening(), listening);
        EXPECT_TRUE(a->events.filter("watch").isEmpty()) << a->events.join(", ").toStdString();
    }
}

TEST_F(AccountFixture, OnlyChangesTheScreensShowReplaceTheModelAndItIsStoredAfter400ms)
{
    signIn(*a);
    const QString uid = a->controller->userModel()->uid();
    const UserModel before = *a->controller->userModel();
    const int notified = a->notifications;
    const int stores = a->localCopy->stores;

    a->serviceWrite(uid, {{"city", "Porto"}, {"salesMonthKey", "2026-01"}, {"aiModelDiscountPercent", 10}});
    drainEvents();
    // Compares the complete model, so not even the changed city is taken from this snapshot. It
    // arrives later, together with the first balance change.
    EXPECT_EQ(*a->controller->userModel(), before);
    EXPECT_EQ(a->notifications, notified);
    EXPECT_FALSE(a->controller->hasPendingLocalStore());

    a->serviceWrite(uid, {{"tokenBalance", 300}});
    drainEvents();
    a->serviceWrite(uid, {{"tokenBalance", 310}});
    drainEvents();
    EXPECT_EQ(a->controller->userModel()->tokenBalance, 310);
    EXPECT_EQ(a->controller->userModel()->city, "Porto") << "the whole snapshot is taken";
    // Each balance change notifies by itself, while their local stores are combined into one.
    EXPECT_EQ(a->notifications, notified + 2);
    // A rotated referral code, shown by the sales dashboard.
    a->serviceWrite(uid, {{"salesReferralCode", "AB23CD45"}});
    drainEvents();
    EXPECT_EQ(a->controller->userModel()->salesReferralCode, "AB23CD45");
    EXPECT_EQ(a->notifications, notified + 3);
    // The clock has stood still since the first change, so all of them fall into one 400 ms wait:
    // nothing is stored at 399 ms and one store follows at 400 ms.
    clock.advance(ControllerAccount::persistDebounce - 1ms);
    EXPECT_EQ(a->localCopy->stores, stores);
    clock.advance(1ms);
    EXPECT_EQ(a->localCopy->stores, stores + 1) << "one store for both changes";
    EXPECT_EQ(a->storage->getUserModel()->value("tokenBalance"), 310);

    // A cancelled listener drops the pending store.
    a->serviceWrite(uid, {{"tokenBalance", 320}});
    drainEvents();
    a->controller->cancelStreamUser();
    // One second is well past the debounce, so a store that was still pending would have run by
    // now.
    clock.advance(1s);
    EXPECT_EQ(a->localCopy->stores, stores + 1);
}

TEST_F(AccountFixture, TheBanGateFollowsTheDocumentBothWays)
{
    signIn(*a);
    const QString uid = a->controller->userModel()->uid();
    a->serviceWrite(uid, {{"isBanned", true}});
    drainEvents();
    EXPECT_EQ(a->navigation->route, AppRoutes::accountBannedView);
    a->serviceWrite(uid, {{"tokenBalance", 1}});
    drainEvents();
    // The balance change delivers another snapshot of a banned user. The count stays at 1 because
    // the route already shows the ban.
    EXPECT_EQ(a->events.count("go " + AppRoutes::accountBannedView), 1) << "already there";
    a->serviceWrite(uid, {{"isBanned", false}});
    drainEvents();
    EXPECT_EQ(a->navigation->route, AppRoutes::dashboardView);

    // Without a navigator nothing moves.
    a->navigation->hasNavigator = false;
    a->serviceWrite(uid, {{"isBanned", true}});
    drainEvents();
    // The ban still reaches the held model; only the change of route depends on the navigator.
    EXPECT_TRUE(a->controller->userModel()->isBanned);
    EXPECT_EQ(a->navigation->route, AppRoutes::dashboardView);
}

TEST_F(AccountFixture, APhotoIsDownloadedOnlyWhenItsAddressChanges)
{
    signIn(*a);
    const QString uid = a->controller->userModel()->uid();
    const auto photo = [&](const QVariant& url) {
        a->serviceWrite(uid, {{"userProvider", QVariantMap{{"photoURL", url}, {"displayName", "Ann"}}}});
        drainEvents();
    };
    photo("https://p/1.png");
    photo("https://p/1.png");
    EXPECT_EQ(a->services->downloads, QStringList{"https://p/1.png"});
    EXPECT_EQ(a->controller->userModel()->userProvider->photoPath, "/photos/1.png");
    // Removing the address makes the controller forget it, so the same address counts as new on
    // the next write. That gives two downloads for three writes of the same URL.
    photo(QVariant());
    photo("https://p/1.png");
    EXPECT_EQ(a->services->downloads, (QStringList{"https://p/1.png", "https://p/1.png"}));
}

// --- Sign-out and staff changes ---------------------------------------------------

TEST_F(AccountFixture, SignOutStopsEverythingInOrderThenRoutes)
{
    signIn(*a);
    a->events.clear();
    // Stopping the project sync is made to fail, to show that the steps after it, the auth
    // sign-out among them, still run.
    a->neighbours->projectSyncFails = true;
    runTask(a->controller->signOut());
    // The listeners and badges are cancelled before the auth sign-out, while a user is still
    // signed in, and the route changes last. Deleting the account goes to the sign-in view first
    // instead.
    const QStringList expected = {"cancel dashboard search", "cancel invitations", "cancel support badge",
                                  "cancel feedback badge", "stop project sync", "auth sign-out",
                                  "google sign-out", "clear local copy", "analytics user none",
                                  "reconcile skills", "go " + AppRoutes::signInView};
    EXPECT_EQ(a->events, expected);
    EXPECT_FALSE(a->controller->userModel());
    EXPECT_FALSE(a->controller->isListening());
    EXPECT_FALSE(a->controller->isUserSignedIn());
    EXPECT_EQ(a->documents->signedInUid(), QString());
}

TEST_F(AccountFixture, StaffChangesApplyToTheHeldModel)
{
    a->controller->applyTokenBalance(5); // nothing held: nothing happens
    EXPECT_EQ(a->notifications, 0);
    signIn(*a);
    a->events.clear();
    const int notified = a->notifications;

    a->controller->applyTokenBalance(80);
    a->controller->applyTokenBalance(80);
    EXPECT_EQ(a->controller->userModel()->tokenBalance, 80);
    // The copy is already up to date although the clock has not moved, so a staff change is stored
    // at once and does not wait for the debounce.
    EXPECT_EQ(a->storage->getUserModel()->value("tokenBalance"), 80);
    // The second call with 80 changes nothing and does not notify.
    EXPECT_EQ(a->notifications, notified + 1);

    a->controller->applyBannedFromAdmin(true);
    EXPECT_EQ(a->navigation->route, AppRoutes::accountBannedView);
    a->controller->applyBannedFromAdmin(false);
    EXPECT_EQ(a->navigation->route, AppRoutes::dashboardView);

    struct Row {
        QString key;
        std::optional<QString> held;
        bool restarts;
    };
    // The rows build on each other, each starting from the key the one before it left. "  k-1  "
    // is trimmed and replaces no key, so the sidecar restarts; " k-1 " trims to the key already
    // held and nothing happens. "   " trims to nothing and removes k-2, which is a change, while
    // the last row finds no key to remove.
    const Row rows[] = {
        {"  k-1  ", "k-1", true}, {"k-1", "k-1", false}, {" k-1 ", "k-1", false},
        {"k-2", "k-2", true},     {"   ", std::nullopt, true}, {"", std::nullopt, false},
    };
    for (const Row& row : rows) {
        // Cleared for each row, as a restart left over from an earlier one would hide a missing or
        // unwanted restart here.
        a->events.clear();
        a->controller->applyCursorApiKeyFromAdmin(row.key);
        EXPECT_EQ(a->controller->userModel()->personalCursorApiKey, row.held) << qPrintable(row.key);
        EXPECT_EQ(a->events.contains("restart sidecar"), row.restarts) << qPrintable(row.key);
        EXPECT_EQ(a->events.contains("personal key changed"), row.restarts) << qPrintable(row.key);
        EXPECT_FALSE(a->storage->getUserModel()->contains("personalCursorApiKey"));
    }
    EXPECT_FALSE(console.messages().join('\n').contains("k-2"));
}

} // namespace
