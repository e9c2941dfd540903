#pragma once
// The text forms of composer mention tokens: "@" + body names files, folders,
// attachments and files of other projects, "/" + body names pages and the
// project scopes. A body that holds white space (ECMAScript `\s`) is written
// in double quotes, so one token never spans two words unquoted.

#include "infra/text_input/orvane_text_editing.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

enum class AiComposerSlashCategory;

// One committed token of a text: [start, end) in UTF-16 code units.
struct AiComposerMentionToken {
    int start = 0;
    int end = 0;
    QString text;
    bool operator==(const AiComposerMentionToken&) const = default;
};

// A range of the text [start, end), such as the trigger being typed.
struct AiComposerTextRange {
    int start = 0;
    int end = 0;
    bool operator==(const AiComposerTextRange&) const = default;
};

namespace AiComposerMentionFormatter {
// Whether a match of the token pattern reads as a token the user finished:
// a project scope, a quoted body, "@Project:..." or a body with "." or "/".
// "@foo" and "/polish" are not (they may be queries still being typed).
bool looksLikeCommittedMentionToken(const QString& token);
// The committed tokens in text order; one that overlaps `excludeRange` is left out.
QList<AiComposerMentionToken> tokensIn(const QString& text,
                                       const std::optional<AiComposerTextRange>& excludeRange = std::nullopt);
// The token without its sigil, leading white space and enclosing quotes.
QString bodyFromMentionToken(const QString& token);
// An "@" token whose body holds no "/" (an attached file's name).
bool isAttachmentToken(const QString& token);
// The chip category whose colours a token's pill takes.
AiComposerSlashCategory categoryForToken(const QString& token);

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
// The text without the tokens of the given attachments, blank runs closed up and trimmed.
QString stripAttachmentTokens(const QStringList& fileNames, const QString& text);
// After a rewrite of the prompt: known paths with white space, written in
// backticks or bare after a sigil, become quoted tokens.
QString normalizeKnownPaths(const QStringList& attachmentFileNames, const QStringList& projectPaths,
                            const QString& text);

// More than one character removed or inserted (a paste, a cut, a replaced selection).
bool isBulkEdit(const TextEditingValue& next, const TextEditingValue& old);
// The value the composer field takes for an edit from `old` to `next`, so
// that a token behaves as one unit: the caret never rests inside it,
// deleting one of its characters deletes all of it, typing inside it is
// refused, typing right after it puts a blank in between, and a selection
// never cuts it. Tokens overlapping `exclusion` (a trigger being typed) are
// plain text here.
TextEditingValue normalizeEdit(const std::optional<AiComposerTextRange>& exclusion, const TextEditingValue& next,
                               const TextEditingValue& old);
} // namespace AiComposerMentionFormatter
