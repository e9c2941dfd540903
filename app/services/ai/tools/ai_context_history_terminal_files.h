#pragma once
// The IDE terminal's mirror files: one text file per terminal session in the
// folder "terminals" of the context-history root (<home>/.orvane/builder/
// context, the home being ORVANE_HOME when set), outside the project, so that the coding agent can read recent
// terminal output. A session's file stays open while lines arrive; token-like
// texts are redacted before they are written. Every failure is swallowed.
// UI thread only.

#include <QList>
#include <QString>

#include <optional>

namespace AiContextHistoryFileHelper {

// A mirror never grows past terminalMirrorMaxBytes: once a line takes it past,
// the file keeps its header and about the newest terminalMirrorKeptBytes of
// output (from the start of a line), so that a command printing without end
// cannot fill the disk.
inline constexpr qint64 terminalMirrorMaxBytes = 4 * 1024 * 1024;
inline constexpr qint64 terminalMirrorKeptBytes = 2 * 1024 * 1024;

struct TerminalSessionRecord {
    bool active = false;
    bool hasOutput = false;
    QString path;
    QString title;
};

// The session's mirror file, created with a short header when missing; none
// for an empty id, without a home, or on a file error.
std::optional<QString> ensureTerminalSessionFile(const QString& sessionId, const QString& title);
// Appends the line (redacted) and a line feed; empty lines are ignored.
void appendTerminalLine(const QString& line, const QString& sessionId, const QString& title);
void deleteTerminalSessionFile(const QString& sessionId);
// "## IDE terminal sessions (synced files)" listing the sessions with output
// and a file; none when no session qualifies.
std::optional<QString> promptSectionForTerminalSessions(const QList<TerminalSessionRecord>& sessions);

} // namespace AiContextHistoryFileHelper
