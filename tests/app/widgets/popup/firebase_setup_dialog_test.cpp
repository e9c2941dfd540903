// The Connect Firebase dialog over a scripted Firebase side: the automatic
// reconnect, the sign-in with its silent retry, the connect that resumes
// once after a sign-in, the proposed id, and one dialog per project.

#include "widgets/popup/firebase_setup_dialog_widget.h"

#include "model/project/project_model.h"
#include "support/coro_test.h"
#include "support/fake_clock.h"
#include "support/firebase_setup_dialog_fakes.h"
#include "widgets/common/dialog/orvane_modal_route.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Runs the dialog against a scripted Firebase side on a fake clock, so pauses and timeouts pass
// without real waiting. A test scripts fake first, then calls open, and afterwards moves time on
// with settle.
class FirebaseSetupDialog : public ::testing::Test {
protected:
    FirebaseSetupDialogWidget* open(FirebaseSetupDialogWidget::Inputs inputs)
    {
        // Replaces the dialog of an earlier call and destroys it, so a pointer returned before
        // must not be used after a second open. The script, the recorded calls and result carry
        // over unless the test resets them.
        m_dialog = std::make_unique<FirebaseSetupDialogWidget>(std::move(inputs), fake);
        QObject::connect(m_dialog.get(), &FirebaseSetupDialogWidget::finished, [this](bool linked) { result = linked; });
        // By the time open returns, the automatic first steps, such as the sign-in check or a
        // reconnect, have had 850 ms of fake time.
        settle(std::chrono::milliseconds(800));
        return m_dialog.get();
    }
    static FirebaseSetupDialogWidget::Inputs modal()
    {
        FirebaseSetupDialogWidget::Inputs inputs;
        inputs.projectName = QStringLiteral("Harbor Coffee");
        // This id comes back as "p1" in the recorded connect calls and in the derived project ids.
        inputs.projectId = QStringLiteral("p1");
        inputs.localFolderPath = QStringLiteral("/projects/harbor");
        inputs.embedded = false;
        inputs.hideCancelButton = false;
        return inputs;
    }
    // Lets every pending step run; `by` moves the clock on in small steps.
    void settle(std::chrono::milliseconds by = std::chrono::milliseconds(800))
    {
        // Both ends are included, so 800 ms gives 17 rounds and moves the clock 850 ms. Draining
        // before each advance lets pending code start its wait before time moves; the last drain
        // after the loop runs what the final advance released.
        for (auto step = std::chrono::milliseconds(0); step <= by; step += std::chrono::milliseconds(50)) {
            drainEvents();
            clock.advance(std::chrono::milliseconds(50));
        }
        drainEvents();
    }

    FakeClock clock;
    // Declared after clock, so it is destroyed before the clock it refers to. m_dialog comes later
    // still and is therefore gone before the clock, the scope and this fixture's hold on the fake.
    FakeClockScope scope{clock};
    std::shared_ptr<ScriptedFirebaseSetup> fake = std::make_shared<ScriptedFirebaseSetup>();
    std::unique_ptr<FirebaseSetupDialogWidget> m_dialog;
    // Empty until the dialog emits finished; the tests use that to check that it is still open.
    std::optional<bool> result;
};

} // namespace

TEST_F(FirebaseSetupDialog, ALinkedProjectReconnectsAtOnceAndClosesAfterAPause)
{
    fake->linked = FirebaseLinkedProjectInfo::of(QStringLiteral("harbor-live"), QStringLiteral("Harbor"));
    fake->reconnectOnly = true;
    auto* dialog = open(modal());
    // The name and id come from the linked project and p1 from modal(). On failure, the recorded
    // calls are printed.
    EXPECT_EQ(fake->count("connect existing Harbor harbor-live p1 my_app"), 1) << fake->calls.join(" / ").toStdString();
    EXPECT_EQ(fake->count("list"), 0); // no picker
    EXPECT_EQ(dialog->progressText()->text(), "Firebase connected");
    EXPECT_EQ(dialog->subtitle(), "Reconnecting \"Harbor Coffee\" to its linked Firebase project.");
    EXPECT_FALSE(result); // 450 ms after the last step
    // Another 550 ms outlasts the closing pause, and only then is the result reported.
    settle(std::chrono::milliseconds(500));
    EXPECT_EQ(result, true);
}

