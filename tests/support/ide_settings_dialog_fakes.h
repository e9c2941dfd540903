#pragma once
// The settings dialog's neighbours for tests: the project as given, a label
// for "Team & access" (named "FakeTeamPanel", saying whose team) and one for
// "Integrations" ("FakeIntegrationsCatalog"), a fixed account; nothing ever
// changes. The editor settings are the test container's.

#include "controller/app_controllers/app_controllers.h"
#include "controller/ide_settings_controller/controller_ide_settings.h"
#include "widgets/ide_settings/ide_settings_dialog.h"
#include "infra/locale/get_storage_helper.h"

#include <QLabel>

class FakeSettingsDialogNeighbours final : public IdeSettingsDialog::Neighbours {
public:
    bool administrator = false;
    std::optional<QString> key;

    std::optional<ProjectModel> liveProject(const ProjectModel& given) override { return given; }
    QWidget* teamAccessPanel(const ProjectModel& project, std::function<void()>) override
    {
        auto* made = new QLabel(QStringLiteral("team of ") + project.name);
        made->setObjectName(QStringLiteral("FakeTeamPanel"));
        return made;
    }
    void watchProject(QObject*, std::function<void()>) override {}
    std::pair<bool, std::optional<QString>> assignedKey() override { return {administrator, key}; }
    void watchAccount(QObject*, std::function<void()>) override {}
    QWidget* integrationsCatalog(const std::optional<ProjectModel>& project) override
    {
        auto* made = new QLabel(QStringLiteral("integrations of ") + (project ? project->name : QStringLiteral("-")));
        made->setObjectName(QStringLiteral("FakeIntegrationsCatalog"));
        return made;
    }
    ControllerIdeSettings& settings() override { return appContainer().read(ideSettingsController); }
    GetStorageHelper& localStore() override { return appContainer().read(localKeyValueStore); }
};
