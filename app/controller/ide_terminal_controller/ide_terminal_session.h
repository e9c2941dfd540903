#pragma once
// One terminal session (tab): its transcript, its unsent input and whether a
// command it started runs. A value; changed by copying with copyWith.

#include "infra/value/value_changes.h"

#include <QString>
#include <QStringList>

#include <optional>

struct IdeTerminalSession {
    static constexpr int maxOutputLines = 2000;

    QString id;
    QString title;
    // Oldest first, at most maxOutputLines. Implicitly shared: copies are
    // cheap, and the controller appends in place while it alone holds it.
    QStringList outputLines;
    QString draftCommand;
    bool isRunning = false;
    QString logFilePath;

    struct Changes {
        std::optional<QStringList> outputLines;
        std::optional<QString> draftCommand;
        std::optional<bool> isRunning;
        std::optional<QString> logFilePath;
    };
    IdeTerminalSession copyWith(Changes changes) const
    {
        IdeTerminalSession copy = *this;
        takeChange(copy.outputLines, std::move(changes.outputLines));
        takeChange(copy.draftCommand, std::move(changes.draftCommand));
        takeChange(copy.isRunning, std::move(changes.isRunning));
        takeChange(copy.logFilePath, std::move(changes.logFilePath));
        return copy;
    }
};
