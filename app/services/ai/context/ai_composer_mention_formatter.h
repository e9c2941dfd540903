#pragma once
// The text forms of composer mention tokens: "@" + body names files, folders,
// attachments and files of other projects, "/" + body names pages and the
// project scopes. A body that holds white space (ECMAScript `\s`) is written
// in double quotes, so one token never spans two words unquoted.

#include <QString>

namespace AiComposerMentionFormatter {
// The body holds white space and must be quoted.
bool bodyNeedsQuoting(const QString& body);
// The body in double quotes when it needs them, else unchanged.
QString quoteTokenBody(const QString& body);
// "@" followed by the (quoted) body.
QString atTokenFor(const QString& body);
// One leading "/" of the path dropped, then "/" followed by the (quoted) body.
QString slashTokenFor(const QString& path);
// Every "@" or "/" followed by white space and a double-quoted body loses
// that white space: `@  "my file"` becomes `@"my file"`.
QString compactMentionText(const QString& text);
// The text with the attachment's token ("@" + name) at its end: unchanged
// when it already holds the token; else a trailing partial mention and
// trailing white space give way, and the token follows with a blank after it.
QString appendAttachmentToken(const QString& fileName, const QString& text);
} // namespace AiComposerMentionFormatter
