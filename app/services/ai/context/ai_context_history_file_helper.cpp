// The assistant's context folder outside the project (<home>/.orvane/builder/context).
#include "services/ai/context/ai_context_history_file_helper.h"

#include "infra/async/serial_queue.h"
#include "infra/clock/app_clock.h"
#include "infra/file_system/user_home.h"
#include "kernels/js/js_regex.h"
#include "kernels/js/js_text.h"
#include "services/ai/context/conversation_history_sanitizer.h"
#include "services/project/ai_security_rules.h"

#include <QCoro/QCoroFuture>
#include <QtConcurrent/QtConcurrentRun>

#include <QHash>

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>

namespace AiContextHistoryFileHelper {

namespace {

// Keeps two kinds of files under one root in the user's home: a history file per chat and spill
// files of shell output. A fold runs from the chat id to a path, waits in that chat's queue, and
// is then built, redacted and written on a worker thread, so the caller's coroutine only suspends.
// Without a usable home the root is empty, and each path built on it gives an empty result in
// turn. Spill paths are only named here, while stale spills are deleted here by age.
const QLatin1String spillSuffix("_shell.txt");

constexpr QFileDevice::Permissions ownerFolder =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
constexpr QFileDevice::Permissions ownerFile = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

const QString historyHeader = QStringLiteral(
    "# Orvane conversation history (recoverable)\n\n"
    "This file is outside the project export. Read it when the conversation summary is missing a detail.\n\n");

// nothingToWrite and failed both end in no path for the caller, but only failed is logged, so an
// empty fold stays silent.
enum class FoldOutcome { written, nothingToWrite, failed };

// Runs on a worker: the fold's redacted body (nothing without text), then the
// header when the file is missing or empty, then the body. A long fold reads
// every assistant text in its context form and runs the redaction over the
// whole body, which is no work for the UI thread.
FoldOutcome writeFold(const QString& path, const QList<MessageModel>& messages, const QDateTime& foldedAt)
{
    // Redaction runs on the joined body before any file is opened, so the unredacted text never
    // reaches the disk.
    const QString body = AiSecurityRules::redactSecrets(foldedTurnsBody(messages, foldedAt));
    if (body.isEmpty())
        return FoldOutcome::nothingToWrite;
    if (!ensureOwnerFolder(QFileInfo(path).absolutePath()))
        return FoldOutcome::failed;
    QFile file(path);
    // Must be read before open, which creates a missing file. A file left at zero bytes counts as
    // fresh too and still gets its header.
    const bool fresh = !file.exists() || file.size() == 0;
    if (!file.open(fresh ? (QIODevice::WriteOnly | QIODevice::Truncate) : (QIODevice::WriteOnly | QIODevice::Append)))
        return FoldOutcome::failed;
    file.setPermissions(ownerFile);
    // The previous fold ended with one newline, so the two added here leave two blank lines
    // between sections.
    const QString text = fresh ? historyHeader + body + u'\n' : QStringLiteral("\n\n") + body + u'\n';
    const QByteArray bytes = text.toUtf8();
    // The count is compared in UTF-8 bytes, not characters. QFile buffers its writes, so a full
    // disk may show only at the flush.
    return file.write(bytes) == bytes.size() && file.flush() ? FoldOutcome::written : FoldOutcome::failed;
}

QCoro::Task<FoldOutcome> writeFoldOnWorker(QString path, QList<MessageModel> messages, QDateTime foldedAt)
{
    // The lambda owns copies of its arguments, since the worker runs while this coroutine is
    // suspended.
    QFuture<FoldOutcome> future =
        QtConcurrent::run([path, messages, foldedAt] { return writeFold(path, messages, foldedAt); });
    const FoldOutcome outcome = co_await future;
    co_return outcome;
}

// One queue per chat, so two folds of a chat never interleave.
SerialQueue& foldQueue(const QString& chatId)
{
    // The queues live until the program ends. Each sits behind a pointer, so the returned
    // reference stays valid when another chat's entry makes the hash grow. The hash has no lock,
    // so calls must come from one thread.
    static QHash<QString, std::shared_ptr<SerialQueue>> queues;
    std::shared_ptr<SerialQueue>& queue = queues[chatId];
    if (!queue)
        queue = std::make_shared<SerialQueue>();
    return *queue;
}

} // namespace

bool ensureOwnerFolder(const QString& folder)
{
    QStringList missing;
    // Climbs to the nearest existing ancestor, putting each missing level in front so that parents
    // are created before children. The break ends the climb at a root, which is its own parent.
    for (QString at = QDir::cleanPath(folder); !QFileInfo::exists(at); at = QFileInfo(at).absolutePath()) {
        missing.prepend(at);
        if (QFileInfo(at).absolutePath() == at)
            break;
    }
    for (const QString& level : missing) {
        // mkdir also fails when someone else created the level in the meantime, which is fine as
        // long as it is a folder.
        if (!QDir().mkdir(level) && !QFileInfo(level).isDir())
            return false;
        // Only levels found missing above are restricted; folders that already existed, such as
        // the home itself, keep their permissions.
        QFile::setPermissions(level, ownerFolder);
    }
    return QFileInfo(folder).isDir();
}

std::optional<QString> rootDir()
{
    // An override that is set but blank does not fall back to HOME; it gives no root.
    const QString home = jsTrim(UserHome::applicationHomeOverride().value_or(qEnvironmentVariable("HOME")));
    if (home.isEmpty())
        return std::nullopt;
    return QDir::cleanPath(home) + QStringLiteral("/.orvane/builder/context");
}

QString historyPathForChat(const QString& chatId)
{
    // Without "." and "/" in the set, an id such as "../x" cannot lead out of the chats folder.
    static const JsRegex safeId(u"^[A-Za-z0-9_-]+$");
    const QString id = jsTrim(chatId);
    const std::optional<QString> root = rootDir();
    if (!root || id.isEmpty() || !safeId.hasMatch(id))
        return {};
    return *root + QStringLiteral("/chats/") + id + QStringLiteral("/history.md");
}

QString foldedTurnsBody(const QList<MessageModel>& messages, const QDateTime& foldedAt)
{
    QStringList parts;
    for (const MessageModel& message : messages) {
        const bool user = message.role == MessageRole::user;
        const QString text = user ? jsTrim(message.content) : ConversationHistorySanitizer::forContext(message.content);
        if (text.isEmpty())
            continue;
        // Each part ends in a newline and the join adds another, which gives one blank line
        // between messages. The final trim drops the last newline, and writeFold puts it back.
        parts << (user ? QStringLiteral("### User\n") : QStringLiteral("### Assistant\n")) + text + u'\n';
    }
    if (parts.isEmpty())
        return {};
    const QString stamp = foldedAt.toUTC().toString(Qt::ISODateWithMs);
    return jsTrim(QStringLiteral("## Folded at ") + stamp + QStringLiteral("\n\n") + parts.join(u'\n'));
}

QCoro::Task<std::optional<QString>> appendFoldedTurns(QString chatId, QList<MessageModel> messages)
{
    const QString path = historyPathForChat(chatId);
    if (path.isEmpty() || messages.isEmpty())
        co_return std::nullopt;
    // Taken before queueing, so the heading tells when the fold was requested, even if it waits
    // behind another.
    const QDateTime foldedAt = AppClock::instance().nowUtc();
    // The key is trimmed just as historyPathForChat trims the id; otherwise "a" and " a " would
    // get two queues for one file.
    auto writing = foldQueue(jsTrim(chatId)).run<FoldOutcome>([path, messages, foldedAt] {
        return writeFoldOnWorker(path, messages, foldedAt);
    });
    const FoldOutcome outcome = co_await writing;
    if (outcome == FoldOutcome::nothingToWrite)
        co_return std::nullopt;
    if (outcome == FoldOutcome::failed) {
        qWarning().noquote() << QStringLiteral("AiContextHistoryFileHelper.appendFoldedTurns: cannot write ") + path;
        co_return std::nullopt;
    }
    co_return path;
}

std::optional<QString> shellSpillFolder()
{
    const std::optional<QString> root = rootDir();
    if (!root)
        return std::nullopt;
    return *root + QStringLiteral("/shell");
}

std::optional<QString> shellSpillPath()
{
    const std::optional<QString> folder = shellSpillFolder();
    if (!folder)
        return std::nullopt;
    const QString stem = *folder + QStringLiteral("/anon/") + QString::number(AppClock::instance().nowUtc().toMSecsSinceEpoch());
    QString path = stem + spillSuffix;
    // If "<ms>_shell.txt" exists, "<ms>-1_shell.txt" is tried, then "-2", and so on.
    for (int n = 1; QFileInfo::exists(path); ++n)
        path = stem + QLatin1Char('-') + QString::number(n) + spillSuffix;
    return path;
}

int removeStaleShellSpills(const QDateTime& now)
{
    const std::optional<QString> folder = shellSpillFolder();
    if (!folder || !QFileInfo(*folder).isDir())
        return 0;
    // The closing slash keeps a sibling such as "shell2" from passing the prefix test. Both sides
    // are canonical, so a link in the home path does not break the match.
    const QString root = QFileInfo(*folder).canonicalFilePath() + QLatin1Char('/');
    const QDateTime cutoff = now.addSecs(-std::chrono::duration_cast<std::chrono::seconds>(shellSpillMaxAge).count());
    int removed = 0;
    QDirIterator walk(*folder, {QStringLiteral("*") + spillSuffix}, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (walk.hasNext()) {
        walk.next();
        const QFileInfo info = walk.fileInfo();
        // A file that vanished during the walk has an empty canonical path, so it fails the prefix
        // test and is skipped.
        if (info.isSymLink() || !info.canonicalFilePath().startsWith(root))
            continue;
        // A file exactly 168 hours old stays, and a failed removal is not counted.
        if (info.lastModified() < cutoff && QFile::remove(info.filePath()))
            ++removed;
    }
    return removed;
}

} // namespace AiContextHistoryFileHelper
