#pragma once
// The assistant's context folder outside the project
// (<home>/.orvane/builder/context): the recoverable history file of each chat
// ("chats/<chat id>/history.md"), which receives every turn folded out of the
// context window, and the spill files of long shell output
// ("shell/anon/<ms>_shell.txt"). Without a home there is no folder (no
// fallback to the shared temporary folder); a chat id becomes a folder name
// only when it is made of letters, digits, "_" and "-". Folders are created
// owner-only (0700) and files are owner-only (0600); the folded text is
// redacted of secrets before it is written. Folds of one chat are written one
// after the other.

#include "model/message/message_model.h"

#include <QCoro/QCoroTask>

#include <QDateTime>
#include <QList>
#include <QString>

#include <chrono>
#include <optional>

namespace AiContextHistoryFileHelper {

inline constexpr std::chrono::hours shellSpillMaxAge{24 * 7};

// <home>/.orvane/builder/context, or none without a home.
std::optional<QString> rootDir();
// Creates `folder` and its missing parents owner-only (0700); whether it is a folder now.
bool ensureOwnerFolder(const QString& folder);
// The chat's history file; empty for a blank or unsafe chat id or without a home.
QString historyPathForChat(const QString& chatId);
// The section a fold adds: "## Folded at <UTC ISO time>", then each message
// with text under "### User" or "### Assistant" (assistant texts in their
// context form); empty when no message has text.
QString foldedTurnsBody(const QList<MessageModel>& messages, const QDateTime& foldedAt);
// Appends the fold to the chat's history file (the file's header is written
// first when the file is missing or empty); the file's path, or none when
// nothing was written. Never fails: a file error is logged and gives none.
QCoro::Task<std::optional<QString>> appendFoldedTurns(QString chatId, QList<MessageModel> messages);

// <root>/shell, or none without a home.
std::optional<QString> shellSpillFolder();
// A path not yet taken: shellSpillFolder(), "anon" and the current time in
// milliseconds since the epoch followed by "_shell.txt". The caller creates
// the folders and writes the file.
std::optional<QString> shellSpillPath();
// Deletes the spill files below shellSpillFolder() last written before
// `now` less shellSpillMaxAge; answers how many went. Links are not
// followed and nothing outside the folder is touched.
int removeStaleShellSpills(const QDateTime& now);

} // namespace AiContextHistoryFileHelper
