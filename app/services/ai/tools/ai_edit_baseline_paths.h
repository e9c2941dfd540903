#pragma once
// Edit baselines: the text a file had before a turn changed it, by path. An
// empty text means a new file; the single character U+0001 is the existence
// marker handed to the parser instead of a file's text. Paths reach the
// assistant in several spellings (absolute, with backslashes, with a leading
// "/"), so lookups are tolerant but never pick one of several files that
// share a name. Pure functions, safe on any thread.

#include "model/message/message_model.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

class AiEditBaselinePaths {
public:
    // "A text of this file from before the turn exists".
    static QString existenceMarker() { return QString(QChar(1)); }

    // Backslashes become "/" and one leading "/" goes.
    static QString normalize(const QString& path);
    // The last "/"-separated segment of the normalised form.
    static QString fileName(const QString& path);

    // The entry under the path, else under its normalised form, else the one
    // key whose normalised form names the same file (equal to the file name or
    // ending with "/" and it); none when keys of different files match.
    static std::optional<QString> lookup(const FileBaselines& map, const QString& path);
    // The one catalog path with the path's file name, normalised; none when
    // two different paths match or none does.
    static std::optional<QString> catalogPath(const QString& path, const QStringList& catalog);
    // Writes the text under the path, its normalised form and the catalog
    // path when there is one, overwriting.
    static void alias(FileBaselines& map, const QString& path, const QString& text,
                      const std::optional<QString>& catalogPath);
    // The marker or an omitted-content placeholder: never a usable baseline.
    static bool isPlaceholder(const QString& text);

    // Paths of file blocks in an answer, each once, in order: edit blocks
    // first, then fenced files.
    static QStringList pathsInStreamResponse(const QString& text);
    // The same followed by the paths of explore, read and checked lines.
    static QStringList pathsReferencedInMessage(const QString& text);

    // The baselines of the nearest user message before the assistant message
    // (empty when the message is not listed or no user message precedes it).
    static FileBaselines userBaselinesBefore(const QList<MessageModel>& messages, const QString& assistantMessageId);
    // An assistant message's own baselines over its user message's: an empty
    // own text does not wipe out the user message's text of the same file.
    static FileBaselines mergeUserBaselines(const FileBaselines& user, const FileBaselines& own);
    // The baselines of a transcript, oldest message first: a real text
    // overwrites; an empty text or the marker only fills a gap.
    static FileBaselines storedChatBaselines(const QList<FileBaselines>& oldestFirst);
    static FileBaselines withoutProtected(const FileBaselines& map);
    // A combined hash of the changed paths (sorted, so equal sets agree).
    static qint64 appliedSignature(const QSet<QString>& paths);
};
