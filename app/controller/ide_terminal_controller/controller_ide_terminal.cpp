/*
 * Runs one command at a time for a list of terminal sessions and collects the output of each.
 * runCommand marks the session as running, hands the command to the runner and feeds streamed
 * lines through appendLine, which updates both the log file and the capped list on screen.
 * Sessions are found by id each time, because one may be closed while its command still runs.
 * Single lines signal through a posted notification that merges bursts; changes of session or
 * running state signal at once.
 */
#include "controller/ide_terminal_controller/controller_ide_terminal.h"

#include "infra/clock/app_clock.h"
#include "infra/crash/guarded_scope.h"
#include "kernels/js/js_text.h"
#include "services/ai/tools/ai_context_history_terminal_files.h"
#include "services/ai/tools/ai_shell_executor.h"

#include <QDateTime>
#include <QHash>
#include <QTimer>

QString IdeTerminalShellRunner::refusalHelp()
{
    QStringList names = AiShellExecutor::terminalProgramNames();
    // The last name is split off for the "and": a, b and c give "Only a, b and c commands".
    const QString last = names.isEmpty() ? QString() : names.takeLast();
    return QStringLiteral("Only %1 and %2 commands run here, one at a time and without a shell.")
        .arg(names.join(QStringLiteral(", ")), last);
}

QCoro::Task<AiToolResult> IdeTerminalShellRunner::run(QString command, std::function<void(const QString&)> onLine,
                                                      QString workingDirectory)
{
    // Asked before the run, because the command is moved away below.
    const bool allowed = AiShellExecutor::isAllowedInTerminal(command);
    // The run keeps its executor while it lasts, whatever becomes of the runner.
    const std::shared_ptr<const AiShellExecutor> executor = m_executor;
    auto running = executor->run(std::move(command), std::move(onLine), std::move(workingDirectory));
    AiToolResult result = co_await running;
    // The help is added only to the error of a command that is not allowed; an allowed command
    // that fails keeps its own message.
    if (!allowed && result.error)
        result.error = *result.error + QLatin1Char('\n') + refusalHelp();
    co_return result;
}

ControllerIdeTerminal::ControllerIdeTerminal(std::shared_ptr<IdeTerminalCommandRunner> runner, QObject* parent)
    : QObject(parent), m_runner(std::move(runner))
{
    // There is a session from the start, and closeSession replaces the last one, so the list is
    // not left empty.
    addSession(QStringLiteral("Local"));
}

std::optional<IdeTerminalSession> ControllerIdeTerminal::activeSession() const
{
    const int index = indexOf(m_activeSessionId);
    if (index < 0)
        return std::nullopt;
    return m_sessions.at(index);
}

size_t ControllerIdeTerminal::sessionChromeSignature() const
{
    size_t seed = qHash(m_activeSessionId);
    // has_value() is hashed as well, to tell no running session from one with an empty id. Drafts
    // and output lines are left out, so typing and printing do not change the signature.
    seed = qHashMulti(seed, m_runningSessionId.value_or(QString()), m_runningSessionId.has_value());
    for (const IdeTerminalSession& session : m_sessions)
        seed = qHashMulti(seed, session.id, session.title, session.isRunning);
    return seed;
}

QString ControllerIdeTerminal::nextSessionTitle()
{
    ++m_sessionCounter;
    return QStringLiteral("Local (%1)").arg(m_sessionCounter);
}

void ControllerIdeTerminal::addSession(const QString& title)
{
    // The clock gives milliseconds, so two sessions made in the same one would share an id. The
    // loop below adds 1, 2 and so on until the id is free: 5000 is followed by 5001.
    const qint64 micros = AppClock::instance().nowUtc().toMSecsSinceEpoch() * 1000;
    QString id = QStringLiteral("terminal-") + QString::number(micros);
    for (qint64 bump = 1; indexOf(id) >= 0; ++bump)
        id = QStringLiteral("terminal-") + QString::number(micros + bump);
    IdeTerminalSession session;
    session.id = id;
    session.title = title;
    // An empty path records that the file could not be made; appendLine tries again.
    session.logFilePath = AiContextHistoryFileHelper::ensureTerminalSessionFile(id, title).value_or(QString());
    m_sessions.append(session);
    m_activeSessionId = id;
}

int ControllerIdeTerminal::indexOf(const QString& id) const
{
    for (int i = 0; i < m_sessions.size(); ++i) {
        if (m_sessions.at(i).id == id)
            return i;
    }
    return -1;
}

QString ControllerIdeTerminal::createSession()
{
    addSession(nextSessionTitle());
    notifyUi(true);
    // addSession has made the new session active, so this is its id.
    return m_activeSessionId;
}

void ControllerIdeTerminal::selectSession(const QString& id)
{
    if (id == m_activeSessionId || indexOf(id) < 0)
        return;
    m_activeSessionId = id;
    notifyUi(true);
}

void ControllerIdeTerminal::closeSession(const QString& id)
{
    const int index = indexOf(id);
    if (index < 0)
        return;
    AiContextHistoryFileHelper::deleteTerminalSessionFile(id);
    m_sessions.removeAt(index);
    // Lines that name no session then go to the active one.
    if (m_outputSessionId == id)
        m_outputSessionId.reset();
    // The running id stays until the run that set it ends: its command still
    // runs, and a second one must not start meanwhile.
    if (m_sessions.isEmpty()) {
        // With the counter at 1 for this "Local", the next created session is titled "Local (2)".
        m_sessionCounter = 1;
        addSession(QStringLiteral("Local"));
    } else if (id == m_activeSessionId) {
        // The left neighbour takes over: closing index 2 selects index 1, and closing index 0
        // selects the session that moved into its place.
        m_activeSessionId = m_sessions.at(qMax(0, index - 1)).id;
    }
    notifyUi(true);
}

