#pragma once
// Least form of the pull-request and CI commands of source control until they
// land: a typed "gh pr …" or "gh run …" line runs gh to completion (with a
// time limit) and reports its joined output. Both helpers behave the same.

#include <QString>

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <optional>

struct GhCommandResult {
    bool ok = false;
    QString output;
    std::optional<QString> error;
    std::optional<int> exitCode;
};
using PrCommandResult = GhCommandResult;
using CiCommandResult = GhCommandResult;

namespace GhWorkflowLeast {
inline constexpr std::chrono::milliseconds ghTimeout{180000};
// Refuses a line not starting with "gh " ("Not a gh command"); splits the rest
// at runs of white space, runs gh, joins the non-blank standard output and
// standard error with a line break, then passes each non-empty right-trimmed
// line to `onLine`. Error "Exit " and the code unless 0; a failure to run
// gives the failure's text.
QCoro::Task<GhCommandResult> runGhCommand(QString command, std::function<void(const QString&)> onLine,
                                          QString workingDirectory);
} // namespace GhWorkflowLeast

namespace PrWorkflowHelper {
inline QCoro::Task<PrCommandResult> runGhCommand(QString command, std::function<void(const QString&)> onLine,
                                                 QString workingDirectory)
{
    return GhWorkflowLeast::runGhCommand(std::move(command), std::move(onLine), std::move(workingDirectory));
}
} // namespace PrWorkflowHelper

namespace CiWorkflowHelper {
inline QCoro::Task<CiCommandResult> runGhCommand(QString command, std::function<void(const QString&)> onLine,
                                                 QString workingDirectory)
{
    return GhWorkflowLeast::runGhCommand(std::move(command), std::move(onLine), std::move(workingDirectory));
}
} // namespace CiWorkflowHelper
