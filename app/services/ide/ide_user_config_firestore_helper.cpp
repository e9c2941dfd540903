// Reads and writes the signed-in user's IDE preferences.
#include "services/ide/ide_user_config_firestore_helper.h"

#include "infra/app_constant/app_constant.h"
#include "remote/firebase/crud_firestore/crud_firestore.h"

#include "orvane/platform/firebase/firebase_auth.h"
#include "orvane/platform/plugin_registry.h"

#include <QDebug>
#include <QMetaType>

namespace IdeUserConfigFirestoreHelper {

// Both load and save begin here, so a missing auth service is treated just like nobody being
// signed in.
std::optional<QString> userUid()
{
    const auto auth = orvane::platform::PluginRegistry::instance().service<orvane::platform::firebase::FirebaseAuth>();
    if (!auth)
        return std::nullopt;
    const auto user = auth->currentUser();
    // An empty uid could not name a document, so it counts as no user.
    if (!user || user->uid.isEmpty())
        return std::nullopt;
    return user->uid;
}

std::optional<IdeUserConfigModel> configOfDocument(const QVariantMap& document)
{
    const QVariant config = document.value(QStringLiteral("config"));
    // A missing key yields an invalid variant, which fails this type test too, so absent and
    // wrongly typed values end the same way.
    if (config.typeId() != QMetaType::QVariantMap)
        return std::nullopt;
    const QVariant ide = config.toMap().value(QStringLiteral("ide"));
    if (ide.typeId() != QMetaType::QVariantMap)
        return std::nullopt;
    const IdeUserConfigParseResult parsed = IdeUserConfigModel::fromMap(ide.toMap());
    // The reason is printed here because the caller receives only an empty result and cannot tell
    // a broken record from a missing one.
    if (!parsed.model)
        qWarning().noquote() << "IdeUserConfigFirestoreHelper.loadForCurrentUser: " + parsed.error;
    return parsed.model;
}

// The nesting mirrors what configOfDocument reads, config and then ide; the two must change
// together.
QVariantMap documentPatchOf(const IdeUserConfigModel& model)
{
    return {{QStringLiteral("config"), QVariantMap{{QStringLiteral("ide"), model.toMap()}}}};
}

QCoro::Task<std::optional<IdeUserConfigModel>> loadForCurrentUser()
{
    const std::optional<QString> uid = userUid();
    if (!uid)
        co_return std::nullopt;
    // The document is addressed by the uid, so each user has one record.
    auto read = CRUDFirestore::getDocument(AppConstant::usersCollection, *uid);
    const std::optional<QVariantMap> document = co_await read;
    if (!document)
        co_return std::nullopt;
    co_return configOfDocument(*document);
}

// The model is taken by value so that the coroutine owns its copy while the write is suspended.
QCoro::Task<void> saveForCurrentUser(IdeUserConfigModel model)
{
    const std::optional<QString> uid = userUid();
    if (!uid)
        co_return;
    // The patch holds nothing but config.ide; without the merge flag it would replace the whole
    // user document.
    auto write = CRUDFirestore::setDocument(AppConstant::usersCollection, documentPatchOf(model), *uid,
                                            /*isMerge=*/true);
    const std::optional<QString> written = co_await write;
    // An empty result is taken as a failed write. It is only printed, so the caller gets no sign
    // of it.
    if (!written)
        qWarning().noquote() << "IdeUserConfigFirestoreHelper.saveForCurrentUser: the write failed";
}

} // namespace IdeUserConfigFirestoreHelper
