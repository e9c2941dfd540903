#pragma once
// Runs one command line typed in the IDE terminal under fixed rules and
// returns its AiToolResult. Only the prefixes "dart ", "flutter ", "git " and
// "gh " and the exact "web check" pass; a blocked pattern (sudo, rm -rf,
// mkfs, dd if=, writes to /dev, curl piped into a shell) and "gh auth …" are
// refused. The three verification commands are answered by the analyzer,
// "git …", "gh pr …" and "gh run …" by source control, and everything else
// that passes starts as a child process: no shell, so pipes, quotes and "&&"
// mean nothing.
//
// A child has 180 s to start and 180 s for its output to end; its exit code
// then has 15 s. At a time-out its process tree is killed with SIGKILL and
// the exit code is the kill's, or -9 after 5 s more. Output is decoded
// lossily (U+FFFD for malformed bytes); at most 96000 characters are kept
// while running (every line still reaches the line callback) and 24000 are
// returned, the whole text going to a spill file. Output of gh commands has
// token-like texts redacted.
//
// One process-wide instance; each run has its own state, so runs may overlap.
// Failures are carried in the result, never thrown.
//
// The agent sidecar starts the processes of its agent's commands itself, in
// a sandbox of its own: for it, decide() applies the same rules and answers
// what the executor does without a process of its own, and otherwise names
// the process instead of starting it.

#include "infra/process/safe_process_helper.h"
#include "services/ai/core/ai_tool_result.h"

#include <QMap>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class GitWorkflowHelper;
class OrvaneProcess;

// The process a command line runs as, for a caller that starts it itself.
struct AiShellLaunch {
    QString executable;
    QStringList arguments;
    // Laid over the caller's own environment; never holds a secret of the
    // program (CursorSidecarProcess::secretVariables).
    QMap<QString, QString> environment;
    // Folders outside the project that the tool reads (its SDK, its package
    // cache), and the files in them it must write (the SDK's lock file).
    QStringList toolFolders;
    QStringList toolFilesWritten;
};

// What becomes of a command line: a result (refused, or answered by the
// program itself: the verify commands, git, gh pr and gh run), or the process
// it runs as.
struct AiShellDecision {
    std::optional<AiToolResult> result;
    std::optional<AiShellLaunch> launch;
};

// The time limits of one run.
struct AiShellLimits {
    std::chrono::milliseconds start{180000};
    std::chrono::milliseconds streams{180000};
    std::chrono::milliseconds exitAfterStreams{15000};
    std::chrono::milliseconds exitAfterKill{5000};
};

class AiShellExecutor {
public:
    using LineCallback = std::function<void(const QString&)>;

    using Limits = AiShellLimits;
    static constexpr int liveOutputCap = 96000;
    static constexpr int returnedOutputCap = 24000;

    // How the executor starts its children (the process layer's start).
    class ProcessStarter {
    public:
        virtual ~ProcessStarter() = default;
        virtual QCoro::Task<std::shared_ptr<OrvaneProcess>> start(QString executable, QStringList arguments,
                                                                  ProcessOptions options) = 0;
    };

    // Whose commands the executor runs: the assistant's, by the rules of
    // isAllowed, or those the user types into the IDE terminal, which may
    // also run the web toolchain (isAllowedInTerminal).
    enum class Caller { assistant, terminal };

    // An executor for the assistant's commands; making it deletes spill files
    // older than seven days.
    static std::unique_ptr<AiShellExecutor> makeForAssistant(GitWorkflowHelper& git);
    // An executor over `git` for the commands the user types into the IDE terminal.
    static std::shared_ptr<const AiShellExecutor> makeForTerminal(GitWorkflowHelper& git);
    // "git …" lines run through `git` (the program's git runner), which must
    // outlive the executor.
    explicit AiShellExecutor(GitWorkflowHelper& git, std::shared_ptr<ProcessStarter> starter = {}, Limits limits = {},
                             Caller caller = Caller::assistant);

    static bool isAllowed(const QString& command);
    // What isAllowed allows, and node, npm and npx under the same blocks.
    static bool isAllowedInTerminal(const QString& command);
    // The programs whose commands the terminal runs, for telling the user:
    // dart, flutter, git, gh, node, npm, npx.
    static QStringList terminalProgramNames();
    // GitHub tokens, the token line of gh's hosts file and the usual secret
    // forms become "[redacted…]".
    static QString redactTokens(const QString& text);
    // `onLine` gets single output lines, right-trimmed, never empty.
    QCoro::Task<AiToolResult> run(QString command, LineCallback onLine, QString workingDirectory) const;
    // By the same rules as run(): the result of what runs without a process
    // of the executor's own, else the process to start (nothing started).
    QCoro::Task<AiShellDecision> decide(QString command, LineCallback onLine, QString workingDirectory) const;

private:
    GitWorkflowHelper& m_git;
    std::shared_ptr<ProcessStarter> m_starter;
    Limits m_limits;
    Caller m_caller;
};
