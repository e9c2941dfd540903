// The profile menu and the delete-account dialog: entries by who is signed
// in, the avatar's picture and initials, the dialog's texts, defaults,
// countdown and result, and the links it reads once open.

#include "infra/async/shared_future.h"
#include "infra/crash/guarded_scope.h"
#include "infra/settings/app_settings.h"
#include "services/firebase/linked_firebase_projects.h"
#include "support/coro_test.h"
#include "support/fake_clock.h"
#include "widgets/common/dialog/orvane_modal_route.h"
#include "widgets/common/snack_bar/orvane_scaffold_messenger.h"
#include "widgets/common/snack_bar/orvane_snack_bar.h"
#include "widgets/dashboard_view/dashboard_profile_menu_widget.h"
#include "widgets/dashboard_view/delete_account_dialog_widget.h"

#include <QAction>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;
using Action = DashboardProfileMenuWidget::Action;
using Picture = DashboardProfileMenuWidget::Picture;

// Reduces entries to their labels, in order, so that a whole menu can be compared at once.
QStringList labels(const QList<DashboardProfileMenuWidget::Entry>& entries)
{
    QStringList out;
    for (const auto& entry : entries)
        out << entry.label;
    return out;
}

// The first argument stands for a signed-in user and the second for a guest. A guest keeps Logout
// but gets neither the profile nor the deletion entry; with neither flag the legal pages alone
// remain.
TEST(ProfileMenu, EntriesFollowWhoIsSignedIn)
{
    // The legal entries depend on this setting. The settings object is shared by the whole
    // process, hence the reload at the end of the test.
    AppSettings::instance().set(SettingKey::webHost, QStringLiteral("orvane.example"));
    EXPECT_EQ(labels(DashboardProfileMenuWidget::entries(true, false)),
              (QStringList{"Edit profile", "Terms and Conditions", "Privacy Policy", "Delete Account", "Logout"}));
    EXPECT_EQ(labels(DashboardProfileMenuWidget::entries(false, true)),
              (QStringList{"Terms and Conditions", "Privacy Policy", "Logout"}));
    EXPECT_EQ(labels(DashboardProfileMenuWidget::entries(false, false)),
              (QStringList{"Terms and Conditions", "Privacy Policy"}));
    // Index 3 is Delete Account in the list checked above.
    EXPECT_TRUE(DashboardProfileMenuWidget::entries(true, false)[3].emphasised);
    EXPECT_TRUE(DashboardProfileMenuWidget::showsHeader(false, true, true));
    EXPECT_FALSE(DashboardProfileMenuWidget::showsHeader(true, false, false));
    EXPECT_FALSE(DashboardProfileMenuWidget::showsHeader(false, false, true));
    AppSettings::reload();
}

TEST(ProfileMenu, LegalPagesWithoutAnAddressAreNotOffered)
{
    AppSettings::instance().set(SettingKey::webHost, QString());
    EXPECT_EQ(labels(DashboardProfileMenuWidget::entries(true, false)),
              (QStringList{"Edit profile", "Delete Account", "Logout"}));
    EXPECT_TRUE(DashboardProfileMenuWidget::entries(false, false).isEmpty());
    // Setting the host again brings the pages back, so entries() has to read the setting at each
    // call and not keep an earlier value.
    AppSettings::instance().set(SettingKey::webHost, QStringLiteral("orvane.example"));
    EXPECT_EQ(labels(DashboardProfileMenuWidget::entries(false, false)),
              (QStringList{"Terms and Conditions", "Privacy Policy"}));
    AppSettings::reload();
}

