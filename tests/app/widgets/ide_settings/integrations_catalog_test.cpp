// The integrations catalog: the status and subtitle rules, the rows it
// shows for the controller's state, the Firebase menu with its identities,
// the disconnect confirmation, and the settings dialog of the application
// showing the catalog of the application's controller.

#include "widgets/ide_settings/integrations_catalog_widget.h"

#include "services/project/integration_binding_helper.h"
#include "support/coro_test.h"
#include "support/integration_controller_fakes.h"
#include "widgets/common/snack_bar/orvane_scaffold_messenger.h"
#include "widgets/ide_settings/ide_settings_dialog.h"
#include "view/dashboard_view/ide_settings_dialog_app_neighbours.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

using Status = IntegrationsCatalogWidget::Status;
using Facts = IntegrationsCatalogWidget::FirebaseFacts;

// The uid and path come back in the fake's event texts, as in "binding p1 /projects/harbor", so
// changing them here breaks the expected lists below.
ProjectModel harbor()
{
    ProjectModel project;
    project.uid = QStringLiteral("p1");
    project.name = QStringLiteral("Harbor");
    project.localDiskPath = QStringLiteral("/projects/harbor");
    return project;
}

// A shown window holding the catalog over a controller of fakes.
struct Shown {
    // Sets up the fake completely before the catalog is made, because showing the window starts a
    // refresh that reads it. The constructor settles at the end, so a test begins with that
    // refresh done and its events already in the log.
    explicit Shown(QString userId, std::optional<ProjectModel> project = harbor(), int identities = 2)
    {
        fake->identities = {FakeIntegrationNeighbours::identity("g1", "sam@example.com"),
                            FakeIntegrationNeighbours::identity("g2", "sam.work@example.com")};
        // Keeps the first entries only: 1 leaves g1 alone, and 0 leaves no identity and therefore
        // no active one.
        fake->identities = fake->identities.mid(0, identities);
        fake->active = fake->identities.isEmpty() ? std::nullopt : std::optional(fake->identities.first());
        fake->binding = FakeIntegrationNeighbours::bindingTo("harbor-1", QStringLiteral("Harbor"));
        catalog = new IntegrationsCatalogWidget(controller, userId, project);
        auto* layout = new QVBoxLayout(&window);
        // Adding the catalog to the window's layout makes the window its parent, so the raw
        // pointer needs no delete.
        layout->addWidget(catalog);
        window.resize(720, 400);
        window.show();
        messenger = OrvaneScaffoldMessenger::install(&window);
        settle();
    }
    // One event may post the next, so several rounds are run. Deferred deletes are then flushed
    // explicitly, since processEvents() can leave them queued and findChild() could still return a
    // widget on its way out.
    void settle()
    {
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    QWidget* row(const QString& id) const { return catalog->findChild<QWidget*>("IntegrationRow_" + id); }
    static QString textIn(QWidget* row, const char* name)
    {
        auto* label = row ? row->findChild<QLabel*>(name) : nullptr;
        return label ? label->text() : QStringLiteral("<none>");
    }
    // Searches the whole window rather than the catalog, which also reaches the buttons of the
    // confirmation.
    QPushButton* button(const char* name) const { return window.findChild<QPushButton*>(name); }
    // Turns a menu into plain strings so that order, separators and check marks are compared at
    // once: a checked entry gets " [x]" and a separator becomes "--".
    static QStringList entriesOf(QMenu* menu)
    {
        QStringList entries;
        for (QAction* action : menu->actions())
            entries << (action->isSeparator() ? QStringLiteral("--")
                                              : action->text() + (action->isChecked() ? QStringLiteral(" [x]") : QString()));
        return entries;
    }

    // Declared in order of dependence: the controller is built from the fake, and the window
    // holding the catalog is destroyed before the controller that the catalog uses.
    std::shared_ptr<FakeIntegrationNeighbours> fake = std::make_shared<FakeIntegrationNeighbours>();
    ControllerIntegration controller{integrationNeighboursOf(fake)};
    QWidget window;
    IntegrationsCatalogWidget* catalog = nullptr;
    OrvaneScaffoldMessenger* messenger = nullptr;
};

TEST(IntegrationsCatalogRules, StatusAndSubtitleFollowTheFirstFactThatHolds)
{
    // Each call switches off the leading fact of the one before, which proves the precedence:
    // coming soon beats connected, and connected beats signed in.
    EXPECT_EQ(IntegrationsCatalogWidget::statusOf(true, true, true), Status::comingSoon);
    EXPECT_EQ(IntegrationsCatalogWidget::statusOf(false, true, true), Status::connected);
    EXPECT_EQ(IntegrationsCatalogWidget::statusOf(false, false, true), Status::signedIn);
    EXPECT_EQ(IntegrationsCatalogWidget::statusText(IntegrationsCatalogWidget::statusOf(false, false, false)),
              "Not connected");
    // A binding whose project id is only spaces counts as no binding.
    EXPECT_FALSE(IntegrationsCatalogWidget::isConnected(FakeIntegrationNeighbours::bindingTo("  ")));
    EXPECT_TRUE(IntegrationsCatalogWidget::isConnected(FakeIntegrationNeighbours::bindingTo("harbor-1")));

    // Read the rows as a fallback chain. When connected, address and project are trimmed and
    // joined by a dot; a blank project name gives way to the id, so " harbor-1 " shows as
    // "harbor-1", and an empty address leaves "Harbor" alone. When not connected, the project name
    // is ignored. A signed-in account without an address reads "Signed in", and the third value
    // chooses between the two invitations to sign in.
    const struct {
        Facts facts;
        const char* expected;
    } cases[] = {
        {{std::nullopt, false, false, std::nullopt, {}, false}, "Sign in with Google to use Firebase"},
        {{QString("sam@example.com"), false, false, std::nullopt, {}, true}, "sam@example.com"},
        {{QString("  "), false, false, std::nullopt, {}, true}, "Signed in"},
        {{std::nullopt, false, true, std::nullopt, {}, false}, "Sign in with Google to connect this app"},
        {{QString(" sam@example.com "), true, true, QString(" Harbor "), "harbor-1", true}, "sam@example.com \u00B7 Harbor"},
        {{QString("sam@example.com"), true, true, QString(" "), " harbor-1 ", true}, "sam@example.com \u00B7 harbor-1"},
        {{QString(""), true, true, QString("Harbor"), "harbor-1", true}, "Harbor"},
        {{QString("sam@example.com"), false, true, QString("Harbor"), "", true}, "sam@example.com"},
        {{std::nullopt, false, true, std::nullopt, {}, true}, "Signed in"},
    };
    for (const auto& each : cases)
        EXPECT_EQ(IntegrationsCatalogWidget::firebaseSubtitle(each.facts), QString::fromUtf8(each.expected))
            << each.expected;

    IntegrationSpecModel other;
    // Only the id and name are set, so the spec keeps its default of not being enabled and counts
    // as coming soon.
    other.id = "slack";
    other.displayName = "Slack";
    EXPECT_EQ(IntegrationsCatalogWidget::titleOf(*IntegrationRegistryHelper::specFor("google")), "Firebase");
    EXPECT_EQ(IntegrationsCatalogWidget::titleOf(other), "Slack");
    EXPECT_TRUE(IntegrationsCatalogWidget::isComingSoon(other)) << "not enabled";
    // Ids are matched after trimming and without regard to case; an unknown id falls back to the
    // general "extension" glyph.
    EXPECT_EQ(IntegrationProviderIconWidget::glyphOf(" GitHub "), "code");
    EXPECT_EQ(IntegrationProviderIconWidget::glyphOf("google"), "local_fire_department");
    EXPECT_EQ(IntegrationProviderIconWidget::glyphOf("slack"), "extension");
}

TEST(IntegrationsCatalog, RowsShowTheControllersStateAndTheMenuSwitchesIdentities)
{
    Shown shown("u1");
    // An exact list, so a second refresh on showing would fail as well as a missing one.
    EXPECT_EQ(shown.fake->events, (QStringList{"compact u1", "binding p1 /projects/harbor"})) << "refreshed once shown";
    QWidget* google = shown.row("google");
    QWidget* github = shown.row("github");
    ASSERT_NE(google, nullptr);
    ASSERT_NE(github, nullptr);
    EXPECT_EQ(Shown::textIn(google, "IntegrationTitle"), "Firebase");
    EXPECT_EQ(Shown::textIn(google, "IntegrationStatusText"), "Connected");
    EXPECT_EQ(Shown::textIn(google, "IntegrationSubtitle"), "sam@example.com \u00B7 Harbor");
    EXPECT_EQ(shown.button("IntegrationFirebaseMain")->text(), "Disconnect");
    EXPECT_EQ(Shown::textIn(github, "IntegrationStatusText"), "Coming soon");
    EXPECT_EQ(Shown::textIn(github, "IntegrationSubtitle"), "Available in a future update");
    // A provider that is still to come gets no action buttons at all.
    EXPECT_EQ(github->findChild<QWidget*>("IntegrationFirebaseActions"), nullptr);

    QMenu* menu = shown.catalog->buildFirebaseMenu();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(Shown::entriesOf(menu), (QStringList{"Change project", "Open Firebase console", "--",
                                                   "sam@example.com [x]", "sam.work@example.com"}));
    // Clears the events of the first refresh, so that the count below covers only what the switch
    // causes.
    shown.fake->events.clear();
    // The last entry is the identity that is not active, g2.
    menu->actions().last()->trigger();
    // Runs events until the user's identities have been read twice, because the switch goes on
    // after trigger() returns.
    ASSERT_TRUE(processEventsWhile([&] { return shown.fake->events.count("compact u1") < 2; }));
    EXPECT_EQ(shown.fake->events.first(), "active g2 u1");
    // Deleted later rather than at once, as its action's handler may still be unwinding; settle()
    // then carries the deletion out.
    menu->deleteLater();
    shown.settle();
    // A menu describes the state at the time it was built, so the new check mark needs a new menu.
    // mid(3) skips the two project entries and the separator.
    QMenu* after = shown.catalog->buildFirebaseMenu();
    // In the order the merge gives them, which puts the active one first.
    EXPECT_EQ(Shown::entriesOf(after).mid(3), (QStringList{"sam.work@example.com [x]", "sam@example.com"}));
    delete after;
}

TEST(IntegrationsCatalog, OneIdentityNoProjectOrNoUserShowLessAndReadNothingWithoutAUser)
{
    {
        Shown shown("u1", harbor(), 1);
        QMenu* menu = shown.catalog->buildFirebaseMenu();
        // With a single identity there is nothing to switch to, so both the separator and the
        // identity entries are left out.
        EXPECT_EQ(Shown::entriesOf(menu), (QStringList{"Change project", "Open Firebase console"}));
        delete menu;
    }
    {
        Shown shown("u1", std::nullopt);
        // Without a project there is no menu, and the caller gets null instead of an empty one.
        // The main button still offers to disconnect, because being signed in is enough for that.
        EXPECT_EQ(shown.catalog->buildFirebaseMenu(), nullptr);
        EXPECT_EQ(shown.window.findChild<QToolButton*>("IntegrationFirebaseMenu"), nullptr);
        EXPECT_EQ(shown.button("IntegrationFirebaseMain")->text(), "Disconnect") << "signed in";
        EXPECT_EQ(Shown::textIn(shown.row("google"), "IntegrationSubtitle"), "sam@example.com");
    }
    for (const bool withProject : {false, true}) {
        // A blank user id counts as nobody. The fake still holds identities and a binding, so "Not
        // connected" shows that none of it was read.
        Shown shown(" ", withProject ? std::optional(harbor()) : std::nullopt);
        EXPECT_TRUE(shown.fake->events.isEmpty()) << "nobody signed in: no refresh";
        QWidget* google = shown.row("google");
        EXPECT_EQ(Shown::textIn(google, "IntegrationStatusText"), "Not connected");
        EXPECT_EQ(Shown::textIn(google, "IntegrationSubtitle"),
                  withProject ? "Sign in with Google to connect this app" : "Sign in with Google to use Firebase");
        EXPECT_EQ(shown.button("IntegrationFirebaseMain")->text(), "Connect");
    }
}

TEST(IntegrationsCatalog, DisconnectAsksFirstAndAFailureIsSaidInASnackBar)
{
    Shown shown("u1");
    // Looks the main button up on each call, since a refresh may have replaced it. The assertion
    // leaves only this lambda when the answer button is missing, not the whole test.
    const auto pressDisconnectAndAnswer = [&](const char* answer) {
        shown.button("IntegrationFirebaseMain")->click();
        shown.settle();
        QPushButton* choice = shown.button(answer);
        ASSERT_NE(choice, nullptr);
        choice->click();
        shown.settle();
    };
    shown.fake->events.clear();
    pressDisconnectAndAnswer("orvane.dialogCancel");
    EXPECT_TRUE(shown.fake->events.isEmpty()) << "declining changes nothing";

    pressDisconnectAndAnswer("orvane.dialogConfirm");
    ASSERT_TRUE(processEventsWhile([&] { return shown.fake->events.count("compact u1") < 2; }));
    // The order is the rule here: the project is unlinked before the identities are cleared, and
    // the logout follows the first refresh. Each of the two refreshes reads the identities and
    // then the binding.
    EXPECT_EQ(shown.fake->events, (QStringList{"unlink p1 /projects/harbor", "clear u1", "compact u1",
                                               "binding p1 /projects/harbor", "logout", "compact u1",
                                               "binding p1 /projects/harbor"}));
    shown.settle();
    EXPECT_EQ(shown.button("IntegrationFirebaseMain")->text(), "Connect");

    // Signed in again, and the unlink fails.
    shown.fake->identities = {FakeIntegrationNeighbours::identity("g1", "sam@example.com")};
    shown.fake->active = shown.fake->identities.first();
    // Changing the fake does not notify the catalog, so it is reloaded by hand to offer Disconnect
    // again.
    runTask(shown.catalog->reload());
    shown.settle();
    shown.fake->failUnlink = true;
    pressDisconnectAndAnswer("orvane.dialogConfirm");
    ASSERT_NE(shown.messenger->current(), nullptr);
    EXPECT_EQ(shown.messenger->current()->snackBar().content, "Could not disconnect Firebase.");
    // Takes the bar down before the window is destroyed.
    shown.messenger->clearSnackBars();
}

TEST(IntegrationsCatalog, TheApplicationsSettingsDialogShowsTheCatalogOfTheIntegrationsController)
{
    // Uses the application's own neighbours in place of fakes, so this covers the wiring from the
    // dialog to the controller. A project is passed, yet the row must read "Not connected" while
    // nobody is signed in.
    IdeSettingsDialog dialog(harbor(), std::nullopt, ideSettingsDialogAppNeighbours());
    dialog.resize(860, 560);
    dialog.show();
    dialog.select(IdeSettingsDialog::Section::integrations);
    QCoreApplication::processEvents();
    // Looked for only after the section is selected and events have run, and inside the pane, so
    // the catalog must really be the page on display.
    auto* catalog = dialog.pane()->findChild<IntegrationsCatalogWidget*>();
    ASSERT_NE(catalog, nullptr);
    auto* google = catalog->findChild<QWidget*>("IntegrationRow_google");
    ASSERT_NE(google, nullptr);
    EXPECT_EQ(Shown::textIn(google, "IntegrationStatusText"), "Not connected") << "nobody is signed in";
    EXPECT_EQ(Shown::textIn(catalog->findChild<QWidget*>("IntegrationRow_github"), "IntegrationStatusText"),
              "Coming soon");
}

} // namespace
