/*
 * Checks a row that shows a URL cut to fit and copies the whole of it on a click, with a fake
 * clock driving the time its copied state lasts.
 */
#include "widgets/preview/preview_url_with_copy.h"

#include "widgets/common/dialog/dialog_close_button.h"

#include "support/fake_clock.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

TEST(PreviewUrlWithCopy, CopiesTheAddressAndShowsCopiedForAWhile)
{
    FakeClock clock;
    FakeClockScope scope(clock);
    const QString url = QStringLiteral("http://127.0.0.1:3851/dashboard/settings/notifications?tab=email");
    auto row = std::make_unique<PreviewUrlWithCopy>(url);
    row->resize(200, 40);
    row->show();
    auto* text = row->findChild<QLabel*>(QStringLiteral("previewUrlText"));
    ASSERT_NE(text, nullptr);
    // At a row width of 200 the text may take 200 - 40 = 160 px, and the button starts at least 8
    // px after it.
    EXPECT_TRUE(text->text().endsWith(QChar(0x2026))) << "cut to the width less 40 px";
    EXPECT_LE(text->width(), 160);
    EXPECT_GE(row->button()->x(), text->width() + 8);
    EXPECT_EQ(row->button()->toolTip(), QStringLiteral("Copy URL"));

    row->button()->click();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), url);
    EXPECT_TRUE(row->isCopied());
    EXPECT_EQ(row->button()->toolTip(), QStringLiteral("Copied"));
    EXPECT_TRUE(row->button()->isEnabled());
    // The copied state must hold at 1399 ms and end at 1400 ms, so the two steps pin the exact
    // limit.
    clock.advance(1399ms);
    EXPECT_TRUE(row->isCopied());
    clock.advance(1ms);
    EXPECT_FALSE(row->isCopied());
    EXPECT_EQ(row->button()->toolTip(), QStringLiteral("Copy URL"));

    // A row that is gone when the time is up is left alone.
    row->button()->click();
    // The row dies with its second copied period still running; advancing 2000 ms passes the 1400
    // ms limit, so a callback still bound to the row would run here.
    row.reset();
    clock.advance(2000ms);
}
