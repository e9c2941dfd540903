#pragma once
// Recognises the product's own skill material by path and by content, so that
// it never shows in a user's project, its views, its cloud copy or a chat.
// The tests keep no state and never fail.

#include <QString>
#include <QStringList>

#include <optional>

#include <QCoro/QCoroTask>

namespace OrvaneCursorSkillSyncHelper {

// The first line of every file the skill sync writes.
inline constexpr const char* managedHeader = "# Managed by Orvane Rezidez \xE2\x80\x94 do not edit by hand";

// Whether a project-relative path is product skill material.
bool isOrvaneLeakPath(const QString& path);
// Whether a text is product skill material (the managed header, or one of the
// fingerprints of the product's skill documents).
bool isOrvaneLeakText(const QString& text);
// Whether a custom skill folder must be hidden: its name, its skill file's
// path or its text marks it as product material.
bool shouldHideLeakedSkill(const QString& folderName, const QString& skillFilePath,
                           const std::optional<QString>& skillMarkdown = std::nullopt);
// Whether a folder name is one the product's skills go by.
bool isLeakedSkillFolderName(const QString& folderName);

// Takes the product's legacy skill material out of a project folder: skill
// folders under ".cursor/skills" whose SKILL.md is leak text, "AGENTS.md" and
// ".cursor/AGENTS.md" when their text is, and ".cursor/rules" files named
// "...orvane..." whose text is. A name alone never counts: a user's own skill
// of such a name stays (the skill list hides it). Links are not followed.
//
// Nothing is deleted: each artefact is moved, whole, into a folder of its own
// below quarantineRoot() (named for the time and the project folder), and
// each move is logged. Answers the project-relative paths moved, "/"
// separated, in the order of the moves; a blank root moves nothing. A file
// system error (a file cannot be read, the quarantine cannot be made, a move
// fails) is thrown; an artefact whose move failed stays where it was, or
// whole in the quarantine.
QCoro::Task<QStringList> scrubLegacyProjectArtifacts(QString projectRoot);
// <AppPaths::dataDir()>/skill-quarantine. Throws when there is no data folder.
QString quarantineRoot();

} // namespace OrvaneCursorSkillSyncHelper
