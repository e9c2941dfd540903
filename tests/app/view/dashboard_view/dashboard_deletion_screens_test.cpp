// Deleting through the real screens, offscreen, wired as the host wires the
// application over the embedded backend: a signed-in owner deletes a project
// from its card's dialog (its cloud data and its managed folder go, another
// user's project stays), then deletes the account from the profile menu (the
// user document and the ledger rows go, the sign-in ends).

#include "controller/account_controller/controller_account.h"
#include "controller/app_controllers/app_controllers.h"
#include "controller/dashboard_controller/controller_dashboard.h"
#include "firebase/auth/local_account_registry.h"
#include "firebase/local_backend.h"
#include "firebase/store/local_document_backend.h"
#include "infra/clock/app_store_clock.h"
#include "infra/locale/get_storage_helper.h"
#include "infra/navigation_service/app_routes.h"
#include "infra/settings/app_settings.h"
#include "main/orvane_builder_app.h"
#include "orvane/platform/firebase/document_store.h"
#include "orvane/platform/google_sign_in.h"
#include "orvane/platform/plugin_registry.h"
#include "orvane/platform/secure_storage.h"
#include "remote/services/internet_probe.h"
#include "remote/services/services.h"
#include "secure_storage/file_secure_storage.h"
#include "services/ide/ide_task_progress_helper.h"
#include "services/project/project_export_helper.h"
#include "support/coro_test.h"
#include "support/fake_clock.h"
#include "support/fake_window_manager.h"
#include "support/qt_printers.h"
#include "view/dashboard_view/dashboard_view.h"
#include "view/sign_in_view/sign_in_view.h"
#include "widgets/account/account_entrance.h"
#include "widgets/account/sign_in_button_widget.h"
#include "widgets/common/dialog/orvane_modal_route.h"
#include "widgets/common/snack_bar/orvane_scaffold_messenger.h"
#include "widgets/common/ui_utils/navigation/orvane_navigator.h"
#include "widgets/dashboard_view/dashboard_profile_menu_widget.h"
#include "widgets/dashboard_view/delete_account_dialog_widget.h"
#include "widgets/dashboard_view/delete_project_dialog_widget.h"
#include "widgets/dashboard_view/project_card_widget.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLabel>
#include <QMainWindow>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;
using orvane::platform::GoogleAccountCandidate;
using orvane::platform::GoogleAccountChoice;
using orvane::platform::PluginRegistry;
using orvane::platform::firebase::ActingUser;

// The seeded project document, its managed folder and the dialog checks all use this one id, so a
// change here moves every one of them together.
const QString projectId = QStringLiteral("3f2b6c1e-0a4d-4e8b-9c7f-1d2e3f4a5b6c");

