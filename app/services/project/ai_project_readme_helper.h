#pragma once
// The project's root README.md, the user's handbook of the project: its
// default text, when it is written (only where it is missing or still the
// stock text of a new Flutter project, never over the user's own words), its
// path test, and the README rules of the agent's system prompt.

#include <QString>

#include <optional>

namespace AiProjectReadmeHelper {

// True only for the root "README.md", in any letter case, blanks around it
// ignored.
bool isProjectReadmePath(const QString& path);

// Title (the trimmed name, "Project" when blank), a tagline naming the
// product, then Overview, Tech stack, Getting started, Project structure,
// Features, Configuration and Scripts for the stack of `typeId`, and a closing
// line.
QString scaffoldContent(const QString& projectName, const QString& typeId,
                        const std::optional<QString>& packageName = std::nullopt);

// Writes scaffoldContent into `projectRoot`/README.md when the file is
// missing, blank or the stock text of a new Flutter project; true when it
// wrote. An empty root, an unreadable README and any other README give false
// and leave the disk as it was. Throws FileSystemException when the write
// fails.
bool ensureOnDisk(const QString& packageName, const QString& projectName, const QString& projectRoot,
                  const QString& typeId);

// The "Project README" section of the agent's system prompt.
QString systemPromptSection(bool isWeb);

} // namespace AiProjectReadmeHelper
