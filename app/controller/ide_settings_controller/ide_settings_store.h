#pragma once
// Where ControllerIdeSettings keeps its record: the signed-in user's stored
// IDE preferences, and the legacy keys of this installation that are only removed.

#include "model/ide/ide_user_config_model.h"

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

class IdeSettingsStore {
public:
    virtual ~IdeSettingsStore() = default;
    // None: nobody signed in, nothing stored, or a record that does not parse.
    virtual QCoro::Task<std::optional<IdeUserConfigModel>> load() = 0;
    // Completes when the write has been attempted; never fails.
    virtual QCoro::Task<void> save(IdeUserConfigModel model) = 0;
    // Removes the installation's old local keys; a failure is printed.
    virtual void clearLegacyLocalKeys() = 0;
};

// The user document in the cloud store and the local key-value store.
std::unique_ptr<IdeSettingsStore> applicationIdeSettingsStore();
