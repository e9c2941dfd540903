#pragma once
// The editor area's content neighbours as the application has them: the open
// project's edit right from the controllers (the session writes the files).
// The assistant keeps no in-memory copies of the project's files, so it is
// none.

#include "widgets/project_editor_view/development_editor_widget_state.h"
#include "widgets/project_editor_view/editor/development_editor_widget.h"

#include <memory>

class AppDevelopmentEditorProject final : public DevelopmentEditorProject {
public:
    bool canEditCurrentProject() override;
};

DevelopmentEditorWidgetState::Neighbours developmentEditorAppNeighbours();

// The whole editor area's neighbours over `controllers`: the content's above,
// the preview chip's devices, the run toolbar's project and the change review.
DevelopmentEditorWidget::Neighbours developmentEditorAreaAppNeighbours(std::shared_ptr<EditorControllers> controllers);
