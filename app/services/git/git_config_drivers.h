#pragma once
// The names of the filter and merge drivers that a repository's own
// configuration files define: the subsection names of every "filter" and
// "merge" section in "<git dir>/config" (the common folder's, for a linked
// work tree), "<git dir>/config.worktree" and every file they include. An
// include is followed whatever its condition (include.path and every
// includeIf.<condition>.path), relative to the including file's folder or
// "~/", at most ten files deep, so the names found are never fewer than the
// ones git uses. A file that does not exist adds nothing (git skips it too);
// one that exists but cannot be read whole (not a regular file, over 1 MiB,
// unreadable, or not UTF-8 text, whose names "-c" could not carry as git
// reads them) is listed in `unreadable`, and then the names are not all the
// ones git may use.
//
// The reader follows git's syntax for what it looks at: "[section
// \"subsection\"]" with "\\" escapes in the subsection, the older
// "[section.subsection]", comments after "#" or ";", quoted values with
// escapes, lines continued with a trailing backslash and a byte order mark
// ahead of the first line.

#include <QString>
#include <QStringList>

#include <optional>

namespace GitConfigDrivers {

struct Names {
    QStringList filters;
    QStringList merges;
    QStringList unreadable; // configuration files that exist but could not be read whole
    bool operator==(const Names&) const = default;
};

// The repository folder git uses when it runs in `folder`: the nearest
// ".git" folder at or above it, or the folder a ".git" file names
// ("gitdir: <path>"); none outside a repository.
std::optional<QString> gitDirOf(const QString& folder);

// The driver names of the repository whose git folder is `gitDir`.
Names ofRepository(const QString& gitDir);

// One file's text: the driver names it defines and the include paths it
// names, as written.
struct FileContent {
    Names names;
    QStringList includes;
};
FileContent read(const QString& text);

} // namespace GitConfigDrivers
