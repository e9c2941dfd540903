/*
 * Hands an address to the desktop and turns the outcome into nothing (opened) or a message for the
 * user. A test opener, when set, is asked first and its answer returned as it is, so no process
 * starts. On Linux the launch then goes through lookup, start and a short watch, and each stage
 * has its own failure message ending in the same advice. Other platforms ask QDesktopServices and
 * have one failure message.
 */
#include "services/runtime/browser_launch.h"

#include "infra/error/error_text.h"
#include "infra/process/orvane_process.h"
#include "infra/process/safe_process_helper.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QStandardPaths>

#include <exception>
#include <memory>

namespace {

QString browserLaunchAdvice(const QUrl& url)
{
    return QStringLiteral("Set a default web browser for your desktop, or open this address in your browser "
                          "yourself: %1")
        .arg(url.toString());
}

std::optional<BrowserLaunch::Opener>& browserLaunchTestOpener()
{
    static std::optional<BrowserLaunch::Opener> opener;
    return opener;
}

} // namespace

namespace BrowserLaunch {

void setOpenerForTesting(std::optional<Opener> opener)
{
    browserLaunchTestOpener() = std::move(opener);
}

QCoro::Task<std::optional<QString>> open(QUrl url, QString opener, std::chrono::milliseconds watch)
{
    if (const std::optional<Opener>& standIn = browserLaunchTestOpener())
        co_return (*standIn)(url);
#if defined(Q_OS_LINUX)
    const QString program = opener.trimmed().isEmpty() ? QStringLiteral("xdg-open") : opener.trimmed();
    // Looked up first: a start of a program that is not there is only
    // noticed after a long wait.
    const bool found = program.contains(u'/') ? QFileInfo(program).isExecutable()
                                               : !QStandardPaths::findExecutable(program).isEmpty();
    if (!found)
        co_return QStringLiteral("The browser did not open: %1 was not found. %2").arg(program, browserLaunchAdvice(url));
    std::shared_ptr<OrvaneProcess> process;
    std::optional<QString> startFailure;
    // The error is kept as text so that a start that throws and a start that yields no process end
    // in the same message below.
    try {
        auto starting = SafeProcessHelper::start(program, {url.toString(QUrl::FullyEncoded)});
        process = co_await starting;
    } catch (const std::exception& error) {
        startFailure = ErrorText::of(error);
    }
    if (!process)
        co_return QStringLiteral("The browser did not open: %1 could not be started (%2). %3")
            .arg(program, startFailure.value_or(QStringLiteral("no process")), browserLaunchAdvice(url));
    auto waiting = process->exitCodeWithin(watch);
    // No exit code means the opener was still running when the watch ended, which counts as
    // opened, as does code 0.
    const std::optional<int> exitCode = co_await waiting;
    // The advice goes in last because it holds the address: a percent sequence in it, such as %20,
    // would be taken for a placeholder by a later arg call.
    if (exitCode && *exitCode != 0)
        co_return QStringLiteral("The browser did not open: %1 exited at once with code %2. %3")
            .arg(program)
            .arg(*exitCode)
            .arg(browserLaunchAdvice(url));
    co_return std::nullopt;
#else
    Q_UNUSED(opener);
    Q_UNUSED(watch);
    if (QDesktopServices::openUrl(url))
        co_return std::nullopt;
    co_return QStringLiteral("The browser did not open. ") + browserLaunchAdvice(url);
#endif
}

} // namespace BrowserLaunch
