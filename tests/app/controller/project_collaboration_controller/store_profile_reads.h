#pragma once
// Other users' public fields read straight from a (service) store, the way the
// backend's sharing endpoints answer them, for tests that run the
// collaboration controller without the endpoint server.

#include "controller/project_collaboration_controller/project_collaboration_neighbours.h"

#include "orvane/platform/firebase/document_store.h"

#include <QCoro/QCoroTimer>

#include <chrono>
#include <memory>
#include <utility>

namespace store_profile_reads {

inline QVariantMap publicFields(const QString& uid, const QVariantMap& user)
{
    const QVariantMap provider = user.value("userProvider").toMap();
    return {{"uid", uid}, {"displayName", provider.value("displayName")}, {"email", provider.value("email")}};
}

class Directory final : public CollaborationDirectory {
public:
    explicit Directory(std::shared_ptr<orvane::platform::firebase::DocumentStore> store) : m_store(std::move(store)) {}

    QCoro::Task<std::optional<QList<QVariantMap>>> lookupUsers(QString email, QString) override
    {
        using namespace orvane::platform::firebase;
        auto querying = m_store->runQuery(Query("Users").where("userProvider.email", FilterOperator::Equal, email));
        const auto found = co_await querying;
        QList<QVariantMap> users;
        for (const DocumentSnapshot& user : found.value().documents)
            users << publicFields(user.id, user.data);
        co_return users;
    }
    QCoro::Task<std::optional<QList<QVariantMap>>> memberProfiles(QString projectId) override
    {
        if (memberReadDelay.count() > 0) {
            auto waiting = QCoro::sleepFor(memberReadDelay);
            co_await waiting;
        }
        auto reading = m_store->getDocument("Projects/" + projectId);
        const auto project = co_await reading;
        QList<QVariantMap> members;
        for (const QVariant& uid : project.value().data.value("memberUids").toList()) {
            auto readingUser = m_store->getDocument("Users/" + uid.toString());
            const auto user = co_await readingUser;
            members << publicFields(uid.toString(), user.value().data);
        }
        co_return members;
    }

    QCoro::Task<Removal> removeMember(QString projectId, QString memberUid) override
    {
        removals << projectId + "/" + memberUid;
        co_return removalAnswer;
    }

    // How long each read of the members takes, for tests that act meanwhile.
    std::chrono::milliseconds memberReadDelay{0};
    // What the backend's removal endpoint answers (none by default: the
    // controller writes the project itself), and the removals asked of it.
    Removal removalAnswer = Removal::unsupported;
    QStringList removals;

private:
    std::shared_ptr<orvane::platform::firebase::DocumentStore> m_store;
};

} // namespace store_profile_reads
