#include "widgets/project_editor_view/ai_assistant/work_log/ai_work_log_workspace.h"

#include "controller/app_controllers/app_controllers.h"
#include "controller/ide_session_controller/controller_ide_session.h"

namespace {

// The IDE workbench controller of the application's container.
class IdeSessionWorkspace final : public AiWorkLogWorkspace {
public:
    IdeSessionWorkspace()
    {
        ControllerIdeSession& session = appContainer().read(ideSessionController);
        m_folder = session.lastExportPath();
        connect(&session, &ControllerIdeSession::changed, this, [this] {
            const std::optional<QString> folder = appContainer().read(ideSessionController).lastExportPath();
            if (folder == m_folder)
                return;
            m_folder = folder;
            Q_EMIT projectFolderChanged();
        });
    }

    std::optional<QString> projectFolder() const override { return m_folder; }

    void revealAndOpen(const QString& relativePath) override
    {
        ControllerIdeSession& session = appContainer().read(ideSessionController);
        session.revealPathInExplorer(relativePath);
        session.openFileInEditor(relativePath);
    }

private:
    std::optional<QString> m_folder;
};

} // namespace

AiWorkLogWorkspace& AiWorkLogWorkspace::application()
{
    static IdeSessionWorkspace* workspace = new IdeSessionWorkspace;
    return *workspace;
}
