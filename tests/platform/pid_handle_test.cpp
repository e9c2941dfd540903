#include "orvane/platform/pid_handle.h"

#include "support/process_wait.h"

#include <QProcess>

#include <gtest/gtest.h>

#include <csignal>

#include <unistd.h>

using orvane::platform::PidHandle;

TEST(PidHandle, NamesOneLiveProcessAndNothingAfterItHasGone)
{
    EXPECT_FALSE(PidHandle::open(0).isValid());
    EXPECT_FALSE(PidHandle::open(-4).isValid());
    EXPECT_TRUE(PidHandle::open(::getpid()).isAlive());

    QProcess child;
    child.start(QStringLiteral("sleep"), {QStringLiteral("600")});
    ASSERT_TRUE(child.waitForStarted());
    const qint64 pid = child.processId();

    // A parent other than the one the caller saw: not the process it meant.
    EXPECT_FALSE(PidHandle::open(pid, ::getpid() + 100000).isValid());

    PidHandle handle = PidHandle::open(pid, ::getpid());
    ASSERT_TRUE(handle.isValid());
    EXPECT_TRUE(handle.isAlive());
    EXPECT_EQ(PidHandle::parentOf(pid), ::getpid());

    EXPECT_TRUE(handle.signal(SIGKILL));
    ASSERT_TRUE(child.waitForFinished());
    EXPECT_EQ(child.exitCode(), SIGKILL);
    EXPECT_FALSE(handle.isAlive());
    // Reaped: the pid is free for anybody, and the handle signals nobody.
    EXPECT_FALSE(handle.signal(SIGTERM));

    PidHandle moved = std::move(handle);
    EXPECT_EQ(moved.pid(), pid);
    EXPECT_FALSE(handle.isValid());
}
