// The project deletion dialog: what it says and offers, its five-second hold,
// and the choices it answers.

#include "infra/crash/guarded_scope.h"
#include "support/coro_test.h"
#include "support/fake_clock.h"
#include "widgets/common/dialog/orvane_dialog_shell.h"
#include "widgets/common/dialog/orvane_modal_route.h"
#include "widgets/dashboard_view/delete_project_dialog_widget.h"
#include "widgets/dashboard_view/deletion_option_row_widget.h"
#include "widgets/dashboard_view/project_card_widget.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;
using Inputs = DeleteProjectDialogWidget::Inputs;

// Each row builds a dialog and compares its message, the options offered and the result, first
// untouched and then with the offered options ticked. The inputs are, in order, project name,
// folder, Firebase id, Firebase name and whether the user may keep the folder.
TEST(DeleteProjectDialog, TextAndOptionsFollowTheProject)
{
    struct Row {
        const char* name;
        Inputs inputs;
        QString message;
        bool localOption;
        QString firebaseNote; // empty: no Firebase option
        // What the result says about local files while nothing is ticked. It follows the user's
        // right to choose and not the presence of a folder, so it is true even in the row without
        // one.
        bool deletesFolderUnchecked;
    };
    const QString base = "Are you sure you want to delete \"Shop\"? This action cannot be undone.";
    // Blank values count as absent and others are trimmed. The folder "  " offers no option and
    // adds no sentence, " shop-1 " is shown as shop-1, and a blank Firebase name leaves just the
    // id in the note.
    const Row rows[] = {
        {"no folder, no link", {"Shop", std::nullopt, std::nullopt, std::nullopt, false}, base, false, "", true},
        {"a folder the user may not keep", {"Shop", QString("/p/shop"), std::nullopt, std::nullopt, false},
         base + " The project folder on this computer will also be removed.", false, "", true},
        {"a folder the user may keep", {"Shop", QString("/p/shop"), std::nullopt, std::nullopt, true}, base, true, "",
         false},
        {"a blank folder", {"Shop", QString("  "), std::nullopt, std::nullopt, true}, base, false, "", false},
        {"a linked project with a name", {"Shop", std::nullopt, QString(" shop-1 "), QString(" Shop App "), true}, base,
         false, "Permanently deletes the Firebase project Shop App (shop-1).", false},
        {"a linked project without a name", {"Shop", std::nullopt, QString("shop-1"), QString(" "), true}, base, false,
         "Permanently deletes the Firebase project shop-1.", false},
    };
    for (const Row& row : rows) {
        // Names the row in any failure message, since the checks are shared by all rows.
        SCOPED_TRACE(row.name);
        DeleteProjectDialogWidget dialog(row.inputs);
        EXPECT_EQ(dialog.message()->text(), row.message);
        EXPECT_EQ(dialog.localFilesOption() != nullptr, row.localOption);
        if (row.localOption) {
            EXPECT_EQ(dialog.localFilesOption()->title(), "Delete project files from this device");
        }
        // Asserted, so a row with the wrong option stops here before its note is compared.
        ASSERT_EQ(dialog.firebaseOption() != nullptr, !row.firebaseNote.isEmpty());
        if (dialog.firebaseOption()) {
            EXPECT_EQ(dialog.firebaseOption()->note(), row.firebaseNote);
        }
        // Everything starts unchecked; a user who may not choose loses the folder.
        EXPECT_FALSE(dialog.result().deleteFirebase);
        EXPECT_EQ(dialog.result().deleteLocalFiles, row.deletesFolderUnchecked);
        if (dialog.localFilesOption()) {
            // The option must feed the result directly, with no confirm step in between.
            dialog.localFilesOption()->setChecked(true);
            EXPECT_TRUE(dialog.result().deleteLocalFiles);
        }
        if (dialog.firebaseOption()) {
            // Clicks the row widget itself rather than its check box.
            QTest::mouseClick(dialog.firebaseOption(), Qt::LeftButton);
            EXPECT_TRUE(dialog.result().deleteFirebase) << "a click on the row ticks it";
        }
    }
}

