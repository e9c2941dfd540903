#pragma once
// The IDE terminal's sessions (tabs), their transcripts and unsent input.
// It is not a shell: each line runs through the assistant's shell executor
// in the project folder, one command at a time across all sessions. Other
// parts of the IDE write lines into it with appendLine. Every session's
// transcript is mirrored into a file outside the project for the coding
// agent (AiContextHistoryFileHelper). UI thread only.

#include "controller/ide_terminal_controller/ide_terminal_session.h"
#include "services/ai/core/ai_tool_result.h"

#include <QList>
#include <QObject>
#include <QString>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>

// Runs one terminal command line; the real one is the shell executor.
class IdeTerminalCommandRunner {
public:
    virtual ~IdeTerminalCommandRunner() = default;
    virtual QCoro::Task<AiToolResult> run(QString command, std::function<void(const QString&)> onLine,
                                          QString workingDirectory) = 0;
};

class AiShellExecutor;

// The shell executor's run. A refused command's error says, on a line of its
// own, which commands the terminal runs (refusalHelp).
class IdeTerminalShellRunner final : public IdeTerminalCommandRunner {
public:
    explicit IdeTerminalShellRunner(std::shared_ptr<const AiShellExecutor> executor) : m_executor(std::move(executor)) {}
    // "Only dart, flutter, … and npx commands run here, one at a time and without a shell."
    static QString refusalHelp();
    QCoro::Task<AiToolResult> run(QString command, std::function<void(const QString&)> onLine,
                                  QString workingDirectory) override;

private:
    std::shared_ptr<const AiShellExecutor> m_executor;
};

class ControllerIdeTerminal : public QObject {
    Q_OBJECT
public:
    explicit ControllerIdeTerminal(std::shared_ptr<IdeTerminalCommandRunner> runner, QObject* parent = nullptr);

    QList<IdeTerminalSession> sessions() const { return m_sessions; }
    std::optional<IdeTerminalSession> activeSession() const;
    const QString& activeSessionId() const { return m_activeSessionId; }
    bool isSessionRunning(const QString& id) const { return m_runningSessionId && *m_runningSessionId == id; }
    bool isBusy() const { return m_runningSessionId.has_value(); }
    // Changes whenever the tab strip would look different.
    size_t sessionChromeSignature() const;

    QString createSession();
    void selectSession(const QString& id);
    void closeSession(const QString& id);
    void setDraftCommand(const QString& text, const QString& sessionId);
    // Without a session id: the running command's session, else the active.
    void appendLine(const QString& line, std::optional<QString> sessionId = std::nullopt);
    QCoro::Task<void> runCommand(QString command, std::optional<QString> projectFolder, QString sessionId);

    std::optional<QString> agentTerminalFilesSection() const;

Q_SIGNALS:
    void changed();

private:
    QString nextSessionTitle();
    void addSession(const QString& title);
    int indexOf(const QString& id) const;
    void setSessionRunning(const QString& id, bool running);
    void notifyUi(bool immediate = false);

    std::shared_ptr<IdeTerminalCommandRunner> m_runner;
    QList<IdeTerminalSession> m_sessions;
    QString m_activeSessionId;
    int m_sessionCounter = 1;
    std::optional<QString> m_outputSessionId;
    std::optional<QString> m_runningSessionId;
    bool m_notifyScheduled = false;
};
