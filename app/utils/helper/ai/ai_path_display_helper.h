#pragma once
// Short display forms of file paths for the chat and for tool labels.

#include <QString>

namespace AiPathDisplayHelper {
// Trimmed, backslashes as slashes; an absolute path shows its last two
// segments, a relative one loses a leading "/". Empty stays empty.
QString forChat(const QString& path);
// A drive letter with a colon and a slash or backslash, "/", or two backslashes.
bool looksLikeAbsolutePath(const QString& text);
bool looksLikePathKey(const QString& key);
} // namespace AiPathDisplayHelper
