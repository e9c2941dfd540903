#pragma once
// The editor area's content neighbours as the application has them: the open
// project's edit right and source control from the controllers, files written
// through the workspace helper. The assistant keeps no in-memory copies of the
// project's files, so it is none.

#include "widgets/project_editor_view/development_editor_widget_state.h"

class AppDevelopmentEditorProject final : public DevelopmentEditorProject {
public:
    bool canEditCurrentProject() override;
    QCoro::Task<std::optional<QString>> writeExistingTextFile(QString root, QString relativePath,
                                                              QString content) override;
    void noteRestoredClean(const QString& path) override;
};

DevelopmentEditorWidgetState::Neighbours developmentEditorAppNeighbours();
