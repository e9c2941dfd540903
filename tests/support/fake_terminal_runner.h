#pragma once
// A terminal command runner that runs nothing: it records each command and
// lets the test stream lines and finish the run when it chooses.

#include "controller/ide_terminal_controller/controller_ide_terminal.h"

#include "support/pending_result.h"

#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class FakeTerminalRunner final : public IdeTerminalCommandRunner {
public:
    QStringList commands;
    QStringList folders;
    std::function<void(const QString&)> onLine;
    std::unique_ptr<PendingResult<AiToolResult>> pending;

    QCoro::Task<AiToolResult> run(QString command, std::function<void(const QString&)> lineCallback,
                                  QString workingDirectory) override
    {
        commands.append(command);
        folders.append(workingDirectory);
        onLine = std::move(lineCallback);
        pending = std::make_unique<PendingResult<AiToolResult>>();
        auto waiting = pending->get();
        co_return co_await waiting;
    }
    void finish(QString output, std::optional<QString> error = std::nullopt)
    {
        AiToolResult result;
        result.output = std::move(output);
        result.error = std::move(error);
        pending->complete(result);
    }
};
