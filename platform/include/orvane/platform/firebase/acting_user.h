#pragma once
// On whose behalf a document-store operation runs. The access rules of the store
// decide by it: a user (by uid) gets what the rules grant that user; nobody
// signed in gets what they grant the signed-out; service rights (the backend's
// own endpoint handlers) pass every rule. The application only ever holds a
// store that acts as the signed-in user; service rights are handed out by the
// local backend to its endpoint handlers, never through the plugin registry.

#include <QString>

#include <utility>

namespace orvane::platform::firebase {

class ActingUser {
public:
    enum class Kind { SignedOut, User, Service };

    static ActingUser signedOut() { return ActingUser(Kind::SignedOut, {}); }
    static ActingUser user(const QString& uid)
    {
        return uid.isEmpty() ? signedOut() : ActingUser(Kind::User, uid);
    }
    static ActingUser service() { return ActingUser(Kind::Service, {}); }

    Kind kind() const { return m_kind; }
    bool isService() const { return m_kind == Kind::Service; }
    bool isSignedIn() const { return m_kind == Kind::User; }
    // The user's uid; empty unless kind() is User.
    const QString& uid() const { return m_uid; }

    bool operator==(const ActingUser&) const = default;

private:
    ActingUser(Kind kind, QString uid) : m_kind(kind), m_uid(std::move(uid)) {}
    Kind m_kind;
    QString m_uid;
};

} // namespace orvane::platform::firebase
