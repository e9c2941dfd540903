/*
 * Takes the confirm dialog through its endings (the optimize button, the Escape key, the close
 * control) and checks both the answer handed back and the choice left in storage. The fixture owns
 * a temporary store and an active window, and a small coroutine opens the dialog and writes its
 * answer into an optional, so the test can work the widgets while the question is still pending.
 * The cases share one fixture and run in order: the last leaves the skip choice stored, and the
 * checks after the loop depend on that.
 */
#include "widgets/project_editor_view/ai_assistant/ai_prompt_optimization_confirm_dialog.h"

#include "infra/locale/get_storage_helper.h"
#include "services/ai/composer/ai_prompt_optimization_preference.h"
#include "widgets/common/dialog/orvane_dialog_shell.h"
#include "widgets/common/dialog/orvane_modal_route.h"
#include "widgets/common/interactive/orvane_ink_well.h"
#include "widgets/common/option_chip/orvane_boolean_chip_row.h"
#include "widgets/common/option_chip/orvane_option_chip.h"
#include "widgets/ide_settings/ide_settings_panels.h"

#include "support/coro_test.h"
#include "support/fake_clock.h"

#include <QApplication>
#include <QCheckBox>
#include <QPushButton>
#include <QTest>

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

struct DialogWindow {
    // The store the dialog and the settings panel keep the choice in.
    QTemporaryDir folder;
    // Must stay declared after folder, whose path it is built from. Destruction runs the other
    // way, so the store is gone before its directory is removed.
    GetStorageHelper storage{folder.path()};
    QWidget window;
    DialogWindow()
    {
        // Initialisation is run to its end here, because the preference is written to this store
        // two lines below.
        runTask(storage.init());
        EXPECT_TRUE(storage.isReady());
        AiPromptOptimizationPreference::setSkipConfirmation(storage, false);
        window.resize(700, 500);
        window.show();
        QApplication::setActiveWindow(&window);
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
    }
    ~DialogWindow() { AiPromptOptimizationPreference::setSkipConfirmation(storage, false); }
};

// The answer stays empty until the dialog has ended, which lets the caller tell "still open" from
// a false answer. The window, storage and answer are held by pointer or reference across the
// suspension, so they must outlive the task.
QCoro::Task<void> ask(QWidget* window, GetStorageHelper& storage, std::optional<bool>* answer)
{
    *answer = co_await showAiPromptOptimizationConfirmDialog(window, QStringLiteral("Balance 900 tokens"), storage);
}

} // namespace

TEST(AiPromptOptimizationConfirm, OnlyOptimizeWithTheBoxTickedStopsTheQuestion)
{
    DialogWindow w;
    struct Case {
        const char* name;
        bool tick;
        // How the dialog ends: "optimize", "escape" or "close".
        const char* end;
        bool answer;
        bool stored;
    };
    // "optimize ticked" has to come last: it stores the skip choice, and a case after it would get
    // its answer with no dialog and find no box.
    for (const Case& c : {Case{"optimize unticked", false, "optimize", true, false},
                          Case{"escape ticked", true, "escape", false, false},
                          Case{"close ticked", true, "close", false, false},
                          Case{"optimize ticked", true, "optimize", true, true}}) {
        std::optional<bool> answer;
        auto asking = ask(&w.window, w.storage, &answer);
        drainEvents();
        QCheckBox* box = nullptr;
        // Dialogs closed by earlier cases may still be children of the window, so only a box whose
        // route is open is taken.
        for (QCheckBox* candidate : w.window.findChildren<QCheckBox*>("optimize.dontShowAgain"))
            if (OrvaneModalRoute* route = OrvaneModalRoute::of(candidate); route && route->isOpen())
                box = candidate;
        ASSERT_NE(box, nullptr) << c.name;
        EXPECT_FALSE(box->isChecked()) << c.name;
        box->setChecked(c.tick);
        box->setFocus();
        if (QLatin1String(c.end) == QLatin1String("optimize"))
            OrvaneModalRoute::of(box)->findChild<QPushButton*>("optimize.confirm")->click();
        else if (QLatin1String(c.end) == QLatin1String("escape"))
            QTest::keyClick(OrvaneModalRoute::of(box)->findChild<OrvaneDialogShell*>(), Qt::Key_Escape);
        else
            OrvaneModalRoute::of(box)->findChild<OrvaneDialogShell*>()->pressClose();
        // Lets the closing dialog resume the waiting coroutine; the answer is read right after.
        drainEvents();
        ASSERT_TRUE(answer.has_value()) << c.name;
        EXPECT_EQ(*answer, c.answer) << c.name;
        EXPECT_EQ(AiPromptOptimizationPreference::skipConfirmation(w.storage), c.stored) << c.name;
    }
    // From now on the question is skipped, with no dialog.
    EXPECT_TRUE(runTask(showAiPromptOptimizationConfirmDialog(&w.window, QStringLiteral("x"), w.storage)));
    for (OrvaneModalRoute* route : w.window.findChildren<OrvaneModalRoute*>())
        EXPECT_FALSE(route->isOpen()) << "no dialog";

    // The IDE settings turn the question back on.
    PromptOptimizationSettingsPanel panel(w.storage);
    // The chips show the reverse of the stored value: skipping is true at this point, so "ask"
    // reads false, and clicking the on chip stores false.
    EXPECT_FALSE(panel.chips()->value());
    panel.resize(400, 160);
    panel.show();
    drainEvents();
    QTest::mouseClick(panel.chips()->onChip()->inkWell(), Qt::LeftButton, {}, QPoint(4, 4));
    EXPECT_FALSE(AiPromptOptimizationPreference::skipConfirmation(w.storage));
}
