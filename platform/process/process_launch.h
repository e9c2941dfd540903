#pragma once
// Starting one child process: reading the channel's request map, building the
// argument vector and the environment, and the POSIX launch itself.
//
// Every child starts in a process group of its own, with every signal at its
// default disposition and an empty signal mask (the host ignores SIGPIPE, and an
// ignored signal would otherwise stay ignored across exec). Only the pipe ends
// meant for the child reach it: the host opens every descriptor close-on-exec.

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <optional>

#include <sys/types.h>

namespace orvane::process {

struct LaunchRequest {
    QString executable;
    QStringList arguments;
    QString workingDirectory;
    // Laid over the host's own environment; absent: the host's environment as is.
    std::optional<QHash<QString, QString>> environment;
    // Names left out of the child's environment (after the overlay).
    QStringList unsetEnvironment;
};

// Reads "executable", "arguments", "workingDirectory" and "environment" from a
// request map. A field of the wrong type counts as absent: arguments that are not
// all texts mean no arguments, an environment with one value that is not a text
// is ignored as a whole.
LaunchRequest launchRequestFromMap(const QVariantMap& map);

// The program and argument vector the request launches: a path (anything with a
// "/") directly, a bare name through "/usr/bin/env", which looks it up on the
// PATH of the child's own environment. A relative path is taken against the
// host's current directory.
struct ProgramLine {
    QString program;
    QStringList argv; // argv[0] included
};
// nullopt with `error` set when the executable is missing or cannot be a name.
std::optional<ProgramLine> programLine(const LaunchRequest& request, QString* error);

enum class StdinMode { Pipe, Null };

struct LaunchedProcess {
    pid_t pid = -1;
    int stdinFd = -1;  // write end, non-blocking; -1 with StdinMode::Null
    int stdoutFd = -1; // read end, non-blocking
    int stderrFd = -1; // read end, non-blocking
};

// Launches the request. On failure returns nullopt and sets `error` to
// "Missing executable" or the system's description of the launch error (a path
// that does not exist or cannot be run, a working directory that does not exist).
std::optional<LaunchedProcess> launchProcess(const LaunchRequest& request, StdinMode stdinMode, QString* error);

// Runs a helper program (a full path) to its end with standard input and error
// on the null device and returns its standard output; nullopt when it cannot be
// launched. Blocks: never call it on the UI thread.
std::optional<QByteArray> captureOutput(const QString& path, const QStringList& arguments);

// The termination status the channel reports: the exit status of a child that
// exited, the signal's number for one that a signal ended.
int terminationStatus(int waitStatus);

} // namespace orvane::process