// Initials are the first letters of the first and last words, in upper case: " ada  byron lovelace
// " gives AL, and a single word gives one letter. A missing or blank name gives U. The picture
// goes from file to address to initials.
TEST(ProfileMenu, InitialsAndThePictureFallBackInOrder)
{
    const struct {
        std::optional<QString> name;
        // The later rows split on tabs, line breaks, no-break and ideographic spaces, so splitting
        // on the plain space alone would fail.
        QString initials;
    } names[] = {{std::nullopt, "U"}, {QString("   "), "U"}, {QString("ada"), "A"},
                 {QString(" ada  byron lovelace "), "AL"}, {QString("Łukasz Nowak"), "ŁN"},
                 {QString("ada\tbyron"), "AB"}, {QString("ada \r\n byron"), "AB"},
                 {QString::fromUtf8("ada\u00a0byron"), "AB"}, {QString::fromUtf8("ada\u3000byron"), "AB"}};
    for (const auto& row : names)
        EXPECT_EQ(DashboardProfileMenuWidget::initialsFromName(row.name), row.initials) << row.name.value_or("none").toStdString();

    UserProvider identity;
    // A blank name is treated like a missing one, in the header as in the initials.
    identity.displayName = "  ";
    EXPECT_EQ(DashboardProfileMenuWidget::headerName(identity), "User");
    EXPECT_EQ(DashboardProfileMenuWidget::pictureFor(identity, false), Picture::initials);
    identity.photoURL = "https://example.com/a.png";
    EXPECT_EQ(DashboardProfileMenuWidget::pictureFor(identity, false), Picture::address);
    identity.photoPath = "/missing.png";
    // The second argument says whether the photo file exists. A path by itself is not enough: with
    // false the address is used although the path is set.
    EXPECT_EQ(DashboardProfileMenuWidget::pictureFor(identity, false), Picture::address) << "a missing file falls back";
    EXPECT_EQ(DashboardProfileMenuWidget::pictureFor(identity, true), Picture::file);
    // Without an identity there is no path to use, so the flag alone must not select the file.
    EXPECT_EQ(DashboardProfileMenuWidget::pictureFor(std::nullopt, true), Picture::initials);
}

// Stands in for the link service. It logs each project asked for and can hold every load at a
// gate, so a test can look at the dialog in the middle of reading.
class RecordingLinks final : public LinkedFirebaseProjects {
public:
    // Filled when a load starts, before any waiting, so loads still in progress are counted.
    QStringList loads;
    // Unset means that loads finish without waiting.
    std::optional<SharedFuture<bool>> gate;
    QHash<QString, FirebaseProjectLink> links;

    QCoro::Task<std::optional<QString>> resolveLinkedFirebaseProject(std::optional<QString>, QString) override
    {
        co_return std::nullopt;
    }
    QCoro::Task<void> deleteLinkedFirebaseProject(QString) override { co_return; }
    QCoro::Task<std::optional<FirebaseProjectLink>> loadConfig(QString projectId) override
    {
        loads << projectId;
        if (gate) {
            // A local copy keeps the future alive in the coroutine frame while it is suspended,
            // even if the member changes meanwhile.
            SharedFuture<bool> waiting = *gate;
            auto wait = waiting.wait();
            co_await wait;
        }
        // An id that was not prepared behaves like a project without a link.
        if (!links.contains(projectId))
            co_return std::nullopt;
        co_return links.value(projectId);
    }
};

// Builds a project with the fields these tests need; a missing folder means nothing on this
// device.
ProjectModel project(const QString& id, const std::optional<QString>& folder)
{
    ProjectModel p;
    p.uid = id;
    p.name = "Project " + id;
    p.localDiskPath = folder;
    return p;
}

// The banner depends on the number of projects, with a separate text for none and a singular noun
// for one. The third argument of the explanation is the right to choose: without it the text
// states that the device copy goes too and leaves just the cloud projects as a choice.
TEST(DeleteAccountDialog, TextsFollowTheProjectsAndTheRole)
{
    EXPECT_EQ(DeleteAccountDialogWidget::bannerText(0), "Your account will be permanently deleted. This cannot be undone.");
    EXPECT_EQ(DeleteAccountDialogWidget::bannerText(1),
              "Your account and all 1 project will be permanently removed from Orvane Rezidez. This cannot be undone.");
    EXPECT_EQ(DeleteAccountDialogWidget::bannerText(3),
              "Your account and all 3 projects will be permanently removed from Orvane Rezidez. This cannot be undone.");
    EXPECT_EQ(DeleteAccountDialogWidget::explanationText(false, false, true), "Each project will be removed from the cloud.");
    EXPECT_EQ(DeleteAccountDialogWidget::explanationText(true, false, true),
              "Each project is removed from the cloud. Choose whether to also delete local files or linked cloud projects.");
    EXPECT_EQ(DeleteAccountDialogWidget::explanationText(false, true, false),
              "Each project is removed from the cloud and from this device. Choose whether to also delete linked cloud "
              "projects.");

    // An empty project list and a null link service are both valid.
    DeleteAccountDialogWidget none({{}, true, nullptr});
    EXPECT_EQ(none.explanation(), nullptr) << "without projects only the banner and the button";
}

