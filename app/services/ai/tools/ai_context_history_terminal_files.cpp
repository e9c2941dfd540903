/*
 * Mirrors terminal output into one text file per session and lists those files for the agent's
 * prompt. A line passes through appendTerminalLine, which makes sure the file exists, redacts and
 * writes the line, then has the file shortened once it is too large. The open files are kept in
 * one map shared by these functions, keyed by path. Whatever replaces or deletes a file must first
 * drop its entry there, or later lines would go to a file no longer found under that path.
 */
#include "services/ai/tools/ai_context_history_terminal_files.h"

#include "infra/file_system/atomic_file_writer.h"
#include "infra/file_system/user_home.h"
#include "kernels/js/js_text.h"
#include "services/ai/context/ai_context_history_file_helper.h"
#include "services/ai/tools/ai_shell_executor.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <exception>
#include <map>
#include <memory>

namespace AiContextHistoryFileHelper {

namespace {

// The open mirror files, by path.
std::map<QString, std::unique_ptr<QFile>>& openFiles()
{
    // Entries own their files, so erasing one closes it and ends the life of any pointer openFile
    // returned for that path.
    static std::map<QString, std::unique_ptr<QFile>> files;
    return files;
}

std::optional<QString> terminalFilePath(const QString& sessionId)
{
    if (sessionId.isEmpty())
        return std::nullopt;
    const QString home = UserHome::applicationHomeOverride().value_or(qEnvironmentVariable("HOME"));
    if (home.trimmed().isEmpty())
        return std::nullopt;
    QString name;
    // Characters other than ASCII letters, digits, '.', '_' and '-' become underscores, so a slash
    // in the id cannot lead into another folder: "tab/1:a" gives "tab_1_a.txt". The name is cut to
    // 64 characters before the extension is added.
    for (const QChar c : sessionId) {
        const bool kept = (c.unicode() < 128 && c.isLetterOrNumber()) || c == u'.' || c == u'_' || c == u'-';
        name += kept ? c : QChar(u'_');
    }
    return QDir::cleanPath(home) + QStringLiteral("/.orvane/builder/context/terminals/") + name.left(64)
           + QStringLiteral(".txt");
}

QString headerText(const QString& sessionId, const QString& title)
{
    return QStringLiteral("# Orvane IDE terminal \u2014 ") + title + QStringLiteral("\n# Session: ") + sessionId
           + QStringLiteral("\n# Outside project export. Agent may Read / tail / grep this file.\n\n");
}

const QByteArray droppedNote = QByteArrayLiteral("# Earlier output was dropped: this file keeps the newest output only.\n");

QFile* openFile(const QString& path)
{
    auto& files = openFiles();
    auto found = files.find(path);
    // The existence check catches a mirror deleted from outside: an open handle may still accept
    // writes that nobody could read by path. In that case a new file is opened, and storing it
    // below closes the old one.
    if (found != files.end() && found->second->isOpen() && QFileInfo::exists(path))
        return found->second.get();
    auto file = std::make_unique<QFile>(path);
    if (!file->open(QIODevice::WriteOnly | QIODevice::Append))
        return nullptr;
    QFile* raw = file.get();
    files[path] = std::move(file);
    return raw;
}

// Rewrites the mirror as its header, the note that output was dropped and the
// newest output (whole lines where a line break allows), in one atomic
// replace; the open file is dropped, the next line opens the new one.
void keepNewestOutput(const QString& path, const QString& sessionId, const QString& title)
{
    QByteArray tail;
    {
        QFile current(path);
        // The caller comes here only above terminalMirrorMaxBytes, so the offset is positive: a
        // file just over 4 MiB is read from just over 2 MiB. The inner block closes this reader
        // before the file is replaced.
        if (!current.open(QIODevice::ReadOnly) || !current.seek(current.size() - terminalMirrorKeptBytes))
            return;
        tail = current.readAll();
    }
    // The read usually starts in the middle of a line, perhaps inside a UTF-8 character, so
    // everything up to the first line feed goes: "lo\nok\n" becomes "ok\n". Without a line feed,
    // or with one only at the very end, the tail is kept whole rather than emptied.
    const qsizetype lineStart = tail.indexOf('\n');
    if (lineStart >= 0 && lineStart + 1 < tail.size())
        tail.remove(0, lineStart + 1);
    // Has to come before the replace. The path exists again afterwards, so openFile would accept
    // the old handle and keep writing to the replaced file.
    openFiles().erase(path);
    try {
        AtomicFileWriter::write(path, headerText(sessionId, title).toUtf8() + droppedNote + tail);
    } catch (const std::exception&) {
        // Swallowed as every mirror failure is; the next line tries again.
    }
}

} // namespace

std::optional<QString> ensureTerminalSessionFile(const QString& sessionId, const QString& title)
{
    const std::optional<QString> path = terminalFilePath(sessionId);
    if (!path)
        return std::nullopt;
    // An existing mirror is taken as it is, without a second header, so output from an earlier run
    // is continued.
    if (QFileInfo::exists(*path))
        return path;
    if (!ensureOwnerFolder(QFileInfo(*path).absolutePath()))
        return std::nullopt;
    QFile* file = openFile(*path);
    if (!file)
        return std::nullopt;
    // Access is narrowed to the owner before any text is written.
    file->setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    if (file->write(headerText(sessionId, title).toUtf8()) < 0 || !file->flush())
        return std::nullopt;
    return path;
}

void appendTerminalLine(const QString& line, const QString& sessionId, const QString& title)
{
    if (line.isEmpty())
        return;
    const std::optional<QString> path = ensureTerminalSessionFile(sessionId, title);
    if (!path)
        return;
    QFile* file = openFile(*path);
    if (!file)
        return;
    file->write((AiShellExecutor::redactTokens(line) + u'\n').toUtf8());
    // Flushed after each line so that a reader of the file sees it at once and the size test below
    // counts it.
    file->flush();
    // After a rewrite about 2 MiB of new output fits before the next one, so the costly copy is
    // not repeated for every line. The call may destroy the object behind file, which must not be
    // used after it.
    if (file->size() > terminalMirrorMaxBytes)
        keepNewestOutput(*path, sessionId, title);
}

void deleteTerminalSessionFile(const QString& sessionId)
{
    const std::optional<QString> path = terminalFilePath(sessionId);
    if (!path)
        return;
    // Closed before removal, since some platforms refuse to delete an open file. A later line for
    // the same session starts a new mirror with a fresh header.
    openFiles().erase(*path);
    QFile::remove(*path);
}

std::optional<QString> promptSectionForTerminalSessions(const QList<TerminalSessionRecord>& sessions)
{
    QStringList lines;
    for (const TerminalSessionRecord& session : sessions) {
        if (!session.hasOutput || jsIsBlank(session.path))
            continue;
        // Gives, for example, "- Build (active): `/path/a.txt`".
        lines.append(QStringLiteral("- ") + session.title + (session.active ? QStringLiteral(" (active)") : QString())
                     + QStringLiteral(": `") + session.path + u'`');
    }
    if (lines.isEmpty())
        return std::nullopt;
    // Both texts are put in front, so they are added in reverse: the heading comes last and ends
    // up first. The empty test above must precede them, as it could not be true afterwards.
    lines.prepend(QStringLiteral(
        "Integrated terminal output is mirrored outside the project. Read / tail / grep these files when the user "
        "asks about a failing command or recent terminal output \u2014 do not ask them to paste logs."));
    lines.prepend(QStringLiteral("## IDE terminal sessions (synced files)"));
    return lines.join(u'\n').trimmed();
}

} // namespace AiContextHistoryFileHelper
