#pragma once
// The local backend's accounts: who can sign in on this machine and which ID
// tokens stand for them. Kept in one JSON file in the backend's data folder and
// shared by every process of the application on the machine (writes take a lock
// file and re-read first; reads pick up changes made by other processes).
//
// ID tokens are random 256-bit values handed out once; only their SHA-256 hash
// and expiry are kept, so the file never holds a usable token. Never print a token.
//
// An unreadable or malformed accounts file is left untouched: the registry
// reports the failure and refuses to write until the file is mended.

#include "firebase/common/local_result.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace orvane::platform::firebase {
class StoreClock;
}

namespace orvane::platform::firebase {

struct LocalAccount {
    QString uid;
    QString email;        // trimmed, lower case
    QString displayName;
    QString photoUrl;
    QStringList providers; // sign-in providers used, e.g. "google.com"
    QDateTime createdAt;
};

struct IssuedIdToken {
    QString token; // the bearer token; shown to its holder only
    QDateTime expiresAt;
};

class LocalAccountRegistry {
public:
    static constexpr std::chrono::seconds idTokenLifetime{3600};
    static inline const QString fileName = QStringLiteral("accounts.json");

    // `folder` is the backend's data folder; `clock` gives the time (the system clock when empty).
    explicit LocalAccountRegistry(QString folder, std::shared_ptr<platform::firebase::StoreClock> clock = {});
    ~LocalAccountRegistry();
    LocalAccountRegistry(const LocalAccountRegistry&) = delete;
    LocalAccountRegistry& operator=(const LocalAccountRegistry&) = delete;

    QList<LocalAccount> accounts() const;
    std::optional<LocalAccount> account(const QString& uid) const;
    std::optional<LocalAccount> accountByEmail(const QString& email) const;

    // Signs an address in: creates its account (new uid) the first time, else
    // updates the display name and photo (when given) and adds the provider.
    LocalResult<LocalAccount> signIn(const QString& email, const QString& displayName, const QString& photoUrl,
                                     const QString& provider);
    // Changes the display name and the photo address of an account.
    LocalResult<LocalAccount> updateProfile(const QString& uid, const QString& displayName, const QString& photoUrl);

    // A new ID token for the account, valid for idTokenLifetime.
    LocalResult<IssuedIdToken> issueIdToken(const QString& uid);
    // The uid the token stands for; fails for unknown, expired or revoked tokens
    // and for tokens of removed accounts.
    LocalResult<QString> verify(const QString& token) const;
    // Ends every token of the account (sign-out everywhere).
    LocalResult<bool> revokeIdTokens(const QString& uid);

private:
    struct State;
    std::unique_ptr<State> d;
};

} // namespace orvane::platform::firebase
