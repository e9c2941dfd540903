#pragma once
// The editor screen's links to the running application: one implementation of
// each interface of project_editor_dependencies.h, reading the application's
// controllers. The bootstrap and the exit flow share the objects of the
// neighbours both talk to. Those that act on the screen hold it weakly, so
// the exit's teardown, which runs after the screen is gone, may still call
// them.

#include "view/project_editor_view/project_editor_bootstrap.h"
#include "view/project_editor_view/project_editor_workspace_exit.h"
#include "widgets/project_editor_view/shell/project_editor_shell_widget.h"

class ProjectEditorView;

struct ProjectEditorApplicationNeighbours {
    ProjectEditorBootstrap::Neighbours bootstrap;
    ProjectEditorWorkspaceExit::Neighbours exit;
    // The screen's body: the open project, its folder and the assistant's files.
    ProjectEditorShellWidget::Dependencies shell;
};

ProjectEditorApplicationNeighbours projectEditorApplicationNeighbours(ProjectEditorView* view);
