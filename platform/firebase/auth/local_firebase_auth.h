#pragma once
// Authentication over the local accounts of this machine: the FirebaseAuth of
// the embedded backend and the ID-token source of its callable client.
//
// The signed-in uid is kept in a small session file of this installation (no
// token in it), so a restart finds the user still signed in. Every change of
// the signed-in user is passed to the document store (setSignedInUid), whose
// signed-in store then acts for that user.
//
// A Google ID token here is one the local Google sign-in obtained from the
// account registry; signing in verifies it there. ID tokens handed to the
// callable client are issued by the registry and kept in memory only.

#include "firebase/common/local_result.h"

#include "orvane/platform/firebase/firebase_auth.h"
#include "orvane/platform/firebase/id_token_source.h"

#include <QDateTime>

#include <functional>
#include <memory>
#include <optional>

namespace orvane::platform::firebase {
class LocalDocumentBackend;
class StoreClock;
}

namespace orvane::platform::firebase {

class LocalAccountRegistry;
struct LocalAccount;

class LocalFirebaseAuth final : public platform::firebase::FirebaseAuth,
                                public platform::firebase::FirebaseIdTokenSource {
public:
    // A token is issued anew this long before it expires.
    static constexpr qint64 tokenRefreshMarginSeconds = 300;

    // `documents` may be null (no store to drive); `clock` gives the time (the
    // system clock when empty).
    LocalFirebaseAuth(std::shared_ptr<LocalAccountRegistry> accounts,
                      std::shared_ptr<platform::firebase::LocalDocumentBackend> documents, QString sessionFile,
                      std::shared_ptr<platform::firebase::StoreClock> clock = {});
    ~LocalFirebaseAuth() override;

    std::optional<platform::firebase::AuthUser> currentUser() const override;
    QCoro::Task<void> reloadCurrentUser() override;
    QCoro::Task<platform::firebase::AuthUser> signInWithGoogleIdToken(QString idToken) override;
    QCoro::Task<void> signOut() override;
    QCoro::Task<void> updateDisplayName(QString displayName) override;

    bool hasCurrentUser() const override;
    QCoro::Task<QString> idToken(bool forceRefresh) override;

private:
    struct Session;
    void setSession(const std::optional<Session>& session);
    bool saveSession() const;
    void loadSession();
    platform::firebase::AuthUser userOf(const LocalAccount& account) const;

    std::shared_ptr<LocalAccountRegistry> m_accounts;
    std::shared_ptr<platform::firebase::LocalDocumentBackend> m_documents;
    QString m_sessionFile;
    std::shared_ptr<platform::firebase::StoreClock> m_clock;
    std::unique_ptr<Session> m_session;
    std::optional<platform::firebase::AuthUser> m_user;
    QString m_token;
    QDateTime m_tokenExpiresAt;
};

} // namespace orvane::platform::firebase
