#pragma once
// The bottom panel's terminal: a tab per terminal session, the active
// session's transcript grouped into command blocks, and an input row with a
// shell-like prompt whose line runs through ControllerIdeTerminal. Each
// session keeps its own unsent input.

#include <QString>
#include <QStringList>
#include <QPointer>
#include <QWidget>

#include <cstddef>
#include <optional>

class ControllerIdeSession;
class ControllerIdeTerminal;
class ControllerProject;
class IdeWorkbenchSessionTabBar;
class QLabel;
class QLineEdit;
class QTextBrowser;
class QToolButton;

class IdeTerminalPanelWidget : public QWidget {
    Q_OBJECT
public:
    // `projects` says which kind of project the hint speaks of.
    IdeTerminalPanelWidget(ControllerIdeTerminal& terminal, ControllerIdeSession& session,
                           const ControllerProject& projects, QWidget* parent = nullptr);

    // What the output area shows, as rich text.
    QString outputHtml() const;
    // What an empty transcript shows: the commands of the open project's
    // kind (git and the web toolchain in a web project; dart, flutter, git
    // and gh otherwise).
    QString hintText() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refresh();
    void rebuildTabs();
    void renderOutput();
    void bindActiveSession();
    void handleInputChanged(const QString& text);
    void updateRunButton();
    void runCommand();
    void scrollToBottom();
    std::optional<QString> projectFolder() const;

    ControllerIdeTerminal& m_terminal;
    ControllerIdeSession& m_session;
    const ControllerProject& m_projects;
    IdeWorkbenchSessionTabBar* m_tabBar;
    QTextBrowser* m_output;
    QLabel* m_prompt;
    QLineEdit* m_input;
    QToolButton* m_run;
    std::optional<QString> m_boundSessionId;
    std::optional<size_t> m_chromeSignature;
    // What the output shows now: redrawn only when one of them changes.
    QString m_renderedSessionId;
    QStringList m_renderedLines;
    bool m_rendered = false;
    bool m_renderedBusy = false;
    QString m_renderedPrompt;
    bool m_bindingDraft = false;
    // The input had the focus when a command started.
    bool m_refocusAfterRun = false;
    QPointer<QWidget> m_focusWhileRunning;
};
