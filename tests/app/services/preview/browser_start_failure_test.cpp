#include "services/preview/browser_start_failure.h"

#include <gtest/gtest.h>

// The reason is the browser's last error line without Chromium's log prefix,
// else its last line; chunks may split lines anywhere, and only the last
// lines are kept.
TEST(BrowserOutputTail, ReasonIsTheLastErrorLineWithoutTheLogPrefix)
{
    const struct {
        QList<QByteArray> chunks;
        QString reason;
    } cases[] = {
        {{}, ""},
        {{"\n  \n"}, ""},
        {{"Opening in existing browser session.\n"}, "Opening in existing browser session."},
        {{"[1:1:0101/000000.000:ERROR:zygote_host_impl_linux.cc(100)] Running as root without --no-sandbox is not "
          "supported.\n[1:1:0101/000000.000:INFO:x.cc(1)] quitting\n"},
         "Running as root without --no-sandbox is not supported."},
        {{"[2:2:ERROR:ozone_platform_x11.cc(2", "40)] Missing X server or $DISPLAY\n", "The platform failed to "
                                                                                     "initialize.  Exiting."},
         "Missing X server or $DISPLAY"},
        {{"no newline at the end"}, "no newline at the end"},
    };
    for (const auto& each : cases) {
        BrowserOutputTail tail;
        for (const QByteArray& chunk : each.chunks)
            tail.add(chunk);
        EXPECT_EQ(tail.reason(), each.reason) << qPrintable(each.chunks.join("|"));
    }

    BrowserOutputTail chatty;
    for (int i = 0; i < 100; ++i)
        chatty.add("line " + QByteArray::number(i) + '\n');
    EXPECT_EQ(chatty.lines().size(), BrowserOutputTail::keptLines);
    EXPECT_EQ(chatty.lines().last(), "line 99");
}

TEST(BrowserStartFailure, OnlyACodeOtherThanZeroIsAFailureAndItsTextNamesIt)
{
    EXPECT_FALSE(BrowserStartFailure::failed(0));
    EXPECT_TRUE(BrowserStartFailure::failed(1));
    EXPECT_TRUE(BrowserStartFailure::failed(133));
    EXPECT_EQ(BrowserStartFailure::text("Google Chrome", 1, "No display"), "Google Chrome could not start (exit code 1): No display");
    EXPECT_EQ(BrowserStartFailure::text("Firefox", 2, ""), "Firefox could not start (exit code 2).");
}
