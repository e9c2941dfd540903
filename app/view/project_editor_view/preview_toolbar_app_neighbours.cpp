/*
 * Supplies the preview toolbar with its devices and with facts about the open project. Device
 * listing goes to the Flutter helper, while the chosen device is kept by the debug controller per
 * project root. The run context takes the folder from the session it was given, and reads project
 * type and assistant activity from the container at each call, so its answers follow the current
 * state.
 */
#include "view/project_editor_view/preview_toolbar_app_neighbours.h"

#include "controller/ai_assistant_controller/controller_ai_assistant.h"
#include "controller/app_controllers/app_controllers.h"
#include "controller/debug_controller/controller_debug.h"
#include "controller/ide_session_controller/controller_ide_session.h"
#include "controller/project_controller/controller_project.h"
#include "model/project/project_type.h"

#include <QPointer>

namespace {

class AppPreviewTargetDevices final : public PreviewTargetDevices {
public:
    QCoro::Task<QList<FlutterDevice>> connectedDevices() override
    {
        auto listing = FlutterDevicesHelper::connectedDevices();
        co_return co_await listing;
    }
    std::optional<QString> selectedDevice(const QString& projectRoot) override
    {
        return appContainer().read(debugController).selectedDeviceForRoot(projectRoot);
    }
    void selectDevice(const std::optional<QString>& deviceId, const QString& projectRoot) override
    {
        appContainer().read(debugController).selectDevice(deviceId, projectRoot);
    }
};

class AppPreviewRunToolbarContext final : public PreviewRunToolbarContext {
public:
    explicit AppPreviewRunToolbarContext(ControllerIdeSession& session) : m_session(&session) {}

    std::optional<QString> projectFolder() const override
    {
        // The guarded pointer turns null when the session is destroyed, so a toolbar that outlives
        // it sees no folder.
        if (!m_session)
            return std::nullopt;
        const std::optional<QString>& folder = m_session->lastExportPath();
        // An empty path counts as no folder, so callers need to test only for nullopt.
        return folder && !folder->isEmpty() ? folder : std::nullopt;
    }
    std::optional<QString> projectTypeId() const override
    {
        const auto& project = appContainer().read(projectController).selectedProject();
        if (!project || project->typeId.isEmpty())
            return std::nullopt;
        return project->typeId;
    }
    // With no project or no type id, fromId is asked with an empty string and its answer decides.
    bool isFlutterProject() const override { return ProjectType::fromId(projectTypeId().value_or(QString())).isFlutter; }
    bool assistantBusy() const override { return appContainer().read(aiAssistantController).hasPendingChatTurnWork(); }

private:
    // Not owned; QPointer is what makes the null test in projectFolder meaningful.
    QPointer<ControllerIdeSession> m_session;
};

} // namespace

std::shared_ptr<PreviewTargetDevices> appPreviewTargetDevices()
{
    return std::make_shared<AppPreviewTargetDevices>();
}

std::shared_ptr<PreviewRunToolbarContext> appPreviewRunToolbarContext(ControllerIdeSession& session)
{
    return std::make_shared<AppPreviewRunToolbarContext>(session);
}
