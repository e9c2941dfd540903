#pragma once
// The one check a bundle passes before git fetches from it: a regular file (no
// link, no folder) lying directly in the repository's staging folder
// "<root>/.orvane/git-bundles" (which itself is no link), whose first line is
// a bundle header, "# v2 git bundle" or "# v3 git bundle". Git would fetch
// from anything else it is given: a ".git"-style file "gitdir: <path>" makes
// it fetch from another repository on the computer.

#include <QString>

#include <optional>

namespace GitBundleFile {

inline const QString stagingFolderName = QStringLiteral(".orvane/git-bundles");
inline const QString notABundleMessage = QStringLiteral("The downloaded version is not a git bundle");

// "<root>/.orvane/git-bundles".
QString stagingFolder(const QString& root);

// None when git may fetch from `file` for the repository at `root`, else the
// text for the user.
std::optional<QString> problem(const QString& file, const QString& root);

} // namespace GitBundleFile
