#pragma once
// The key the AI model endpoint is called with, as the user pastes it on the
// settings' "Personal API key" page. It is kept in the secure store only
// (the system keychain, or the owner-only file where no secret service runs):
// never in settings.json, never printed. For the running program it is the
// modelApiKey setting's value, and a stored key wins over the settings file's
// (the user chose it last); without one the settings file and ORVANE_ variables
// decide as before.
//
// The page shows only the key's fingerprint. A failure of the store is
// thrown as SecureStorageError; the setting is then left as it was.

#include <QString>

#include <QCoro/QCoroTask>

namespace ModelApiKeyStore {

inline const QString secureStorageKey = QStringLiteral("orvane.modelApiKey");

// At start: a stored key becomes the setting's value. Never throws: a store
// that cannot be read is logged, and the settings file decides.
QCoro::Task<void> load();
// Stores the trimmed key (a blank one removes it) and makes it the setting's value.
QCoro::Task<void> save(QString key);
// Takes the stored key away; the setting returns to the settings file's value.
QCoro::Task<void> remove();
// A key was stored (loaded at start or saved since).
bool isStored();
// Where a stored key is, for the page: "the system's secure store", or the
// owner-only file where no secret service runs.
QString placeText();

} // namespace ModelApiKeyStore
