#pragma once
// Reads and writes the signed-in user's IDE preferences: the map config.ide of
// the user's document in "Users", written with a merge so every other field of
// the document stays. Neither operation fails: problems are printed and give none.

#include "model/ide/ide_user_config_model.h"

#include <QCoro/QCoroTask>

#include <optional>

namespace IdeUserConfigFirestoreHelper {

// None without a signed-in user.
std::optional<QString> userUid();
// None: nobody signed in, no document, config or config.ide not a map, or a
// record that does not parse.
QCoro::Task<std::optional<IdeUserConfigModel>> loadForCurrentUser();
QCoro::Task<void> saveForCurrentUser(IdeUserConfigModel model);

// The load's reading of one user document (pure): none when config or
// config.ide is not a map; a record that does not parse is printed and gives none.
std::optional<IdeUserConfigModel> configOfDocument(const QVariantMap& document);
// What a save writes into the user document.
QVariantMap documentPatchOf(const IdeUserConfigModel& model);

} // namespace IdeUserConfigFirestoreHelper
