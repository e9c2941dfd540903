/*
 * Checks how raw messages are turned into notices and how a new notice takes the place of the one
 * on screen. A fake clock is in force before the messenger exists, so no notice expires by real
 * time during the checks.
 */
#include "widgets/project_editor_view/ai_assistant/composer/orvane_composer_notice_helper.h"
#include "widgets/common/snack_bar/orvane_scaffold_messenger.h"

#include "support/fake_clock.h"

#include <QWidget>

#include <gtest/gtest.h>

TEST(OrvaneComposerNoticeHelper, ShowsCleanedNoticesAndReplacesTheCurrentOne)
{
    const QString generic = QStringLiteral("The assistant couldn't finish. Tap Retry to try again.");
    EXPECT_EQ(OrvaneComposerNoticeHelper::sanitizedMessage("Error 45655: stream failed"), generic);
    EXPECT_EQ(OrvaneComposerNoticeHelper::sanitizedMessage("Please CONTACT Orvane Support."), generic);
    EXPECT_EQ(OrvaneComposerNoticeHelper::sanitizedMessage("  Saved.  "), "Saved.");
    // "456551" begins with the same five digits as the code in the first message, but the extra
    // digit makes it another word, so the text passes unchanged.
    EXPECT_EQ(OrvaneComposerNoticeHelper::sanitizedMessage("Order 456551 shipped"), "Order 456551 shipped")
        << "a code must stand as a whole word";

    FakeClock clock;
    FakeClockScope scope(clock);
    QWidget window;
    window.resize(800, 600);
    window.show();
    drainEvents();
    OrvaneComposerNoticeHelper::showSnackBar(&window, "No messenger yet"); // nothing, no failure
    OrvaneScaffoldMessenger* messenger = OrvaneScaffoldMessenger::install(&window);
    // Trimming leaves nothing of a blank message, so no bar is made.
    OrvaneComposerNoticeHelper::showSnackBar(&window, "   ");
    EXPECT_EQ(messenger->current(), nullptr);

    OrvaneComposerNoticeHelper::showSnackBar(&window, "First");
    OrvaneComposerNoticeHelper::showSnackBar(&window, "Saved.");
    drainEvents();
    ASSERT_NE(messenger->current(), nullptr);
    EXPECT_EQ(messenger->current()->snackBar().content, "Saved.");
    EXPECT_EQ(messenger->current()->snackBar().margin, QMarginsF(8, 0, 8, 8));
    EXPECT_EQ(messenger->queuedCount(), 1) << "the first one was hidden, not left in front of it";
}
