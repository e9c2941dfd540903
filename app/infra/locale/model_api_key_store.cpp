/*
 * Keeps the modelApiKey setting in step with the key in the secure store. Loading and saving both
 * put the key into the setting and remember the value it displaced; removing the key puts that
 * value back. This record is shared by the whole process and has no lock.
 */
#include "infra/locale/model_api_key_store.h"

#include "infra/error/error_text.h"
#include "infra/locale/get_secure_storage_helper.h"
#include "infra/settings/app_settings.h"

#include <QDebug>
#include <QDir>

#include <exception>
#include <optional>

namespace {

struct StoreState {
    bool stored = false;
    // The setting's value before a stored key replaced it.
    std::optional<QString> fileValue;
};

StoreState& state()
{
    static StoreState s;
    return s;
}

const QString settingKey = QString::fromLatin1(SettingKey::modelApiKey);

void useStoredKey(const QString& key)
{
    AppSettings& settings = AppSettings::instance();
    // Recorded once only: with "A" in the setting, loading "B" and then saving "C" still keeps "A"
    // for remove() to restore.
    if (!state().fileValue)
        state().fileValue = settings.value(settingKey);
    settings.set(settingKey, key);
    state().stored = true;
}

} // namespace

namespace ModelApiKeyStore {

QCoro::Task<void> load()
{
    try {
        auto reading = GetSecureStorageHelper::read(secureStorageKey);
        const std::optional<QString> stored = co_await reading;
        // A blank stored key counts as none and leaves the setting alone.
        if (stored && !stored->trimmed().isEmpty())
            useStoredKey(stored->trimmed());
    } catch (const std::exception& error) {
        qWarning().noquote() << QStringLiteral("ModelApiKeyStore.load: the secure store could not be read:")
                             << ErrorText::of(error);
    }
}

QCoro::Task<void> save(QString key)
{
    const QString trimmed = key.trimmed();
    if (trimmed.isEmpty()) {
        auto removing = remove();
        co_await removing;
        co_return;
    }
    // Awaited before the setting changes, so a failed write leaves both the setting and the state
    // as they were.
    auto writing = GetSecureStorageHelper::write(secureStorageKey, trimmed);
    co_await writing;
    useStoredKey(trimmed);
}

QCoro::Task<void> remove()
{
    auto removing = GetSecureStorageHelper::remove(secureStorageKey);
    co_await removing;
    if (state().fileValue)
        AppSettings::instance().set(settingKey, *state().fileValue);
    // Also forgets the displaced value, so the next stored key records the setting afresh.
    state() = StoreState{};
}

bool isStored()
{
    return state().stored;
}

QString placeText()
{
    const std::optional<QString> file = GetSecureStorageHelper::keptInFile();
    if (!file)
        return QStringLiteral("the system's secure store");
    return QStringLiteral("an owner-only file, %1 (no secret service runs on this computer)")
        .arg(QDir::toNativeSeparators(*file));
}

} // namespace ModelApiKeyStore
