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

// Least form until the skill sync lands: no legacy files are known, nothing is removed.
QCoro::Task<void> scrubLegacyProjectArtifacts(QString projectRoot);

} // namespace OrvaneCursorSkillSyncHelper
