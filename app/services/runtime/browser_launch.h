#pragma once
// Opens an address in the user's browser and tells whether that worked. On
// Linux the desktop's opener (xdg-open) is started and watched for a moment:
// an opener that cannot start, or that exits at once with a failure (no
// browser set up, no desktop), is a failed launch, reported with what to do.
// An opener still running after the moment, or done with success, opened it.
// Elsewhere the system's own URL handler decides.

#include <QString>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <optional>

namespace BrowserLaunch {

// How long a launch is watched for a failure.
inline constexpr std::chrono::milliseconds watchTime{1500};

// None when the browser opened `url`; else the text that says it did not,
// why, and what to do. `opener`: the program to start, "xdg-open" when empty.
QCoro::Task<std::optional<QString>> open(QUrl url, QString opener = {},
                                         std::chrono::milliseconds watch = watchTime);

// While set, every launch goes to `opener` instead (a test's fake browser);
// none puts the desktop's opener back.
using Opener = std::function<std::optional<QString>(const QUrl& url)>;
void setOpenerForTesting(std::optional<Opener> opener);

} // namespace BrowserLaunch
