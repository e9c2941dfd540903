/*
 * Connects the settings controller to the user's cloud document and to the local key-value store.
 * Loading and saving go to the cloud helper alone; the local store is touched only to delete old
 * keys, whose values are not read.
 */
#include "controller/ide_settings_controller/ide_settings_store.h"

#include "controller/app_controllers/app_controllers.h"
#include "infra/locale/get_storage_helper.h"
#include "services/ide/ide_user_config_firestore_helper.h"

#include <QDebug>

namespace {

const char* const legacyLocalKeys[] = {
    "ide_code_editor_theme_id",   "ide_bottom_panel_height", "ide_preview_console_height",
    "ide_cloud_auto_save_enabled", "ide_ai_panel_on_left",    "ide_explorer_on_left",
    "ide_side_panel_order",        "ide_layout_order",
};

class ApplicationIdeSettingsStore final : public IdeSettingsStore {
public:
    QCoro::Task<std::optional<IdeUserConfigModel>> load() override
    {
        return IdeUserConfigFirestoreHelper::loadForCurrentUser();
    }
    QCoro::Task<void> save(IdeUserConfigModel model) override
    {
        // The helper's task is handed on without a coroutine here, so it holds no pointer to this
        // store. That matters for the save started while the controller is being destroyed.
        return IdeUserConfigFirestoreHelper::saveForCurrentUser(std::move(model));
    }
    void clearLegacyLocalKeys() override
    {
        GetStorageHelper& storage = appContainer().read(localKeyValueStore);
        // Nothing is removed then; the keys stay until a later call finds the store open.
        if (!storage.isReady()) {
            qWarning().noquote() << "ControllerIdeSettings._clearLegacyLocalCache: the local store is not open";
            return;
        }
        for (const char* key : legacyLocalKeys)
            storage.getStorage().remove(QString::fromLatin1(key));
    }
};

} // namespace

std::unique_ptr<IdeSettingsStore> applicationIdeSettingsStore()
{
    return std::make_unique<ApplicationIdeSettingsStore>();
}