TEST_F(FirebaseSetupDialog, WithThePickerForcedTheLinkedProjectIsSelectedNotReconnected)
{
    fake->linked = FirebaseLinkedProjectInfo::of(QStringLiteral("tide"));
    fake->reconnectOnly = true;
    fake->projects = {{"harbor", "Harbor"}, {"tide", "Tide"}};
    auto inputs = modal();
    // Takes precedence over reconnectOnly, which on its own would have connected at once.
    inputs.forceProjectPicker = true;
    auto* dialog = open(inputs);
    // Covers both kinds of connect, existing and new.
    EXPECT_EQ(fake->count("connect"), 0);
    EXPECT_EQ(dialog->mode(), FirebaseSetupDialogWidget::LinkMode::useExisting);
    ASSERT_TRUE(dialog->selectedProject());
    EXPECT_EQ(dialog->selectedProject()->projectId, "tide");
    EXPECT_EQ(dialog->projectList()->currentText(), "Tide (tide)");
    EXPECT_TRUE(dialog->mainButton()->isEnabled());

    // An account without projects has nothing to connect to.
    fake->projects.clear();
    auto other = modal();
    other.forceProjectPicker = true;
    // The link to tide is still set, but with an empty list there is nothing to select, so the
    // button stays off.
    auto* empty = open(other);
    EXPECT_TRUE(empty->projectList()->isHidden());
    EXPECT_FALSE(empty->mainButton()->isEnabled());
}

TEST_F(FirebaseSetupDialog, TheIdFollowsTheNameUntilTheUserEditsIt)
{
    auto* dialog = open(modal());
    // The project id is part of the derivation, so the expected value is computed with the same
    // helper and the same "p1".
    EXPECT_EQ(dialog->idField()->text(), FirebaseProjectSetupHelper::deriveFirebaseProjectId("Harbor Coffee", "p1"));
    dialog->nameField()->setText(QStringLiteral("Tide Notes"));
    EXPECT_EQ(dialog->idField()->text(), FirebaseProjectSetupHelper::deriveFirebaseProjectId("Tide Notes", "p1"));
    dialog->idField()->selectAll();
    // QLineEdit::setText does not emit textEdited, so the text is inserted over the selection to
    // count as the user's own edit.
    dialog->idField()->insert(QStringLiteral("my-own-id")); // as typed
    // From here on a new name must leave the id alone; the connect below carries the new name with
    // the kept id.
    dialog->nameField()->setText(QStringLiteral("Other"));
    EXPECT_EQ(dialog->idField()->text(), "my-own-id");
    dialog->mainButton()->click();
    settle();
    EXPECT_EQ(fake->count("connect new Other my-own-id p1"), 1);
}

TEST_F(FirebaseSetupDialog, ASlowSignInCheckAsksTheUserToSignIn)
{
    fake->state.reset(); // never answers
    auto* dialog = open(modal());
    // Together with the 850 ms in open this makes 46.4 s of fake time without an answer, after
    // which the dialog treats the user as not signed in.
    settle(std::chrono::milliseconds(45500));
    EXPECT_FALSE(dialog->isSignedIn());
    EXPECT_EQ(dialog->mainButton()->text(), "Sign in");
    EXPECT_EQ(fake->count("begin"), 0); // the modal dialog waits for the button
    // Answers the check that is still waiting, so that it is not left suspended when the fixture
    // goes.
    fake->pendingState.complete(FirebaseCliAuthState::authenticated);
}

