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
// ones git may use. The same for the repositories nested in a repository
// that git runs git in (the checkouts of its index's gitlinks), whose
// configurations the outer run's settings must answer as well.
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

struct Repository {
    QString gitDir;
    QString workTree; // the folder that holds the ".git"
};

// The repository git uses when it runs in `folder`: the nearest ".git"
// folder at or above it, or the folder a ".git" file names ("gitdir:
// <path>"); none outside a repository.
std::optional<Repository> repositoryOf(const QString& folder);
std::optional<QString> gitDirOf(const QString& folder);

// The driver names of the repository whose git folder is `gitDir`.
Names ofRepository(const QString& gitDir);

// The driver names of the repository and of every repository nested in it
// that git runs git in, with the settings of the outer run but its own
// configuration: the one checked out at each gitlink of the index (a
// submodule or an embedded repository, whose changes git looks for), and
// the ones nested in those, at most ten deep. An index that exists but
// cannot be read (gitlinksOf) is listed in `unreadable`, and so is a
// repository nested deeper.
Names ofRepositoryAndNested(const Repository& repository);

// The paths of the gitlink entries of an index file (versions 2 to 4, with
// SHA-1 or SHA-256 object names): none when the file exists but is not a
// regular file, is over 256 MiB, is no index or keeps its entries partly in
// another file (a split index); an empty list when there is no file.
std::optional<QStringList> gitlinksOf(const QString& indexFile);

// One file's text: the driver names it defines and the include paths it
// names, as written.
struct FileContent {
    Names names;
    QStringList includes;
};
FileContent read(const QString& text);

} // namespace GitConfigDrivers
