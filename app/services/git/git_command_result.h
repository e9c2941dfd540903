#pragma once
// The outcome of one git run. Never thrown: every failure is a value.

#include <QString>

#include <optional>

struct GitCommandResult {
    bool ok = true;
    QString stdoutText; // not trimmed; empty when git did not finish
    std::optional<QString> error;
    std::optional<int> exitCode; // none when git did not finish or was not run

    static GitCommandResult success() { return {}; }
    static GitCommandResult failure(QString message)
    {
        GitCommandResult result;
        result.ok = false;
        result.error = std::move(message);
        return result;
    }
};
