// The IDE's find-in-file state: it follows the find controller bound last,
// mirrors its activity as the bar's visibility and tells its listeners once
// per frame, except for reveal, which tells them at once.

#include "controller/find_in_file_controller/controller_find_in_file.h"
#include "services/scrivel/find_controller.h"
#include "services/scrivel/frame_scheduler.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

struct ControllerFindInFileTest : ::testing::Test {
    ControllerFindInFileTest()
    {
        QObject::connect(&findInFile, &ControllerFindInFile::changed, [this] { ++notifications; });
    }

    // The notifications that one finished frame brings.
    int afterFrame()
    {
        const int before = notifications;
        frames.pumpFrames(1);
        return notifications - before;
    }

    ManualFrameScheduler frames;
    ControllerFindInFile findInFile;
    FindController first{nullptr};
    FindController second{nullptr};
    int notifications = 0;
};

TEST_F(ControllerFindInFileTest, BindingsAndBarChangesNotifyOncePerFrame)
{
    findInFile.bindScriv(&first);
    findInFile.bindScriv(&first); // only re-syncs
    first.setActive(true);
    EXPECT_TRUE(findInFile.isBarVisible()) << "the mirror follows at once";
    EXPECT_EQ(notifications, 0) << "listeners hear of it after the frame";
    EXPECT_EQ(afterFrame(), 1);
    EXPECT_EQ(afterFrame(), 0);

    // Closing the bar inside the editor hides it after the frame.
    first.setActive(false);
    EXPECT_FALSE(findInFile.isBarVisible());
    EXPECT_EQ(afterFrame(), 1);

    // A new editor's find controller while the old bar is open: its own flag.
    first.setActive(true);
    findInFile.bindScriv(&second);
    EXPECT_EQ(findInFile.boundFindController(), &second);
    EXPECT_FALSE(findInFile.isBarVisible()) << "the new controller's flag";
    second.setActive(true);
    EXPECT_TRUE(findInFile.isBarVisible());
    second.setActive(false);
    EXPECT_FALSE(findInFile.isBarVisible());
    EXPECT_EQ(afterFrame(), 1);
    first.setActive(false); // no longer followed
    EXPECT_EQ(afterFrame(), 0);

    // Unbinding a controller that is not the bound one changes nothing.
    second.setActive(true);
    afterFrame();
    findInFile.unbindScriv(&first);
    EXPECT_EQ(findInFile.boundFindController(), &second);
    EXPECT_TRUE(findInFile.isBarVisible());
    EXPECT_EQ(afterFrame(), 0);
    findInFile.unbindScriv(&second);
    EXPECT_EQ(findInFile.boundFindController(), nullptr);
    EXPECT_FALSE(findInFile.isBarVisible());
    EXPECT_EQ(afterFrame(), 1);
}

TEST_F(ControllerFindInFileTest, BindingTheSameControllerTwiceListensOnce)
{
    findInFile.bindScriv(&first);
    findInFile.bindScriv(&first);
    afterFrame();
    findInFile.unbindScriv(&first);
    afterFrame();
    first.setActive(true);
    EXPECT_FALSE(findInFile.isBarVisible());
    EXPECT_EQ(afterFrame(), 0);
}

TEST_F(ControllerFindInFileTest, RevealOpensTheBoundBarAndNotifiesAtOnce)
{
    findInFile.reveal();
    EXPECT_EQ(notifications, 1) << "also with nothing bound";
    EXPECT_FALSE(findInFile.isBarVisible());

    findInFile.bindScriv(&first);
    afterFrame();
    const int before = notifications;
    findInFile.reveal();
    EXPECT_TRUE(first.isActive());
    EXPECT_TRUE(findInFile.isBarVisible());
    EXPECT_EQ(notifications, before + 1);
}

TEST_F(ControllerFindInFileTest, AFindControllerThatGoesLeavesNothingBound)
{
    auto gone = std::make_unique<FindController>(nullptr);
    findInFile.bindScriv(gone.get());
    findInFile.reveal();
    gone.reset();
    EXPECT_EQ(findInFile.boundFindController(), nullptr);
    EXPECT_FALSE(findInFile.isBarVisible());
    EXPECT_EQ(afterFrame(), 1);
}

} // namespace