// Runs the same steps for both roles, with one project that has a folder and one that has none.
TEST(DeleteAccountDialog, DefaultsByRoleAndTheResult)
{
    for (const bool canChoose : {false, true}) {
        SCOPED_TRACE(canChoose);
        DeleteAccountDialogWidget dialog({{project("p1", QString("/p/1")), project("p2", std::nullopt)}, canChoose, nullptr});
        ASSERT_EQ(dialog.entries().size(), 2);
        // Someone who may choose starts with the folder kept; someone who may not starts with it
        // deleted.
        EXPECT_EQ(dialog.entries()[0].deleteLocalFiles, !canChoose);
        EXPECT_FALSE(dialog.entries()[0].deleteFirebase);
        // For the user who may not choose this call must have no effect, which the expected list
        // below proves.
        dialog.setDeleteLocalFiles(0, false);
        dialog.setDeleteFirebase(1, true);
        // Fields are project id, local files, Firebase. Without the choice the list is p1
        // true/false and p2 true/true; with it, p1 false/false and p2 false/true. The local value
        // is set for p2 although it has no folder.
        const QList<DeleteAccountProjectCleanup> expected = {{"p1", !canChoose || false, false}, {"p2", !canChoose, true}};
        EXPECT_EQ(dialog.result().cleanups, expected) << "who may not choose loses every folder";
    }
}

TEST(DeleteAccountDialog, LinksAreReadOneAfterTheOtherOnceOpen)
{
    auto links = std::make_shared<RecordingLinks>();
    SharedFuture<bool> gate;
    // The copy shares its state with `gate`, so settling the local one releases the loads waiting
    // on the other.
    links->gate = gate;
    // p2 is connected and has padding around its id, p3 has a link that is not connected, and p1
    // has none: one project for each outcome.
    links->links.insert("p2", {true, " fb-2 ", "Shop"});
    links->links.insert("p3", {false, "fb-3", "Off"});
    DeleteAccountDialogWidget dialog(
        {{project("p1", QString("/p/1")), project("p2", std::nullopt), project("p3", std::nullopt)}, true, links});
    EXPECT_TRUE(dialog.isLoading());
    // Reading starts without the dialog being shown, and the unsettled gate holds the first load.
    // Had the loads been started together, p2 and p3 would be listed here too.
    EXPECT_EQ(links->loads, QStringList{"p1"}) << "one at a time";
    gate.settle(true);
    // Once settled, the gate lets the later loads through as well, so one call is enough for all
    // three.
    ASSERT_TRUE(processEventsWhile([&] { return dialog.isLoading(); }));
    EXPECT_EQ(links->loads, (QStringList{"p1", "p2", "p3"}));
    EXPECT_FALSE(dialog.entries()[0].hasLinkedFirebase());
    // The id is stored trimmed, and the note below joins the name and that id.
    EXPECT_EQ(dialog.entries()[1].linkedId, "fb-2");
    EXPECT_EQ(DeleteAccountDialogWidget::linkNote(dialog.entries()[1]), QString::fromUtf8("Shop \u00B7 fb-2"));
    EXPECT_FALSE(dialog.entries()[2].hasLinkedFirebase()) << "a link that is not connected is none";
}