// Each test starts on the sign-in screen with nobody signed in, over a backend already filled for
// Ada. Two identities are at work: the screens act as Ada, while put() and exists() act as the
// service user, so the checks still work after her account and sign-in are gone.
class DeletionScreens : public ::testing::Test {
protected:
    void SetUp() override
    {
        AccountEntrance::setAnimationsEnabled(false);
        // FakeClockScope is a member, so the fake clock is in place before the backend is started
        // here. A failed ASSERT in SetUp leaves this function and keeps the test body from
        // running.
        auto started = orvane::platform::firebase::LocalBackend::start({folder.filePath("backend"), appStoreClock()});
        ASSERT_TRUE(started.ok()) << started.error().toStdString();
        backend = started.value();
        backend->registerPlugins();
        // The account picker answers at once with a fixed choice, so no test waits for a person.
        // Its email must equal the one passed to signIn() below, because the documents are seeded
        // under that account's uid.
        backend->registerAuthPlugins(folder.filePath("auth_session.json"),
                                     [](QObject*, QList<GoogleAccountCandidate>)
                                         -> QCoro::Task<std::optional<GoogleAccountChoice>> {
                                         co_return GoogleAccountChoice{"ada@analytical.example", "Ada King"};
                                     });
        PluginRegistry::instance().registerService<orvane::platform::SecureStorage>(
            std::make_shared<orvane::secure_storage::FileSecureStorage>(folder.filePath("secure.json")));
        // These settings belong to the whole process and send the application's traffic to this
        // fixture's backend, which is why they must be set before the application is built.
        AppSettings::instance().set(SettingKey::endpointTemplate, backend->endpointTemplate());
        AppSettings::instance().set(SettingKey::networkTimeUrl, backend->serverRootUrl());
        AppSettings::instance().set(SettingKey::internetProbeHost, QString());
        appContainer().read(backendServices).internetProbe().setLookup({});
        runTask(appContainer().read(localKeyValueStore).init());
        service = backend->documents()->storeActingAs(ActingUser::service());

        // A member whose profile is complete, so that sign-in lands on the dashboard.
        uid = backend->accounts()->signIn("ada@analytical.example", "Ada King", {}, "google.com").value().uid;
        put("Users/" + uid, {{"userProvider", QVariantMap{{"uid", uid},
                                                          {"displayName", "Ada King"},
                                                          {"email", "ada@analytical.example"},
                                                          {"emailVerified", true},
                                                          {"phoneNumber", "+447400123456"}}},
                             {"provider", "google"},
                             {"userRole", "member"},
                             {"country", "United Kingdom"},
                             {"companyName", "Analytical Engines"},
                             {"profileComplete", true}});
        // This ledger row names the user both in its id and in userUid. The first test expects it
        // to vanish with the account.
        put("Billing/commerce/TransactionHistory/grant-" + uid, {{"userUid", uid}, {"amount", 0}});
        // Ada appears as ownerUid, in memberUids and in memberRoles. The three must agree for the
        // project to count as hers throughout.
        put("Projects/" + projectId, {{"name", "Harbor Coffee"},
                                      {"nameSortKey", "harbor coffee"},
                                      {"typeId", "web_basic"},
                                      {"ownerUid", uid},
                                      {"memberUids", QVariantList{uid}},
                                      {"memberRoles", QVariantMap{{uid, "owner"}}},
                                      {"createdAt", clock.nowUtc()},
                                      {"updatedAt", clock.nowUtc()}});
        // The chat lies beneath the project's path, while the invitation sits in another
        // collection and points to the project only through its projectId field. Together they
        // show whether a deletion reaches past the project document.
        put("Projects/" + projectId + "/Chats/c1", {{"title", "chat"}});
        put("Notifications/invite-1", {{"type", "invitation"}, {"projectId", projectId}});
        // A control that must survive: a deletion that ignored the owner would take this project
        // too.
        put("Projects/elsewhere", {{"name", "Not Ada's"}, {"ownerUid", "someone"}, {"memberUids", QVariantList{"someone"}}});

        // Cleared before the path is computed, so that it cannot come from a root cached by an
        // earlier test in the same process.
        ProjectExportHelper::clearCachedRoots();
        managedFolder = runTask(ProjectExportHelper::computeProjectPath(projectId));
        // The folder has to exist beforehand, or the later check that it is gone would pass
        // without anything having been deleted.
        ASSERT_TRUE(QDir().mkpath(managedFolder + "/app"));

        // setCentralWidget() hands the application widget to the window, which deletes it; root is
        // only a borrowed pointer.
        root = new OrvaneBuilderApp(OrvaneBuilderApp::applicationOptions(&manager, AppRoutes::signInView), &window);
        window.setCentralWidget(root);
        window.resize(1280, 860);
        window.show();
        OrvaneScaffoldMessenger::install(&window);
        QApplication::setActiveWindow(&window);
        // Lets the queued start-up work run, so that top() already gives the sign-in page when a
        // test body begins.
        drainEvents();
    }

    // Undoes what SetUp and the tests changed in process-wide objects, since those outlive the
    // fixture and would leak into the next test. The window and the backend are still alive here,
    // because members are destroyed only after TearDown.
    void TearDown() override
    {
        AccountEntrance::setAnimationsEnabled(true);
        AppSettings::instance().set(SettingKey::endpointTemplate, QString());
        AppSettings::instance().set(SettingKey::networkTimeUrl, QString());
        PluginRegistry::instance().clear();
        // The presenter set by recordProgressPanels() captures this fixture, so it must be removed
        // before the fixture dies. Clearing it is needed only after that call, but is done for
        // every test.
        IdeTaskProgressHelper::setDialogPresenter(std::nullopt);
        QDir(QFileInfo(managedFolder).absolutePath()).removeRecursively();
    }

