#pragma once
// The result of one tool run done on the agent's or the user's behalf: a shell
// command, an analysis, or a git, pull-request or CI command. Producers fill it
// once; readers never change it.

#include "kernels/js/js_text.h"

#include <QString>

#include <optional>

enum class AiToolKind { shell, analyze, git, pr, ci };

struct AiToolResult {
    // A shell run uses "shell:" followed by the command.
    QString id;
    AiToolKind kind = AiToolKind::shell;
    // For an analysis: no problems found.
    bool success = false;
    // The command, or a short title of what ran.
    QString command;
    // As captured; the producer may have shortened it.
    QString output;
    // A short failure text, such as "Exit code 2".
    std::optional<QString> error;
    // Set when a process ran.
    std::optional<int> exitCode;

    bool hasOutput() const { return !jsIsBlank(output); }
};
