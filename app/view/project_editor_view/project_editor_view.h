#pragma once
// The project editor screen: the mode bar above the shell. It owns the widths
// that every split of the screen shares, so they outlive each rebuild of the
// shell. Every way out (the back button, a refused pop, the window's close,
// the platform's quit) goes through one exit flow; while the screen lives it
// holds the window close gate's handler.

#include <QWidget>

#include <memory>

class IdeSessionModeBarWidget;
class IdeSessionSplitLayout;
class ProjectEditorShellWidget;
class ProjectEditorWorkspaceExit;

class ProjectEditorView : public QWidget {
    Q_OBJECT
public:
    static constexpr int margin = 8;

    explicit ProjectEditorView(QWidget* parent = nullptr);
    ~ProjectEditorView() override;
    static ProjectEditorView* create();

    ProjectEditorShellWidget* shell() const { return m_shell; }
    IdeSessionModeBarWidget* modeBar() const { return m_modeBar; }
    IdeSessionSplitLayout& splitLayout() const { return *m_splitLayout; }
    ProjectEditorWorkspaceExit& workspaceExit() const { return *m_exit; }

    // The mode bar's and the command palette's leave action.
    void leaveWorkspace();
    // A back navigation of the route: true when it may pop at once; otherwise
    // it is refused and, unless an exit is already under way, the leave starts.
    bool allowPop();
    void refreshModeBar();

private:
    std::unique_ptr<IdeSessionSplitLayout> m_splitLayout;
    std::unique_ptr<ProjectEditorWorkspaceExit> m_exit;
    IdeSessionModeBarWidget* m_modeBar;
    ProjectEditorShellWidget* m_shell;
};
