#pragma once
// What every git run of the program carries ahead of its subcommand, built in
// this one place. Paths come back as they are (core.quotePath=false), and none
// of the repository's own settings that start a program takes effect:
// - hooks are looked for in an empty folder of the program's own
//   (core.hooksPath; "/dev/null" when that folder cannot be made or is not
//   empty), and the file-system monitor is off (core.fsmonitor=false);
// - no pager (--no-pager), editor (":"), ssh command, password prompt,
//   credential helper, signing or signature program (gpg.program,
//   gpg.openpgp.program, gpg.x509.program, gpg.ssh.program,
//   gpg.ssh.defaultKeyCommand, all empty) or patch filter runs, no commit
//   shows its patch (commit.verbose=false), and only local files can be
//   fetched from (protocol.allow=never, protocol.file.allow=always);
// - every filter driver the repository's configuration names passes the
//   content through unchanged, and every merge driver it names is git's own
//   three-way text merge with conflict markers (GitConfigDrivers); so do
//   the drivers named by the repositories nested in it that git runs git in
//   (a submodule's, an embedded repository's), whose runs get these settings
//   too.
// Diff drivers (diff.external, diff.<driver>.command and .textconv) start a
// program only for a patch shown by porcelain diff, log and show; the program
// itself never asks for one, and the assistant's lines add --no-ext-diff and
// --no-textconv (GitCommandPolicy).
//
// The settings reach git's own children too (git hands "-c" on to them).

#include <QString>
#include <QStringList>

#include <optional>

namespace GitRunSettings {

inline const QString refusedMessage =
    QStringLiteral("This project's git settings name a driver that cannot be switched off");

inline const QString unreadableMessage =
    QStringLiteral("This project's git settings cannot be read in full, so git does not run");

struct Prefix {
    QStringList arguments;          // the options ahead of the subcommand
    std::optional<QString> refusal; // set: the run must not start
};

// The options for a run whose working folder is `folder`. A driver name that
// "-c" cannot carry (one with "=" or a line break) refuses the run, and so
// does a configuration file (or one it includes) that cannot be read whole,
// or an index whose nested repositories cannot be told: git would read
// drivers from them that no setting switches off.
Prefix forFolder(const QString& folder);

// The empty folder core.hooksPath names: "<data>/git/no-hooks", made on first use.
QString hooksFolder();

// The merge driver every driver the repository names is replaced with.
inline const QString textMergeDriver =
    QStringLiteral("git merge-file --marker-size=%L -L mine -L base -L theirs %A %O %B");

} // namespace GitRunSettings
