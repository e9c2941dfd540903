/*
 * Runs the real update controller and the real gate against two fakes and checks which dialogs
 * appear over a window. The fixture owns the window, a fake clock and both fakes; a test sets
 * fields on the fakes, builds a gate, lets fake time run with settle() and then searches the
 * window's children for dialogs. One fake feeds the controller, the other answers the gate, and
 * both dialogs report back through the controller's phase or the recorded changelog version. The
 * tests at the end need neither clock nor window fixture: they check fixed texts and the reading
 * of a changelog entry from a map.
 */
#include "widgets/app_update/app_changelog_dialog_widget.h"
#include "widgets/app_update/app_update_dialog_widget.h"
#include "widgets/app_update/app_update_gate.h"
#include "widgets/app_update/app_update_progress_bar_widget.h"
#include "widgets/common/dialog/dialog_close_button.h"
#include "widgets/common/dialog/orvane_modal_route.h"
#include "widgets/common/interactive/guarded_buttons.h"

#include "support/app_update_fakes.h"
#include "support/coro_test.h"
#include "support/fake_clock.h"
#include "support/pending_result.h"
#include "support/qt_printers.h"

#include <QLabel>
#include <QPointer>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;
using Phase = AppUpdatePhase;

// Answers the gate from public fields. The getters read them at the moment of the call, so a test
// can change the user or the route while a gate is already running.
class FakeGateNeighbours : public AppUpdateGateNeighbours {
public:
    explicit FakeGateNeighbours(ControllerAppUpdate& controller, QWidget* context)
        : m_controller(controller), m_context(context) {}

    bool signedIn = true;
    QString route = QStringLiteral("/ProjectEditorView");
    // Empty unless a test fills it, so by default the running version has no changelog.
    std::optional<ChangelogEntryModel> stored;
    // Counts lookups whether or not they find something. That lets a test tell "not asked" from
    // "asked and nothing there".
    int fetches = 0;
    // Held by a test: the start-up has not routed yet.
    PendingResult<bool>* startUp = nullptr;

    ControllerAppUpdate& controller() override { return m_controller; }
    bool isUserSignedIn() override { return signedIn; }
    QString currentRoute() override { return route; }
    QWidget* navigatorContext() override { return m_context; }
    QString currentVersion() override { return QStringLiteral("1.4.2"); }
    // With nothing held in advance, an entry can reach the gate only through the fetch below,
    // where the counter sees it.
    std::optional<ChangelogEntryModel> heldChangelogEntry(const QString&) override { return std::nullopt; }
    QCoro::Task<std::optional<ChangelogEntryModel>> fetchChangelogForVersion(QString version) override
    {
        ++fetches;
        std::optional<ChangelogEntryModel> found;
        // The versions must be equal as text. A stored "1.4.2" is found because currentVersion()
        // says "1.4.2"; an entry for another version gives an empty result.
        if (stored && stored->version == version)
            found = *stored;
        co_return found;
    }
    QCoro::Task<void> startUpRouted() override
    {
        // Without a pending result the task ends without suspending, as if the start-up had
        // already routed. With one, the caller stays suspended until the test completes it.
        if (startUp) {
            auto routing = startUp->get();
            co_await routing;
        }
    }

private:
    ControllerAppUpdate& m_controller;
    // Becomes null when the widget is destroyed, so navigatorContext() then returns null and not a
    // dangling pointer.
    QPointer<QWidget> m_context;
};

class AppUpdateGateTest : public ::testing::Test {
protected:
    AppUpdateGateTest()
    {
        window.resize(1024, 680);
        // The layout installs itself on the window. makeGate() goes through window.layout(), which
        // would be null without this line.
        new QVBoxLayout(&window);
        window.show();
    }
    ~AppUpdateGateTest() override
    {
        // The destructor body runs before the members are destroyed, so open dialogs are closed
        // while the window and the controller still exist. Draining the events afterwards lets
        // that closing finish.
        for (OrvaneModalRoute* route : OrvaneModalRoute::openRoutes(&window))
            route->pop();
        drainEvents();
    }