// Goes from the menu through the dialog to the account deletion, then repeats the start with
// projects that cannot be read.
TEST(DeleteAccountDialog, TheButtonHoldsFiveSecondsAndTheMenuDeletesWithTheChoices)
{
    FakeClock clock;
    FakeClockScope scope(clock);
    QWidget window;
    window.resize(1000, 760);

    // Supplies what the menu asks of the rest of the program and records deletions; the remaining
    // methods are empty stubs or fixed answers.
    class Neighbours final : public ProfileMenuNeighbours {
    public:
        // One inner list per call, so the number of calls can be checked as well as their content.
        QList<QList<DeleteAccountProjectCleanup>> deletions;
        std::optional<UserProvider> identity() override
        {
            UserProvider user;
            user.displayName = "Ada Byron";
            user.email = "ada@example.com";
            return user;
        }
        bool isSignedIn() override { return true; }
        bool isGuest() override { return false; }
        void editProfile(QObject*) override {}
        void openUrl(const QUrl&) override {}
        // Empty optional means the projects could not be read, which differs from an empty list.
        // The test clears it for its second half.
        std::optional<QList<ProjectModel>> owned = QList<ProjectModel>{project("p1", QString("/p/1"))};
        QCoro::Task<std::optional<QList<ProjectModel>>> projectsToDelete() override { co_return owned; }
        // False, so the dialog has to delete the folder without asking.
        bool canChooseLocalProjectDelete() override { return false; }
        // With no link service the dialog must still open and count down.
        std::shared_ptr<LinkedFirebaseProjects> firebaseLinks() override { return nullptr; }
        QCoro::Task<void> deleteAccount(QObject*, QList<DeleteAccountProjectCleanup> cleanups) override
        {
            deletions << cleanups;
            co_return;
        }
        QCoro::Task<void> logout() override { co_return; }
    };
    AppSettings::instance().set(SettingKey::webHost, QStringLiteral("orvane.example"));
    // Shared, so the test can still inspect and change it after handing it to the menu.
    auto neighbours = std::make_shared<Neighbours>();
    auto* menuButton = new DashboardProfileMenuWidget(neighbours, &window);
    window.show();
    EXPECT_EQ(menuButton->initials(), "AB");
    QMenu* menu = menuButton->buildMenu();
    QStringList shown;
    // Actions without text are skipped, so the comparison covers the named entries alone.
    for (QAction* action : menu->actions())
        if (!action->text().isEmpty())
            shown << action->text();
    EXPECT_EQ(shown, (QStringList{"Edit profile", "Terms and Conditions", "Privacy Policy", "Delete Account", "Logout"}));
    ASSERT_NE(menu->findChild<QLabel*>("ProfileMenuEmail"), nullptr);
    // The test deletes the menu it asked for before it starts the action directly.
    delete menu;

    menuButton->carryOut(Action::deleteAccount);
    // The projects are fetched by a coroutine first, so the dialog appears once pending events
    // have run.
    drainEvents();
    OrvaneModalRoute* route = OrvaneModalRoute::topOf(&window);
    ASSERT_NE(route, nullptr);
    auto* dialog = route->findChild<DeleteAccountDialogWidget*>();
    ASSERT_NE(dialog, nullptr);
    // The hold lasts five steps of one second, and the label changes at every step.
    for (int left = 5; left >= 1; --left) {
        EXPECT_EQ(dialog->deleteButton()->text(), QString("Delete account (%1s)").arg(left));
        EXPECT_FALSE(dialog->deleteButton()->isEnabled());
        clock.advance(1s);
    }
    EXPECT_EQ(dialog->deleteButton()->text(), "Delete account");
    dialog->deleteButton()->click();
    ASSERT_TRUE(processEventsWhile([&] { return neighbours->deletions.isEmpty(); }));
    // Local files are true because of the role, and Firebase is false because nothing was ticked.
    EXPECT_EQ(neighbours->deletions.first(), (QList<DeleteAccountProjectCleanup>{{"p1", true, false}}));

    // Projects that cannot be read open no dialog: the user is told.
    ASSERT_TRUE(processEventsWhile([&] { return OrvaneModalRoute::topOf(&window) != nullptr; }));
    // Installed before the second attempt so that its message has somewhere to appear. The first
    // dialog has to be gone by now, or the check for no route would find it.
    OrvaneScaffoldMessenger* messenger = OrvaneScaffoldMessenger::install(&window);
    neighbours->owned.reset();
    menuButton->carryOut(Action::deleteAccount);
    drainEvents();
    EXPECT_EQ(OrvaneModalRoute::topOf(&window), nullptr);
    ASSERT_NE(messenger->current(), nullptr);
    EXPECT_EQ(messenger->current()->snackBar().content, DashboardProfileMenuWidget::projectsNotReadText);
    // Still the one deletion from the first half: the failed read must not lead to another.
    EXPECT_EQ(neighbours->deletions.size(), 1);
    // Puts the shared settings back for the tests that follow.
    AppSettings::reload();
}

} // namespace
