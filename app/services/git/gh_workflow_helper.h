#pragma once
// The pull-request and CI commands of source control: a typed "gh pr …" or
// "gh run …" line runs gh to completion within one minute and reports its
// joined output. Only reading and opening forms run ("pr view|list|create|
// checks", "run list|view"); the line is split into words with quotes
// respected and no shell. The caller redacts tokens in what it shows. Both
// helpers behave the same.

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

namespace GhWorkflow {
inline constexpr std::chrono::milliseconds ghTimeout{60000};
// Refuses a line not starting with "gh " ("Not a gh command") and any other
// form than the allowed ones ("Blocked gh command: " and the line); runs gh,
// joins the non-blank standard output and
// standard error with a line break, then passes each non-empty right-trimmed
// line to `onLine`. Error "Exit " and the code unless 0; a failure to run
// gives the failure's text.
QCoro::Task<GhCommandResult> runGhCommand(QString command, std::function<void(const QString&)> onLine,
                                          QString workingDirectory);
} // namespace GhWorkflow

namespace PrWorkflowHelper {
inline QCoro::Task<PrCommandResult> runGhCommand(QString command, std::function<void(const QString&)> onLine,
                                                 QString workingDirectory)
{
    return GhWorkflow::runGhCommand(std::move(command), std::move(onLine), std::move(workingDirectory));
}
} // namespace PrWorkflowHelper

namespace CiWorkflowHelper {
inline QCoro::Task<CiCommandResult> runGhCommand(QString command, std::function<void(const QString&)> onLine,
                                                 QString workingDirectory)
{
    return GhWorkflow::runGhCommand(std::move(command), std::move(onLine), std::move(workingDirectory));
}
} // namespace CiWorkflowHelper
