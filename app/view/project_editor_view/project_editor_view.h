#pragma once
// The project editor screen: the mode bar above the shell. It owns the widths
// that every split of the screen shares, so they outlive each rebuild of the
// shell. On each rebuild with a project selected it bootstraps the workspace
// (once per project id); without a project it shows an empty surface and
// returns to the dashboard; for a banned user it shows the banned screen.
// Every way out (the back button, a refused pop, the window's close, the
// platform's quit) goes through one exit flow; while the screen lives it
// holds the window close gate's handler and the navigator's pop guard.

#include <QWidget>

#include <memory>
#include <optional>

#include "view/project_editor_view/project_editor_bootstrap.h"

class AppExitRequestHook;
class IdeCommandPaletteLayer;
class IdeSessionModeBarWidget;
class IdeSessionSplitLayout;
class ProjectEditorShellWidget;
class ProjectEditorWorkspaceExit;
class QStackedLayout;

class ProjectEditorView : public QWidget {
    Q_OBJECT
public:
    static constexpr int margin = 8;
    // The screenshot views show a session they filled themselves.
    enum class Bootstrap { on, off };

    explicit ProjectEditorView(QWidget* parent = nullptr, Bootstrap bootstrap = Bootstrap::on);
    ~ProjectEditorView() override;
    static ProjectEditorView* create();

    ProjectEditorShellWidget* shell() const { return m_shell; }
    IdeSessionModeBarWidget* modeBar() const { return m_modeBar; }
    IdeSessionSplitLayout& splitLayout() const { return *m_splitLayout; }
    ProjectEditorWorkspaceExit& workspaceExit() const { return *m_exit; }
    ProjectEditorBootstrap& bootstrap() const { return *m_bootstrap; }
    IdeCommandPaletteLayer* commandPalette() const { return m_palette; }
    // Where the platform's quit requests arrive while the screen lives.
    AppExitRequestHook& exitRequests() const { return *m_exitRequests; }
    // Which face the screen shows.
    enum class Face { editor, empty, banned };
    Face face() const { return m_face; }

    // The mode bar's and the command palette's leave action.
    void leaveWorkspace();
    // A back navigation of the route: true when it may pop at once; otherwise
    // it is refused and, unless an exit is already under way, the leave starts.
    bool allowPop();
    void refreshModeBar();
    // Re-reads the account and the selection, as every build does.
    void rebuild();
    // Command+S.
    void manualSave();

private:
    std::unique_ptr<IdeSessionSplitLayout> m_splitLayout;
    std::unique_ptr<ProjectEditorWorkspaceExit> m_exit;
    std::unique_ptr<ProjectEditorBootstrap> m_bootstrap;
    std::unique_ptr<AppExitRequestHook> m_exitRequests;
    QStackedLayout* m_faces;
    QWidget* m_editorPage;
    QWidget* m_emptyPage;
    QWidget* m_bannedPage = nullptr;
    IdeSessionModeBarWidget* m_modeBar;
    ProjectEditorShellWidget* m_shell;
    IdeCommandPaletteLayer* m_palette = nullptr;
    Face m_face = Face::editor;
    bool m_bootstrapEnabled;
    bool m_hadProject = false;
    std::optional<IdeSessionDiskRecord> m_diskRecord;

    void showFace(Face face);
    void installShortcuts();
    void onIdeSessionChanged();
    void onSelectedProjectChanged();
};
