#pragma once
// The rules a typed git line passes before it runs, for every caller that runs
// git lines it did not write itself (the assistant's shell tool, the agent's
// own commands): one function, `check`, pure but for reading the file system
// to resolve links.
//
// A line runs only when
// - it starts with "git " and its words split (quotes respected, no shell);
// - its subcommand is one of `subcommands`: "branch" only bare or with
//   "--list", "switch" only with one branch name (the runner also checks that
//   the branch exists);
// - no word reaches other settings, repositories, programs or output files
//   ("-c", "-C", "config", "--exec-path", "--git-dir", "--work-tree",
//   "--namespace", "--output", "--config-env", "--upload-pack",
//   "--receive-pack", "--ext-diff", "--textconv"), and none asks for a
//   comparison outside the repository ("--no-index");
// - no word starts a program of the repository's settings or the user's,
//   whatever the run's settings (GitRunSettings) switch off: no trailer
//   commands ("--trailer"), signing or signature checks ("-S", "--gpg-sign",
//   "--show-signature", a format with "%G" or "%(signature"), no interactive
//   patch modes ("-p", "--patch", "--interactive", "add -i" and "-e"), no
//   patch of "status -v" or "commit -v" (its text conversion is a program)
//   and no runs in submodules ("--recurse-submodules", "--submodule"); long
//   options are refused by every abbreviation git accepts of them
//   ("--trai=x");
// - no path argument resolves outside the project folder: every word after
//   the subcommand, the value of a "--name=value" option and the attached
//   value of a short option ("-F/etc/passwd") is taken as a path relative to
//   the project folder (or as the absolute path it is) and must stay inside
//   it once ".." and links are resolved. A commit message ("-m", "--message")
//   is no path. (A path inside a revision, "HEAD:x", is read from the
//   repository's own objects, never from the disk.)
// The words that run are the line's, with "--no-ext-diff" and
// "--no-textconv" after "diff", "log" and "show", so no diff driver of the
// repository starts a program.

#include <QString>
#include <QStringList>

#include <optional>

namespace GitCommandPolicy {

inline const QString notGitMessage = QStringLiteral("Not a git command");
inline const QString blockedPrefix = QStringLiteral("Blocked git command: ");

// The subcommands a typed line may run.
extern const QStringList subcommands;

struct Verdict {
    std::optional<QStringList> words; // what to hand git, after "git"; none: refused
    QString refusal;                  // "Not a git command" or "Blocked git command: <line>"
};

Verdict check(const QString& line, const QString& projectRoot);

} // namespace GitCommandPolicy
