#pragma once
// Where the program's developer output goes: every Qt message (the warnings
// that report failures, the traces a logging rule turns on, Qt's own) is
// written to a log file instead of the user's terminal. The file and its
// folder are owner-only (0600, 0700); the previous session's file is kept
// beside it with ".1" appended, and a file that grows past its size limit is
// moved there too, so the log never holds more than twice the limit. A fatal
// message still reaches standard error as well: the program is about to end.
// When the file cannot be written, the lines go to standard error instead;
// none is lost. ORVANE_LOG_TO_STDERR=1 copies every line to standard error
// too (a developer's run).
//
// Thread safety: the handler may be called from any thread; one lock orders
// the writes.

#include <QDateTime>
#include <QString>
#include <QtGlobal>

class QMessageLogContext;

namespace LogFile {

inline constexpr qint64 defaultSizeLimit = 8 * 1024 * 1024;
inline constexpr const char* echoVariable = "ORVANE_LOG_TO_STDERR";

// Sends every message to `path` from now on; the file opens at the first
// message. `echo` also copies each line to standard error.
void install(const QString& path, bool echo = qEnvironmentVariableIntValue(echoVariable) == 1,
             qint64 sizeLimit = defaultSizeLimit);
// Qt's own handler again; the file is closed.
void uninstall();
// The file messages go to; empty while none is installed.
QString installedPath();

// One line: "2026-01-02T03:04:05.006Z W orvane.app: text" (D, I, W, C or F for
// the message type; the category only when it is not "default").
QString formatLine(QtMsgType type, const QMessageLogContext& context, const QString& message, const QDateTime& at);

} // namespace LogFile