    // Signs in from the sign-in screen and waits for the dashboard's first page.
    DashboardView* signInToDashboard()
    {
        // Null means that the application was not on the sign-in page or that the dashboard did
        // not appear in time; callers assert on it before going on.
        auto* signIn = qobject_cast<SignInView*>(top());
        if (!signIn)
            return nullptr;
        QTest::mouseClick(signIn->googleButton(), Qt::LeftButton);
        // The wait ends as soon as the dashboard is the top page. Its projects may still be
        // loading, so a test that needs them has to wait again.
        if (!waitFor([this] { return qobject_cast<DashboardView*>(top()) != nullptr; }))
            return nullptr;
        return qobject_cast<DashboardView*>(top());
    }
    // Records every opening of the task progress panel (none opens: no window).
    void recordProgressPanels()
    {
        IdeTaskProgressHelper::setDialogPresenter(IdeTaskProgressHelper::DialogPresenter{
            [this] {
                // An opening without a snapshot is recorded under a placeholder title, so an empty
                // list proves that no panel was asked for, not merely that none had a title.
                const auto shown = IdeTaskProgressHelper::currentSnapshot();
                progressPanels << (shown ? shown->title : QStringLiteral("(untitled)"));
                return false;
            },
            {}});
    }

    // A failed write is fatal for the test but returns only from put(), so the calling code runs
    // on to its next line.
    void put(const QString& path, const QVariantMap& data) { ASSERT_TRUE(runTask(service->setDocument(path, data)).ok()); }
    // Reads the store afresh on each call and runs the read to its end, which lets it serve as a
    // condition in waitFor().
    bool exists(const QString& path) { return runTask(service->getDocument(path)).value().exists; }
    QWidget* top() const { return root->navigator()->topPage(); }

    // Waits (bounded in real time: loopback traffic) while the program's clock
    // moves on 50 ms a round (the panel's hold, the dialogs' countdowns).
    bool waitFor(const std::function<bool()>& condition)
    {
        // Two clocks run here. Each round spends about 5 ms of real time and moves the program's
        // clock by 50 ms, so a countdown of 5 s takes 100 rounds, or at least half a second of
        // real waiting. A condition that already holds moves the clock not at all.
        QElapsedTimer elapsed;
        elapsed.start();
        while (!condition()) {
            // The limit is measured in real time because the fake clock runs ahead: it would pass
            // 60 s after 1200 rounds, perhaps only 6 s into the wait, while backend replies could
            // still be on their way.
            if (elapsed.elapsed() > 60000)
                return false;
            QTest::qWait(5);
            clock.advance(50ms);
        }
        drainEvents();
        return true;
    }
    // Looks only inside the topmost modal route of the window. Null covers both no open dialog and
    // a dialog of another type, so the call can be repeated in a wait condition until the right
    // one appears.
    template <class T>
    T* dialog()
    {
        OrvaneModalRoute* route = OrvaneModalRoute::topOf(&window);
        return route ? route->findChild<T*>() : nullptr;
    }

    // Declaration order matters, as members are destroyed in reverse: the window with the
    // application goes first, then the fixture's hold on the backend, then the clock, and last the
    // folder with the backend's files.
    QTemporaryDir folder;
    FakeClock clock{QDateTime(QDate(2026, 3, 2), QTime(9, 0), Qt::UTC)};
    FakeClockScope clockScope{clock};
    std::shared_ptr<orvane::platform::firebase::LocalBackend> backend;
    std::shared_ptr<orvane::platform::firebase::DocumentStore> service;
    FakeWindowManager manager;
    QMainWindow window;
    OrvaneBuilderApp* root = nullptr;
    QString uid;
    // Kept from SetUp so that a test can look for the folder after the project's record is gone.
    QString managedFolder;
    QStringList progressPanels;
};

} // namespace