TEST(DeleteProjectDialog, TheButtonCountsDownFiveSecondsAndAnswersTheChoices)
{
    // The countdown runs on this clock, so five seconds pass without waiting.
    FakeClock clock;
    FakeClockScope scope(clock);
    QWidget window;
    window.resize(900, 700);
    window.show();
    // Two levels: the outer optional tells whether ask() has returned, the inner one whether it
    // returned choices or a dismissal.
    std::optional<std::optional<DeleteProjectDialogResult>> answer;
    // The lambda captures nothing and takes its pointers as parameters. Parameters are copied into
    // the coroutine frame, while captures would belong to the temporary lambda and be gone after
    // the first suspension.
    GuardedScope::start([](QWidget* context, auto* out) -> QCoro::Task<void> {
        auto asking = DeleteProjectDialogWidget::ask(context, {"Shop", QString("/p/shop"), std::nullopt, std::nullopt, true});
        out->emplace(co_await asking);
    }(&window, &answer));
    // Lets the dialog open before its route is looked up.
    drainEvents();
    OrvaneModalRoute* route = OrvaneModalRoute::topOf(&window);
    ASSERT_NE(route, nullptr);
    auto* dialog = route->findChild<DeleteProjectDialogWidget*>();
    ASSERT_NE(dialog, nullptr);
    auto* shell = route->findChild<OrvaneDialogShell*>();
    ASSERT_NE(shell, nullptr);
    EXPECT_EQ(shell->config().title, "Delete Project");
    EXPECT_EQ(shell->config().width, 480);
    QPushButton* button = dialog->deleteButton();
    // Each pass checks the label and advances one second: "Delete (5s)" down to "Delete (1s)",
    // five seconds in total.
    for (int left = 5; left >= 1; --left) {
        EXPECT_EQ(button->text(), QString("Delete (%1s)").arg(left));
        EXPECT_FALSE(button->isEnabled());
        // A disabled button ignores click(), so no answer may arrive however often it is pressed
        // early.
        button->click();
        drainEvents();
        EXPECT_FALSE(answer.has_value()) << "pressed with " << left << " s left";
        clock.advance(1s);
    }
    EXPECT_EQ(button->text(), "Delete");
    EXPECT_TRUE(button->isEnabled());
    dialog->localFilesOption()->setChecked(true);
    button->click();
    // The answer comes back through the coroutine, so events have to run until it is stored.
    ASSERT_TRUE(processEventsWhile([&] { return !answer.has_value(); }));
    ASSERT_TRUE(answer->has_value());
    EXPECT_TRUE((*answer)->deleteLocalFiles);
    EXPECT_FALSE((*answer)->deleteFirebase);

    // Closed another way: no answer, nothing deleted.
    answer.reset();
    // The second dialog starts its own countdown, and it is dismissed without the clock moving:
    // closing does not have to wait for the hold.
    GuardedScope::start([](QWidget* context, auto* out) -> QCoro::Task<void> {
        auto asking = DeleteProjectDialogWidget::ask(context, {"Shop", std::nullopt, std::nullopt, std::nullopt, true});
        out->emplace(co_await asking);
    }(&window, &answer));
    drainEvents();
    route = OrvaneModalRoute::topOf(&window);
    ASSERT_NE(route, nullptr);
    route->findChild<OrvaneDialogShell*>()->pressClose();
    ASSERT_TRUE(processEventsWhile([&] { return !answer.has_value(); }));
    // The outer optional is filled and the inner one is empty, which is how a dismissal differs
    // from an answer with nothing ticked.
    EXPECT_FALSE(answer->has_value());
}

// Follows the choices from the card through the dialog to the card's onDelete callback, for a user
// who cannot keep the folder.
TEST(DeleteProjectDialog, TheCardDeletesWithTheDialogsChoices)
{
    FakeClock clock;
    FakeClockScope scope(clock);
    QWidget window;
    window.resize(900, 700);
    ProjectCardWidget::Inputs inputs;
    inputs.project.uid = "p";
    inputs.project.name = "Shop";
    inputs.project.localDiskPath = "/p/shop";
    QStringList deletions;
    // The callback refers to `deletions`, which is declared before it and lives until the end of
    // the test, so the coroutine can write to it safely when it runs.
    inputs.onDelete = [&](bool deleteFirebase, bool deleteLocal) -> QCoro::Task<void> {
        deletions << QStringLiteral("firebase=%1 local=%2").arg(deleteFirebase ? "yes" : "no", deleteLocal ? "yes" : "no");
        co_return;
    };
    auto* card = new ProjectCardWidget(inputs, &window);
    window.show();
    // Starts the deletion by the entry's id, without opening a menu.
    card->select("delete");
    drainEvents();
    OrvaneModalRoute* route = OrvaneModalRoute::topOf(&window);
    ASSERT_NE(route, nullptr);
    auto* dialog = route->findChild<DeleteProjectDialogWidget*>();
    ASSERT_NE(dialog, nullptr);
    // The inputs leave the permission at its default, so the choice is not offered and the folder
    // goes with the project.
    EXPECT_EQ(dialog->localFilesOption(), nullptr) << "this user may not keep the folder";
    // One step of five seconds must enable the button just as five steps of one do.
    clock.advance(5s);
    dialog->deleteButton()->click();
    ASSERT_TRUE(processEventsWhile([&] { return deletions.isEmpty(); }));
    // The callback takes Firebase first and local files second; with nothing ticked the local
    // value is still yes.
    EXPECT_EQ(deletions, QStringList{"firebase=no local=yes"});
}

} // namespace
