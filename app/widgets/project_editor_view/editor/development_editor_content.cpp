#include "widgets/project_editor_view/editor/development_editor_content.h"

#include "controller/ide_session_controller/controller_ide_session.h"
#include "utils/helper/ide/ide_external_editor_path_helper.h"
#include "utils/helper/project/project_workspace_helper.h"

namespace DevelopmentEditorContent {

QString resolveEditorContent(const ControllerIdeSession& session, const QString& path)
{
    if (const auto edited = session.editedContentForPath(path))
        return *edited;
    if (const auto seed = session.openFileContentSeedForPath(path))
        return *seed;
    if (IdeExternalEditorPathHelper::isExternalEditorPath(path)) {
        const auto absolute = IdeExternalEditorPathHelper::decodeAbsolute(path);
        return absolute ? IdeExternalEditorPathHelper::readTextFile(*absolute).value_or(QString()) : QString();
    }
    if (const auto& root = session.lastExportPath())
        return ProjectWorkspaceHelper::readFileSync(*root, path).value_or(QString());
    return {};
}

void onCodeChanged(ControllerIdeSession& session, const QString& text, const QString& path)
{
    session.updateEditedFile(text, path);
}

} // namespace DevelopmentEditorContent