TEST_F(FirebaseSetupDialog, AFirstFailureToBeginTheSignInIsRetriedSilentlyAndASecondIsShown)
{
    fake->state = FirebaseCliAuthState::notLoggedIn;
    // Each failed attempt uses up one entry: the first begin fails with this text and the retry
    // finds the list empty and succeeds.
    fake->beginFailures = {"network hiccup"};
    auto* dialog = open(modal());
    dialog->mainButton()->click();
    settle();
    // The first failure has happened by now but stays hidden, because a retry is still to come.
    EXPECT_TRUE(dialog->errorLabel()->isHidden());
    settle(std::chrono::milliseconds(1200));
    EXPECT_EQ(fake->count("begin"), 2);
    EXPECT_TRUE(dialog->isSignedIn()); // the automatic session completed
    EXPECT_EQ(fake->count("vault"), 1);

    // The first half ended signed in, so the script has to be put back to signed out.
    fake->state = FirebaseCliAuthState::notLoggedIn;
    // One entry for the first attempt and one for its retry. The text shown is that of the second,
    // "still down", passed through friendlyCliError.
    fake->beginFailures = {"network hiccup", "still down"};
    auto* failing = open(modal());
    failing->mainButton()->click();
    settle(std::chrono::milliseconds(1500));
    EXPECT_FALSE(failing->isSignedIn());
    EXPECT_EQ(failing->errorLabel()->text(), FirebaseCliHelper::friendlyCliError("still down"));
    EXPECT_FALSE(failing->errorLabel()->isHidden());
}

TEST_F(FirebaseSetupDialog, AConnectThatNeedsASignInResumesOnceThenShowsTheError)
{
    // The sign-in completes without a pasted code, so the waiting connect can resume without
    // further clicks.
    fake->automaticLogin = true;
    fake->connectFailures = {FirebaseProjectSetupHelper::signInFirstText};
    auto* dialog = open(modal());
    dialog->mainButton()->click();
    settle();
    EXPECT_EQ(fake->count("begin reauth"), 1);
    // The connect that failed and the one resumed after the sign-in.
    EXPECT_EQ(fake->count("connect new"), 2);
    settle(std::chrono::milliseconds(500));
    EXPECT_EQ(result, true);

    // Needing a sign-in again after the resumed connect is shown.
    result.reset();
    fake->calls.clear();
    // The second entry fails the resumed connect. The count stays at 2, which shows that there is
    // no third attempt and no endless loop of sign-ins.
    fake->connectFailures = {FirebaseProjectSetupHelper::noAccountEmailText,
                             FirebaseProjectSetupHelper::noAccountEmailText};
    auto* again = open(modal());
    again->mainButton()->click();
    settle(std::chrono::milliseconds(800));
    EXPECT_EQ(fake->count("connect new"), 2);
    EXPECT_FALSE(result);
    EXPECT_FALSE(again->isConnecting());
    EXPECT_EQ(again->errorLabel()->text(), FirebaseProjectSetupHelper::noAccountEmailText);
}

// A browser that did not open the sign-in page is said, with what to do,
// instead of telling the user it opened; opening it again that works says so.
TEST_F(FirebaseSetupDialog, ABrowserThatDidNotOpenIsSaidNotClaimed)
{
    const QString failure = QStringLiteral("The browser did not open: xdg-open exited at once with code 3. Set a "
                                           "default web browser for your desktop, or open this address in your "
                                           "browser yourself: https://sign-in.test/start");
    fake->state = FirebaseCliAuthState::notLoggedIn;
    fake->automaticLogin = false;
    fake->browserFailure = failure;
    auto* dialog = open(modal());
    dialog->mainButton()->click();
    settle();
    EXPECT_EQ(fake->count("open https://sign-in.test/start"), 1);
    EXPECT_EQ(dialog->statusLabel()->text(), failure);
    EXPECT_FALSE(dialog->statusLabel()->text().contains("We opened"));

    // Without a failure text the next opening succeeds, so the status has to change to the text
    // that claims it.
    fake->browserFailure.reset();
    auto* reopen = dialog->findChild<QPushButton*>(QStringLiteral("firebaseReopen"));
    ASSERT_TRUE(reopen);
    reopen->click();
    settle();
    // Reopening uses the same address again, so the count of identical calls rises from 1 to 2.
    EXPECT_EQ(fake->count("open https://sign-in.test/start"), 2);
    EXPECT_TRUE(dialog->statusLabel()->text().startsWith("We opened Firebase sign-in in your browser."));
}