void ControllerIdeTerminal::setDraftCommand(const QString& text, const QString& sessionId)
{
    const int index = indexOf(sessionId);
    if (index < 0 || m_sessions.at(index).draftCommand == text)
        return;
    // No signal is sent: the draft is only stored.
    m_sessions[index].draftCommand = text;
}

void ControllerIdeTerminal::appendLine(const QString& line, std::optional<QString> sessionId)
{
    if (line.isEmpty())
        return;
    // A named session comes first, then the one whose command is running, then the active one.
    const QString target = sessionId ? *sessionId : m_outputSessionId.value_or(m_activeSessionId);
    const int index = indexOf(target);
    // Output of a command whose session was closed meanwhile ends here.
    if (index < 0)
        return;
    IdeTerminalSession& session = m_sessions[index];
    if (session.logFilePath.isEmpty())
        session.logFilePath =
            AiContextHistoryFileHelper::ensureTerminalSessionFile(session.id, session.title).value_or(QString());
    AiContextHistoryFileHelper::appendTerminalLine(line, session.id, session.title);
    // In place: the list is shared with earlier copies, which keep their lines.
    session.outputLines.append(line);
    // Only the list on screen loses its oldest lines; the line has already gone to the log file.
    if (session.outputLines.size() > IdeTerminalSession::maxOutputLines)
        session.outputLines.remove(0, session.outputLines.size() - IdeTerminalSession::maxOutputLines);
    notifyUi();
}

void ControllerIdeTerminal::setSessionRunning(const QString& id, bool running)
{
    const int index = indexOf(id);
    if (index >= 0)
        m_sessions[index].isRunning = running;
    // Done even when the session is gone. If a closed session kept the running id, runCommand
    // would refuse every later command.
    if (running)
        m_runningSessionId = id;
    else
        m_runningSessionId.reset();
}

QCoro::Task<void> ControllerIdeTerminal::runCommand(QString command, std::optional<QString> projectFolder,
                                                    QString sessionId)
{
    const QString trimmed = command.trimmed();
    // m_runningSessionId blocks all sessions, not just this one. There is no wait between this
    // test and setSessionRunning, so no second command can slip in.
    if (trimmed.isEmpty() || indexOf(sessionId) < 0 || m_runningSessionId)
        co_return;
    if (!projectFolder || projectFolder->isEmpty()) {
        appendLine(QStringLiteral("$ ") + trimmed, sessionId);
        appendLine(QStringLiteral("No project workspace is open."), sessionId);
        notifyUi(true);
        co_return;
    }
    m_outputSessionId = sessionId;
    setSessionRunning(sessionId, true);
    appendLine(QStringLiteral("$ ") + trimmed, sessionId);
    // Shows the running state and the echoed command before the runner starts.
    notifyUi(true);

    // Shared with the callback, which the runner owns, so that both count in the same place.
    auto streamed = std::make_shared<int>(0);
    auto running = m_runner->run(
        trimmed,
        [this, sessionId, streamed](const QString& line) {
            ++*streamed;
            appendLine(line, sessionId);
        },
        *projectFolder);
    const AiToolResult result = co_await running;

    // Captured output is printed only when nothing was streamed during this
    // run, whatever the transcript held before.
    if (*streamed == 0 && !jsIsBlank(result.output)) {
        for (const QString& piece : result.output.split(u'\n')) {
            const QString line = jsTrimEnd(piece);
            // The session id is passed each time, so the output stays with its session when the
            // user selects another.
            if (!line.isEmpty())
                appendLine(line, sessionId);
        }
    }
    // Errors are printed whether or not output was streamed; appendLine skips the empty lines.
    if (result.error && !result.error->isEmpty())
        for (const QString& line : result.error->split(u'\n'))
            appendLine(line, sessionId);
    if (m_outputSessionId == sessionId)
        m_outputSessionId.reset();
    // Cleared before the signal, so a listener already sees that a new command may start.
    setSessionRunning(sessionId, false);
    notifyUi(true);
}

std::optional<QString> ControllerIdeTerminal::agentTerminalFilesSection() const
{
    QList<AiContextHistoryFileHelper::TerminalSessionRecord> records;
    // Sessions without output are passed too, marked as such by the second field.
    for (const IdeTerminalSession& session : m_sessions)
        records.append({session.id == m_activeSessionId, !session.outputLines.isEmpty(), session.logFilePath,
                        session.title});
    return AiContextHistoryFileHelper::promptSectionForTerminalSessions(records);
}

void ControllerIdeTerminal::notifyUi(bool immediate)
{
    if (immediate) {
        // Cancels a notification still waiting in the event loop, since this signal already covers
        // it.
        m_notifyScheduled = false;
        Q_EMIT changed();
        return;
    }
    if (m_notifyScheduled)
        return;
    m_notifyScheduled = true;
    GuardedScope::post(this, [this] {
        // The flag is false when an immediate signal came first or an earlier posted call already
        // sent this one, and then nothing is left to report.
        if (!m_notifyScheduled)
            return;
        m_notifyScheduled = false;
        Q_EMIT changed();
    });
}
