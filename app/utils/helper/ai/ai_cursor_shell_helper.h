#pragma once
// Shell command cards of the agent's work log: the exit code and outcome of a
// command from its output lines and status word.

#include <QStringList>

#include <optional>

class AiCursorShellHelper {
public:
    struct OutcomeFlags {
        bool failed = false;
        bool running = false;
        bool success = false;
    };

    // From the first output line that contains "exit code:" and an integer
    // (letter case ignored).
    static std::optional<int> resolveExitCode(const QStringList& outputLines);
    // An exit code decides; without one the status word does.
    static OutcomeFlags shellOutcomeFlags(std::optional<int> exitCode, const QString& status);
};
