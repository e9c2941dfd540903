#pragma once
// The editor area's content neighbours as the application has them: the open
// project's edit right and source control from the controllers, files written
// through the workspace helper on a worker (a large text is assembled, encoded
// and written there, not on the UI thread). The assistant keeps no in-memory copies of the
// project's files, so it is none.

#include "widgets/project_editor_view/development_editor_widget_state.h"
#include "widgets/project_editor_view/editor/development_editor_widget.h"

#include <memory>

class AppDevelopmentEditorProject final : public DevelopmentEditorProject {
public:
    bool canEditCurrentProject() override;
    QCoro::Task<std::optional<QString>> writeExistingTextFile(QString root, QString relativePath,
                                                              TextSnapshot content) override;
    void noteRestoredClean(const QString& path) override;
};

DevelopmentEditorWidgetState::Neighbours developmentEditorAppNeighbours();

// The whole editor area's neighbours over `controllers`: the content's above,
// the preview chip's devices, the run toolbar's project and the change review.
DevelopmentEditorWidget::Neighbours developmentEditorAreaAppNeighbours(std::shared_ptr<EditorControllers> controllers);