    // The window becomes the gate's parent and deletes it at the end, unless a test deletes it
    // earlier. Several gates may live in one window, and all of them share the same neighbours.
    AppUpdateGate* makeGate()
    {
        auto* content = new QWidget;
        auto* gate = new AppUpdateGate(content, gateNeighbours, &window);
        window.layout()->addWidget(gate);
        return gate;
    }
    void settle()
    {
        // The condition is never true, so it cannot end the drive early: the whole span of fake
        // time passes, and timers and coroutines due in it get their turn.
        driveUntil(clock, [] { return false; }, 100ms, 300);
        // Widgets closed with deleteLater() stay in the object tree until this event is delivered.
        // Without it, dialogs() and changelog() could still find a dialog that has already closed.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // Searches the window's whole object tree, so a dialog counts from its creation until its
    // deletion, visible or not. Call settle() first.
    QList<AppUpdateDialogWidget*> dialogs() const { return window.findChildren<AppUpdateDialogWidget*>(); }
    AppChangelogDialogWidget* changelog() const { return window.findChild<AppChangelogDialogWidget*>(); }

    // The order of the members matters: the scope refers to the clock, the controller takes the
    // fake, and the gate's neighbours refer to the controller and the window. Destruction runs the
    // other way round.
    FakeClock clock;
    FakeClockScope scope{clock};
    std::shared_ptr<FakeAppUpdateNeighbours> fake = std::make_shared<FakeAppUpdateNeighbours>();
    ControllerAppUpdate controller{fake};
    QWidget window;
    std::shared_ptr<FakeGateNeighbours> gateNeighbours = std::make_shared<FakeGateNeighbours>(controller, &window);
};

TEST_F(AppUpdateGateTest, ARaisedRequirementOpensTheDialogOverTheScreenAndItFollowsEveryPhase)
{
    makeGate();
    settle();
    EXPECT_TRUE(dialogs().isEmpty());

    // All of this is set before the signal, because the flow starts from it. The busy AI stops the
    // flow at its first wait, and the hold stops it again during the download.
    fake->required = QStringLiteral("1.5.0");
    fake->aiBusy = true;
    fake->hold = true;
    fake->reports = {{0.02, "Connecting to update server…"}, {0.37, "Downloading 23.1 MB / 71.4 MB"}};
    // The listener has to be attached before the signal is emitted, otherwise nobody hears it.
    controller.attachConfigListener();
    Q_EMIT fake->config.changed();
    settle();
    ASSERT_EQ(dialogs().size(), 1);
    AppUpdateDialogWidget* dialog = dialogs().first();
    EXPECT_EQ(dialog->shownTitle(), "Update scheduled");
    EXPECT_EQ(dialog->shownSubtitle(), "Version 1.5.0");
    EXPECT_EQ(dialog->shownBody(),
              "After AI finishes we will auto-update the app. This usually takes about 2 minutes.");
    EXPECT_EQ(dialog->progressBar()->statusText(), "Connecting…");
    // Both reports are already prepared, but while the update waits for the AI there is no
    // progress to show, so the percentage stays empty.
    EXPECT_TRUE(dialog->progressBar()->percentText().isEmpty());
    EXPECT_FALSE(dialog->showsRetry());

    // Changing the field sends no signal. The controller polls, so fake time has to pass before it
    // notices that the AI is idle.
    fake->aiBusy = false;
    clock.advance(2s);
    settle();
    EXPECT_EQ(dialog->shownTitle(), "Downloading update");
    // The later report wins: its text becomes the body and its 0.37 becomes "37%", while the
    // "Connecting to update server…" of 0.02 is gone.
    EXPECT_EQ(dialog->shownBody(), "Downloading 23.1 MB / 71.4 MB");
    EXPECT_EQ(dialog->progressBar()->statusText(), "Download progress");
    EXPECT_EQ(dialog->progressBar()->percentText(), "37%");

    // Set before release(), because the held installation goes on from there and must meet the
    // failure. A 404 of the kind httpStatus is shown as the notFound text.
    fake->failWith = [] {
        throw AppUpdateFailure(QStringLiteral("Installer gone"), AppUpdateFailure::Kind::httpStatus, 404);
    };
    fake->release();
    settle();
    EXPECT_EQ(dialog->shownTitle(), "Update failed");
    EXPECT_EQ(dialog->shownBody(), "The installer did not finish. You can retry.");
    EXPECT_EQ(dialog->shownError(), AppUpdateTexts::notFound);
    EXPECT_FALSE(dialog->progressBar()->isVisibleTo(dialog));
    ASSERT_TRUE(dialog->showsRetry());
    EXPECT_EQ(fake->installs, 1);

    // The gate leaves a failure to the user; Retry runs the flow again.
    settle();
    EXPECT_EQ(fake->installs, 1);
    // Both have to be cleared before the click, or the second run would fail or be held like the
    // first.
    fake->failWith = {};
    fake->hold = false;
    QTest::mouseClick(dialog->retryButton(), Qt::LeftButton);
    settle();
    EXPECT_EQ(fake->installs, 2);
    EXPECT_EQ(controller.phase(), Phase::relaunching);
    EXPECT_EQ(dialog->shownTitle(), "Restarting");
    EXPECT_EQ(dialog->progressBar()->statusText(), "Restarting…");
    // The pointer taken at the start was used through every phase, and there is still one dialog:
    // Retry continues in it and opens no second one.
    EXPECT_EQ(dialogs().size(), 1);
}

TEST_F(AppUpdateGateTest, NoDialogForASignedOutUserOrOverTheForceUpdateScreen)
{
    fake->required = QStringLiteral("1.5.0");
    // An entry for the running version exists, so the missing changelog below comes from the
    // gate's refusal and not from an empty lookup.
    gateNeighbours->stored = ChangelogEntryModel{};
    gateNeighbours->stored->version = QStringLiteral("1.4.2");
    // Each round breaks one condition alone: first a signed-out user on an ordinary screen, then a
    // signed-in user on the force-update route.
    for (const bool signedOut : {true, false}) {
        gateNeighbours->signedIn = !signedOut;
        gateNeighbours->route = signedOut ? QStringLiteral("/ProjectEditorView") : AppUpdateGate::forceUpdateRoute;
        AppUpdateGate* gate = makeGate();
        settle();
        // Gives the gate a second occasion to open the dialog, besides its own start.
        Q_EMIT controller.changed();
        settle();
        EXPECT_TRUE(dialogs().isEmpty());
        EXPECT_EQ(fake->installs, 0);
        // The controller knows of the requirement, yet the phase has not moved on and nothing was
        // installed: without the dialog the flow does not begin.
        EXPECT_EQ(controller.phase(), Phase::updateRequired);
        EXPECT_EQ(changelog(), nullptr);
        // A gate left over from this round would also react in the next one and blur the result.
        delete gate;
    }
}

TEST_F(AppUpdateGateTest, OneDialogForManyChangesAndAWithdrawnRequirementClosesIt)
{
    fake->required = QStringLiteral("1.5.0");
    fake->aiBusy = true;
    AppUpdateGate* gate = makeGate();
    // The three signals come before the event loop has run, so the gate must merge them with its
    // own first check.
    for (int i = 0; i < 3; ++i)
        Q_EMIT controller.changed();
    settle();
    EXPECT_EQ(dialogs().size(), 1);
    EXPECT_TRUE(gate->dialogOpen());

    // Back to the version that the gate's neighbours report as running, so no update is required
    // any more.
    fake->required = QStringLiteral("1.4.2");
    runTask(controller.refreshUpdateRequirement());
    settle();
    EXPECT_TRUE(dialogs().isEmpty());
    EXPECT_FALSE(gate->dialogOpen());
    // The AI is still busy here, so the polling stopped because the requirement was withdrawn and
    // not because the wait was over.
    EXPECT_FALSE(controller.isPollingForAi());

    // Raised again: a new dialog.
    fake->required = QStringLiteral("1.6.0");
    runTask(controller.refreshUpdateRequirement());
    settle();
    EXPECT_EQ(dialogs().size(), 1);
}

TEST_F(AppUpdateGateTest, TheChangelogShowsOncePerVersionAndCountsAsSeenOnlyAfterContinue)
{
    gateNeighbours->stored = ChangelogEntryModel{};
    gateNeighbours->stored->title = QStringLiteral("Orvane Rezidez 1.4");
    gateNeighbours->stored->version = QStringLiteral("1.4.2");
    gateNeighbours->stored->body = QStringLiteral("- Faster [index](https://x.test)");

    // Closed with the close button: not recorded, so the next start asks again.
    AppUpdateGate* first = makeGate();
    settle();
    ASSERT_NE(changelog(), nullptr);
    EXPECT_TRUE(first->changelogChecked());
    changelog()->pressClose();
    settle();
    EXPECT_EQ(changelog(), nullptr);
    EXPECT_EQ(fake->changelogSeen, std::nullopt);
    // Hidden but not deleted: it stays in the window while the second gate plays the next start of
    // the program.
    first->hide();

    AppUpdateGate* second = makeGate();
    settle();
    EXPECT_TRUE(second->changelogChecked());
    ASSERT_NE(changelog(), nullptr);
    EXPECT_EQ(changelog()->titleLabel()->text(), "Orvane Rezidez 1.4");
    // The body contains a link, but the label takes no interaction, so the link cannot be followed
    // and the text cannot be selected.
    EXPECT_EQ(changelog()->bodyLabel()->textInteractionFlags(), Qt::NoTextInteraction);
    QTest::mouseClick(changelog()->continueButton(), Qt::LeftButton);
    settle();
    EXPECT_EQ(changelog(), nullptr);
    EXPECT_EQ(fake->changelogSeen, QStringLiteral("1.4.2"));

    // Taken after two gates have looked the entry up. The third must leave the number unchanged,
    // since the version was recorded by Continue.
    const int fetches = gateNeighbours->fetches;
    makeGate();
    settle();
    EXPECT_EQ(changelog(), nullptr);
    EXPECT_EQ(gateNeighbours->fetches, fetches); // not due: not even looked up
}

// A relaunched program's first frame comes before the start-up has signed the
// user in again: the changelog is considered only once the start-up has routed.
TEST_F(AppUpdateGateTest, TheChangelogWaitsForTheStartUpToRouteTheSignedInUser)
{
    gateNeighbours->stored = ChangelogEntryModel{};
    gateNeighbours->stored->title = QStringLiteral("Orvane Rezidez 1.4");
    gateNeighbours->stored->version = QStringLiteral("1.4.2");
    PendingResult<bool> routed;
    gateNeighbours->startUp = &routed;
    // A gate that looked too early would find a signed-out user. It must not count that as its
    // check, or the changelog would be lost for this start.
    gateNeighbours->signedIn = false;
    AppUpdateGate* gate = makeGate();
    settle();
    EXPECT_FALSE(gate->changelogChecked());
    EXPECT_EQ(changelog(), nullptr);

    // The user is signed in before the start-up completes, because the gate reads the state as
    // soon as it resumes.
    gateNeighbours->signedIn = true;
    routed.complete(true);
    settle();
    EXPECT_TRUE(gate->changelogChecked());
    ASSERT_NE(changelog(), nullptr);
    EXPECT_EQ(changelog()->titleLabel()->text(), "Orvane Rezidez 1.4");
}

TEST_F(AppUpdateGateTest, NoChangelogEntryShowsNothingAndRecordsNothing)
{
    makeGate();
    settle();
    EXPECT_EQ(gateNeighbours->fetches, 1);
    EXPECT_EQ(changelog(), nullptr);
    // The lookup took place but found nothing, and a version without an entry is not recorded as
    // seen.
    EXPECT_EQ(fake->changelogSeen, std::nullopt);
}

TEST(AppUpdateDialogTexts, TitleAndBodyByPhase)
{
    struct Row {
        Phase phase;
        const char* title;
        const char* body;
    };
    const Row rows[] = {
        {Phase::idle, "Update Orvane Rezidez", ""},
        {Phase::updateRequired, "Update Orvane Rezidez", "Update required"},
        {Phase::waitingForAi, "Update scheduled", "Orvane Rezidez will update after AI finishes"},
        {Phase::downloading, "Downloading update", "Downloading update…"},
        {Phase::installing, "Installing update", "Installing update…"},
        {Phase::relaunching, "Restarting", "Restarting Orvane Rezidez…"},
        {Phase::failed, "Update failed", "The installer did not finish. You can retry."},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(AppUpdateDialogWidget::titleFor(row.phase), QString::fromUtf8(row.title));
        // An empty message makes the phase's own text appear. When downloading, a report's message
        // takes its place, as "Downloading 23.1 MB / 71.4 MB" does in the first test.
        EXPECT_EQ(AppUpdateDialogWidget::bodyFor(row.phase, {}), QString::fromUtf8(row.body));
    }
    // A failure ignores the message: "x" does not reach the body.
    EXPECT_EQ(AppUpdateDialogWidget::bodyFor(Phase::failed, QStringLiteral("x")),
              "The installer did not finish. You can retry.");

    AppUpdateProgressBarWidget bar;
    // Outside the download the status names the phase, whatever the progress value is.
    bar.setState(0.37, Phase::installing);
    EXPECT_EQ(bar.statusText(), "Installing…");
    bar.setState(0.5, Phase::failed);
    EXPECT_FALSE(bar.showsContent());

    ChangelogEntryModel entry;
    // Without a version there is a general subtitle. With one, the spaces around it are cut: "
    // 1.5.0 " gives "Version 1.5.0".
    EXPECT_EQ(AppChangelogDialogWidget::subtitleFor(entry), "What's new");
    entry.version = QStringLiteral(" 1.5.0 ");
    EXPECT_EQ(AppChangelogDialogWidget::subtitleFor(entry), "Version 1.5.0");
}

TEST(ChangelogEntryModel, ReadsItsDocumentAndKindInAnyCase)
{
    // The map has neither author nor body. The author falls back to "Member" and the body stays
    // empty, so an incomplete document still gives a usable entry.
    const ChangelogEntryModel entry = ChangelogEntryModel::fromMap(
        {{"uid", "c1"}, {"title", "T"}, {"kind", "BuG"}, {"version", "1.5.0"}});
    EXPECT_EQ(entry.uid, "c1");
    EXPECT_EQ(entry.kind, ChangelogEntryKind::bug);
    EXPECT_EQ(entry.authorDisplayName, "Member");
    EXPECT_TRUE(entry.body.isEmpty());
    EXPECT_EQ(changelogEntryKindFromString(QStringLiteral("Announcement")), ChangelogEntryKind::announcement);
    // Text that names neither a bug nor an announcement ends as a feature here, and so does a
    // missing kind.
    EXPECT_EQ(changelogEntryKindFromString(QStringLiteral("idea")), ChangelogEntryKind::feature);
    EXPECT_EQ(changelogEntryKindFromString(std::nullopt), ChangelogEntryKind::feature);
}

} // namespace
