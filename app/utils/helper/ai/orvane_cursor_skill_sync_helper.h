#pragma once
// Keeps the product's own skill documents out of every view, listing, sync and
// export of a user's project. The skill sync itself (writing the managed files
// into ".cursor") belongs to the assistant's context layer; these are the
// guards that the project path rules ask.

#include <QString>

namespace OrvaneCursorSkillSyncHelper {

// The first line of every file the skill sync writes.
inline constexpr const char* managedHeader = "# Managed by Orvane Rezidez \xE2\x80\x94 do not edit by hand";

// Whether the path is one of the managed skill files. Never fails.
bool isOrvaneLeakPath(const QString& path);
// Whether a file's text is a managed skill file's text.
bool isOrvaneLeakText(const QString& text);

} // namespace OrvaneCursorSkillSyncHelper
