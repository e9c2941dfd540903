// The browser launch through a real opener program: one that exits at once
// with a failure, or cannot start, is a failed launch with what to do; one
// that succeeds, or is still running when the watch ends, opened the page.

#include "services/runtime/browser_launch.h"

#include "support/coro_test.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

QString openerScript(const QTemporaryDir& folder, const QString& name, const QByteArray& body)
{
    const QString path = folder.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return QString();
    file.write("#!/bin/sh\n" + body + "\n");
    file.close();
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
}

} // namespace

TEST(BrowserLaunch, AnOpenerThatFailsAtOnceIsAFailureThatSaysWhatToDo)
{
#if !defined(Q_OS_LINUX)
    GTEST_SKIP() << "the opener program is watched on Linux only";
#endif
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QUrl url(QStringLiteral("https://sign-in.test/start?x=1"));
    const QString failing = openerScript(folder, "no-browser", "exit 3");
    const QString working = openerScript(folder, "browser", "exit 0");
    const QString lingering = openerScript(folder, "slow-browser", "sleep 2; exit 4");
    const QString advice = QStringLiteral("Set a default web browser for your desktop, or open this address in your "
                                          "browser yourself: https://sign-in.test/start?x=1");

    const std::optional<QString> failed = runTask(BrowserLaunch::open(url, failing));
    EXPECT_EQ(failed, QStringLiteral("The browser did not open: %1 exited at once with code 3. ").arg(failing) + advice);

    const std::optional<QString> missing =
        runTask(BrowserLaunch::open(url, folder.filePath(QStringLiteral("not-there"))));
    EXPECT_EQ(missing, QStringLiteral("The browser did not open: %1 was not found. ")
                           .arg(folder.filePath(QStringLiteral("not-there"))) +
                           advice);
    EXPECT_EQ(runTask(BrowserLaunch::open(url, QStringLiteral("no-such-opener-program"))),
              QStringLiteral("The browser did not open: no-such-opener-program was not found. ") + advice);

    EXPECT_EQ(runTask(BrowserLaunch::open(url, working)), std::nullopt);
    // Still running when the watch ends: the browser is taken to be opening.
    EXPECT_EQ(runTask(BrowserLaunch::open(url, lingering, std::chrono::milliseconds(300))), std::nullopt);
}