// Both deletions run in one session, so the account is deleted when Ada no longer owns a project.
// The test below covers an account that still has some.
TEST_F(DeletionScreens, AnOwnerDeletesAProjectThenTheAccount)
{
    auto* signIn = qobject_cast<SignInView*>(top());
    ASSERT_NE(signIn, nullptr);
    QTest::mouseClick(signIn->googleButton(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([this] { return qobject_cast<DashboardView*>(top()) != nullptr; }));
    auto* dashboard = qobject_cast<DashboardView*>(top());
    ProjectCardWidget* card = nullptr;
    // Cards appear only once the project list has loaded, so the list is searched again on every
    // round.
    ASSERT_TRUE(waitFor([&] {
        for (ProjectCardWidget* candidate : dashboard->cards())
            if (candidate->inputs().project.uid == projectId)
                card = candidate;
        return card != nullptr;
    })) << "no card of the project";

    {
        SCOPED_TRACE("the project, from its card");
        // The menu choice is handed to the card directly; from the dialog onwards the test uses
        // real mouse clicks.
        card->select("delete");
        DeleteProjectDialogWidget* ask = nullptr;
        // The dialog is looked up anew each round, and its button must be enabled before the
        // click, since a disabled button ignores the mouse. The moving clock in waitFor() lets a
        // countdown on the button run out.
        ASSERT_TRUE(waitFor([&] { return (ask = dialog<DeleteProjectDialogWidget>()) && ask->deleteButton()->isEnabled(); }));
        QTest::mouseClick(ask->deleteButton(), Qt::LeftButton);
        // The cloud data and the folder are waited for together, because the test does not depend
        // on which goes first.
        ASSERT_TRUE(waitFor([&] { return !exists("Projects/" + projectId) && !QFileInfo::exists(managedFolder); }))
            << "the project or its folder is still there";
        // In a Firestore-style store, deleting a document leaves its subcollections in place, so
        // the chat needs a check of its own.
        EXPECT_FALSE(exists("Projects/" + projectId + "/Chats/c1"));
        EXPECT_FALSE(exists("Notifications/invite-1"));
        EXPECT_TRUE(exists("Projects/elsewhere"));
        // The controller's list in memory must drop the project as well, not just the store.
        EXPECT_FALSE(appContainer().read(dashboardController).projectById(projectId).has_value());
    }

    {
        SCOPED_TRACE("the account, from the profile menu");
        ASSERT_NE(dashboard->profileMenu(), nullptr);
        dashboard->profileMenu()->carryOut(DashboardProfileMenuWidget::Action::deleteAccount);
        DeleteAccountDialogWidget* ask = nullptr;
        ASSERT_TRUE(waitFor([&] { return (ask = dialog<DeleteAccountDialogWidget>()) && ask->deleteButton()->isEnabled(); }));
        QTest::mouseClick(ask->deleteButton(), Qt::LeftButton);
        // The stored user document and the model held in memory are separate states, and both must
        // be gone before the checks below mean anything.
        ASSERT_TRUE(waitFor([&] { return !exists("Users/" + uid) && !appContainer().read(controllerAccount).userModel(); }))
            << "the account is still there";
        EXPECT_FALSE(exists("Billing/commerce/TransactionHistory/grant-" + uid));
        // The return to the sign-in page may come after the data is gone, so it gets a wait of its
        // own.
        EXPECT_TRUE(waitFor([this] { return qobject_cast<SignInView*>(top()) != nullptr; }));
        EXPECT_FALSE(appContainer().read(controllerAccount).isUserSignedIn());
    }
}

// Shows that the dialog and the deletion work from all owned projects rather than from those the
// dashboard has loaded so far.
TEST_F(DeletionScreens, TheAccountDialogListsEveryOwnedProjectAndTheDeletionTakesEachWithItsFolder)
{
    // Twelve projects of Ada's: the dashboard loads ten a page.
    QStringList ids{projectId};
    for (int i = 1; i <= 11; ++i) {
        // The number is padded to two digits to keep the id's length: 1 gives an ending of
        // 000000000001 and 11 gives 000000000011.
        const QString id = QStringLiteral("3f2b6c1e-0a4d-4e8b-9c7f-0000000000%1").arg(i, 2, 10, QLatin1Char('0'));
        ids << id;
        // Only ownership and membership matter to the deletion; the names and the update times, a
        // second apart, keep the projects distinct when sorted.
        put("Projects/" + id, {{"name", QStringLiteral("Extra %1").arg(i)},
                               {"nameSortKey", QStringLiteral("extra %1").arg(i)},
                               {"typeId", "web_basic"},
                               {"ownerUid", uid},
                               {"memberUids", QVariantList{uid}},
                               {"memberRoles", QVariantMap{{uid, "owner"}}},
                               {"createdAt", clock.nowUtc()},
                               {"updatedAt", clock.nowUtc().addSecs(i)}});
        ASSERT_TRUE(QDir().mkpath(runTask(ProjectExportHelper::computeProjectPath(id)) + "/app"));
    }
    DashboardView* dashboard = signInToDashboard();
    ASSERT_NE(dashboard, nullptr);
    ASSERT_TRUE(waitFor([] { return !appContainer().read(dashboardController).recentProjects().isEmpty(); }));
    // Guards the premise of the test: if all twelve were loaded here, a dialog that copied the
    // dashboard's list would pass as well.
    ASSERT_LT(appContainer().read(dashboardController).recentProjects().size(), ids.size()) << "all on one page";

    dashboard->profileMenu()->carryOut(DashboardProfileMenuWidget::Action::deleteAccount);
    DeleteAccountDialogWidget* ask = nullptr;
    ASSERT_TRUE(waitFor([&] { return (ask = dialog<DeleteAccountDialogWidget>()) && ask->deleteButton()->isEnabled(); }));
    EXPECT_EQ(ask->banner()->text(), DeleteAccountDialogWidget::bannerText(int(ids.size())));
    QStringList listed;
    for (const DeleteAccountDialogWidget::Entry& entry : ask->entries())
        listed << entry.project.uid;
    // Both lists are sorted because the order of the dialog's entries is not under test. The
    // comparison still catches a missing, foreign or doubled project.
    listed.sort();
    ids.sort();
    EXPECT_EQ(listed, ids);
    QTest::mouseClick(ask->deleteButton(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return !exists("Users/" + uid) && !appContainer().read(controllerAccount).userModel(); }));
    for (const QString& id : ids) {
        SCOPED_TRACE(id.toStdString());
        EXPECT_FALSE(exists("Projects/" + id));
        // A member cannot choose: the dialog said the folders go from this device.
        EXPECT_FALSE(QFileInfo::exists(runTask(ProjectExportHelper::computeProjectPath(id))));
    }
}

TEST_F(DeletionScreens, AUserWhoOwnsNoProjectSeesNoProjectProgress)
{
    // Removed by the service user before sign-in, so no dialog or progress panel is involved. The
    // other user's project stays, so the empty list checked below also shows that projects are
    // picked by owner.
    ASSERT_TRUE(runTask(service->deleteDocument("Projects/" + projectId)).ok());
    DashboardView* dashboard = signInToDashboard();
    ASSERT_NE(dashboard, nullptr);
    // Set only after sign-in, so that just the panels asked for during the account deletion are
    // counted.
    recordProgressPanels();
    dashboard->profileMenu()->carryOut(DashboardProfileMenuWidget::Action::deleteAccount);
    DeleteAccountDialogWidget* ask = nullptr;
    ASSERT_TRUE(waitFor([&] { return (ask = dialog<DeleteAccountDialogWidget>()) && ask->deleteButton()->isEnabled(); }));
    EXPECT_TRUE(ask->entries().isEmpty());
    QTest::mouseClick(ask->deleteButton(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return !exists("Users/" + uid) && !appContainer().read(controllerAccount).userModel(); }));
    EXPECT_TRUE(progressPanels.isEmpty()) << progressPanels.join(", ").toStdString();
}
