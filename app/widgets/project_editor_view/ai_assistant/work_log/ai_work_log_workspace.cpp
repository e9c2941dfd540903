/*
 * Adapts the session controller to the interface the work log uses. It keeps a copy of the last
 * export path as the project folder and signals only when that path really differs, so other
 * session changes pass without a signal.
 */
#include "widgets/project_editor_view/ai_assistant/work_log/ai_work_log_workspace.h"

#include "controller/ide_session_controller/controller_ide_session.h"

namespace {

// The IDE workbench of the session controller.
class IdeSessionWorkspace final : public AiWorkLogWorkspace {
public:
    explicit IdeSessionWorkspace(ControllerIdeSession& session) : m_session(session)
    {
        // Read before connecting, so the first change is compared with the folder known at
        // construction.
        m_folder = session.lastExportPath();
        connect(&session, &ControllerIdeSession::changed, this, [this] {
            const std::optional<QString> folder = m_session.lastExportPath();
            if (folder == m_folder)
                return;
            m_folder = folder;
            Q_EMIT projectFolderChanged();
        });
    }

    std::optional<QString> projectFolder() const override { return m_folder; }

    void revealAndOpen(const QString& relativePath) override
    {
        m_session.revealPathInExplorer(relativePath);
        m_session.openFileInEditor(relativePath);
    }

private:
    // Held by reference: the session has to outlive every call to revealAndOpen.
    ControllerIdeSession& m_session;
    std::optional<QString> m_folder;
};

} // namespace

std::unique_ptr<AiWorkLogWorkspace> ideSessionWorkLogWorkspace(ControllerIdeSession& session)
{
    return std::make_unique<IdeSessionWorkspace>(session);
}
