#include "main_window.h"

#include "orvane/platform/channels.h"
#include "process/orvane_safe_process_plugin.h"
#include "infra/process/safe_process_helper.h"

#include "support/fake_clock.h"
#include "support/process_wait.h"

#include <gtest/gtest.h>

#include <csignal>

using orvane::platform::EventChannel;
using orvane::platform::MethodChannel;
using orvane::process::OrvaneSafeProcessPlugin;

TEST(MainWindow, ServesTheProcessChannelBeforeTheLibraryRuns)
{
    {
        host::MainWindow window;
        window.setUp();
        EXPECT_EQ(window.windowTitle(), QStringLiteral("Orvane Rezidez"));
        EXPECT_NE(window.centralWidget(), nullptr); // the library has set itself up
        EXPECT_TRUE(MethodChannel(OrvaneSafeProcessPlugin::methodChannelName).hasHandler());
        EXPECT_TRUE(EventChannel(OrvaneSafeProcessPlugin::eventChannelName).hasHandler());

        // The library's children go to this window's plugin.
        auto child = awaitReal(SafeProcessHelper::start(QStringLiteral("sleep"), {QStringLiteral("600")}));
        EXPECT_EQ(window.processPlugin().trackedIds().size(), 1);
        auto quitting = launch(window.processPlugin().terminateTrackedProcesses());
        EXPECT_TRUE(waitUntil([&] { return quitting->done && child->hasExited(); }));
        EXPECT_EQ(awaitReal(child->exitCode()), SIGTERM);
    }
    EXPECT_FALSE(MethodChannel(OrvaneSafeProcessPlugin::methodChannelName).hasHandler());
    drainEvents();
}

namespace {

// The window's buttons as a window with its own title bar has them: close
// and zoom shown, minimise hidden. Every cursor rectangle set is logged.
class RecordingTitleBarButtons final : public host::TitleBarButtons {
public:
    explicit RecordingTitleBarButtons(std::shared_ptr<QStringList> log) : m_log(std::move(log)) {}
    std::optional<host::TitleBarButtonState> button(host::TitleBarButton which) override
    {
        switch (which) {
        case host::TitleBarButton::close:
            return host::TitleBarButtonState{false, QRect(0, 0, 14, 16)};
        case host::TitleBarButton::miniaturize:
            return host::TitleBarButtonState{true, QRect(0, 0, 14, 16)};
        case host::TitleBarButton::zoom:
            return host::TitleBarButtonState{false, QRect(0, 0, 14, 17)};
        }
        return std::nullopt;
    }
    void setPointingHandCursorRect(host::TitleBarButton which, const QRect& bounds) override
    {
        const QString name = which == host::TitleBarButton::close ? "close"
                             : which == host::TitleBarButton::zoom ? "zoom"
                                                                   : "miniaturize";
        *m_log << QStringLiteral("%1 %2x%3").arg(name).arg(bounds.width()).arg(bounds.height());
    }

private:
    std::shared_ptr<QStringList> m_log;
};

} // namespace

TEST(MainWindow, TitleBarButtonsGetThePointingHandAtSetUpAfterItAndOnEveryResize)
{
    // Static: what the library sets up with it may keep its timers to the end.
    static FakeClock clock;
    FakeClockScope clockScope(clock);
    const auto log = std::make_shared<QStringList>();
    const QStringList pass{"close 14x16", "zoom 14x17"}; // the hidden minimise button is skipped
    host::MainWindow window(std::make_unique<RecordingTitleBarButtons>(log));
    window.setUp();
    ASSERT_GE(log->size(), 2);
    EXPECT_EQ(log->mid(log->size() - 2), pass); // the library's own resizes may have come first
    log->clear();
    QCoreApplication::processEvents(); // the next turn of the loop
    EXPECT_TRUE((log->mid(0, 2) == pass)) << log->join(", ").toStdString();

    clock.advance(host::MainWindow::cursorSettleDelay - std::chrono::milliseconds(1));
    log->clear();
    clock.advance(std::chrono::milliseconds(1));
    EXPECT_TRUE((log->mid(0, 2) == pass)) << "the late pass";

    window.show();
    drainEvents();
    log->clear();
    window.resize(window.width() + 40, window.height() + 20);
    drainEvents();
    EXPECT_TRUE((log->mid(0, 2) == pass)) << "after a resize";
}
