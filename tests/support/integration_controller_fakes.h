/*
 * Stands in for the stored identities, the Firebase link and the connect dialogs with one object,
 * so calls across all three land in a single ordered list. A test fills the public fields, hands
 * the object over through integrationNeighboursOf() and keeps its own pointer to read `events`
 * afterwards. Calls that switch, clear or unlink also change those fields, so later reads see the
 * effect.
 */
#pragma once
// The integrations controller's neighbours for tests: the stored identities,
// the active one and the project's binding as the test sets them; every call
// is written to `events` in order ("compact u1", "binding p1 /root",
// "unlink p1 /root", "clear u1", "logout", "active g2 u1", "login",
// "connect p1 force"). A gate, when set, holds the identities' read until the
// test completes it; `failBinding` makes the binding's read throw.

#include "controller/integration_controller/integration_controller_neighbours.h"
#include "support/pending_result.h"

#include <QStringList>

#include <memory>
#include <stdexcept>

class FakeIntegrationNeighbours final : public IntegrationIdentities,
                                        public IntegrationFirebaseLink,
                                        public IntegrationConnectDialogs {
public:
    QStringList events;
    QList<IntegrationIdentityModel> identities;
    std::optional<IntegrationIdentityModel> active;
    std::optional<IntegrationBindingModel> binding;
    // The answer of both dialogs, login and connect; it is passed on as it stands, an empty
    // optional included.
    std::optional<bool> dialogAnswer = true;
    bool failBinding = false;
    bool failUnlink = false;
    // Only the completion matters, not the bool it carries; failing the gate makes the identities'
    // read throw that error.
    std::shared_ptr<PendingResult<bool>> gate;

    static IntegrationIdentityModel identity(const QString& id, const QString& label)
    {
        IntegrationIdentityModel made;
        made.identityId = id;
        made.providerId = QStringLiteral("google");
        made.accountLabel = label;
        return made;
    }
    static IntegrationBindingModel bindingTo(const QString& resourceId, std::optional<QString> name = std::nullopt)
    {
        IntegrationBindingModel made;
        made.providerId = QStringLiteral("google");
        made.resourceId = resourceId;
        made.resourceName = std::move(name);
        return made;
    }

    QCoro::Task<QList<IntegrationIdentityModel>> compactDuplicateIdentities(QString userId) override
    {
        events << QStringLiteral("compact ") + userId;
        // The event is already written, so a test can see that the read has begun while it is
        // held. The local shared_ptr keeps the gate alive for the waiter even if the test resets
        // `gate` meanwhile. The identities are copied after the wait, so changes made during it
        // are returned.
        if (const std::shared_ptr<PendingResult<bool>> held = gate) {
            auto waiting = held->get();
            co_await waiting;
        }
        // A copy: co_return moves from what it is given.
        QList<IntegrationIdentityModel> copy = identities;
        co_return copy;
    }
    QCoro::Task<std::optional<IntegrationIdentityModel>> activeIdentity(QString) override
    {
        std::optional<IntegrationIdentityModel> copy = active;
        co_return copy;
    }
    QCoro::Task<void> setActiveIdentity(QString identityId, QString userId) override
    {
        events << QStringLiteral("active ") + identityId + u' ' + userId;
        // An id that is not in the list leaves the active identity as it was; with duplicates of
        // an id the last one wins. The user id only reaches the event line.
        for (const IntegrationIdentityModel& each : identities)
            if (each.identityId == identityId)
                active = each;
        co_return;
    }
    QCoro::Task<void> clearGoogleIdentities(QString userId) override
    {
        events << QStringLiteral("clear ") + userId;
        // The active identity goes too, so it cannot name an identity that the list no longer has.
        identities.clear();
        active.reset();
        co_return;
    }
    QCoro::Task<std::optional<IntegrationBindingModel>> linkedFirebaseBinding(QString projectId,
                                                                            QString projectRoot) override
    {
        events << QStringLiteral("binding ") + projectId + u' ' + projectRoot;
        // Thrown after the event is written, so a failed read is still recorded; the exception
        // reaches the caller when it awaits the task.
        if (failBinding)
            throw std::runtime_error("binding unreadable");
        std::optional<IntegrationBindingModel> copy = binding;
        co_return copy;
    }
    QCoro::Task<void> disconnectFromApp(QString projectId, std::optional<QString> projectRoot) override
    {
        // A missing root is written as a dash: project p1 without a root gives "unlink p1 -".
        events << QStringLiteral("unlink ") + projectId + u' ' + projectRoot.value_or(QStringLiteral("-"));
        // Comes before the reset, so a failed unlink leaves the binding in place.
        if (failUnlink)
            throw std::runtime_error("unlink failed");
        binding.reset();
        co_return;
    }
    QCoro::Task<void> logout() override
    {
        events << QStringLiteral("logout");
        co_return;
    }
    QCoro::Task<std::optional<bool>> showLogin(QPointer<QObject>) override
    {
        events << QStringLiteral("login");
        std::optional<bool> copy = dialogAnswer;
        co_return copy;
    }
    QCoro::Task<std::optional<bool>> showForProject(QPointer<QObject>, ProjectModel project,
                                                    bool forceProjectPicker) override
    {
        // The suffix appears only when the picker is forced; otherwise the line is just "connect
        // p1".
        events << QStringLiteral("connect ") + project.uid + (forceProjectPicker ? QStringLiteral(" force") : QString());
        std::optional<bool> copy = dialogAnswer;
        co_return copy;
    }
};

// Fills all three places with the same object, so they share its state and its event list.
inline IntegrationControllerNeighbours integrationNeighboursOf(const std::shared_ptr<FakeIntegrationNeighbours>& fake)
{
    return {fake, fake, fake};
}