TEST_F(FirebaseSetupDialog, APastedCodeFinishesTheSignInWhileAConnectWaits)
{
    fake->automaticLogin = false;
    // The first connect fails for want of a sign-in, and with automaticLogin off the dialog stays
    // waiting until a code arrives.
    fake->connectFailures = {FirebaseProjectSetupHelper::signInFirstText};
    auto* dialog = open(modal());
    dialog->mainButton()->click();
    settle();
    ASSERT_TRUE(dialog->isWaitingForBrowser());
    EXPECT_EQ(dialog->progressNote()->text(), "Waiting for browser…");
    EXPECT_EQ(dialog->progressBar()->maximum(), 0); // indeterminate
    auto* code = dialog->findChild<QLineEdit*>(QStringLiteral("firebaseWaitCode"));
    ASSERT_TRUE(code);
    EXPECT_FALSE(code->isHidden());
    EXPECT_FALSE(dialog->mainButton()->isEnabled());
    code->setText(QStringLiteral("good"));
    // Entering text in the code field is what enables the button, which now submits the code.
    ASSERT_TRUE(dialog->mainButton()->isEnabled());
    dialog->mainButton()->click();
    settle(std::chrono::milliseconds(800));
    EXPECT_EQ(fake->count("complete good"), 1);
    // The connect that was refused and the one that resumed by itself after the code was accepted.
    EXPECT_EQ(fake->count("connect new"), 2);
    EXPECT_EQ(result, true);
}

TEST_F(FirebaseSetupDialog, TheLauncherShowsOneDialogPerProjectAndNoneWithoutAFolder)
{
    // A static override, so it is taken back at the end of the test.
    FirebaseSetupDialogLauncherHelper::setNeighboursForTesting(fake);
    fake->state = FirebaseCliAuthState::notLoggedIn; // stays open on the sign-in view
    QMainWindow window;
    window.resize(900, 700);
    window.show();
    ProjectModel project;
    project.uid = QStringLiteral("p1");
    project.name = QStringLiteral("Harbor");
    // localDiskPath is still empty here, so the answer is false at once and no dialog has to be
    // closed.
    EXPECT_EQ(runTask(FirebaseSetupDialogLauncherHelper::showForProject(&window, project)), false);

    QTemporaryDir folder;
    project.localDiskPath = folder.path();
    // The outer optional stays empty until the call has returned; the inner one is the answer of
    // showForProject.
    std::optional<std::optional<bool>> first;
    std::optional<std::optional<bool>> second;
    // The lambda is a coroutine that uses its captures after suspending, so it has to be a named
    // object that outlives both tasks.
    const auto show = [&](std::optional<std::optional<bool>>* into) -> QCoro::Task<void> {
        auto showing = FirebaseSetupDialogLauncherHelper::showForProject(&window, project);
        *into = co_await showing;
    };
    // Both tasks are kept and started before settle, so the second request arrives while the first
    // is still pending.
    auto a = show(&first);
    auto b = show(&second);
    settle();
    const QList<FirebaseSetupDialogWidget*> open = window.findChildren<FirebaseSetupDialogWidget*>();
    // Two requests for the same project share one dialog.
    ASSERT_EQ(open.size(), 1);
    open.first()->cancelButton()->click();
    settle();
    EXPECT_EQ(first, std::optional<std::optional<bool>>(false));
    // Closing the shared dialog once answers both callers with the same false.
    EXPECT_EQ(second, first);
    FirebaseSetupDialogLauncherHelper::setNeighboursForTesting(nullptr);
}
