#pragma once
// What a turn prepares in the agent's working folder before it starts: the
// loopback callback bridge (started once, with the handlers the agent's
// verify, Firebase services and ask tools reach), the project's stack
// description resolved with the bridge's address, and the bridge's discovery
// file written for the agent to read, in the program's data folder
// (OrvaneStackMetaHelper::bridgeFilePath), not in the working folder.

#include "infra/async/lifetime_guard.h"
#include "services/orvane/orvane_verify_bridge_request.h"
#include "services/project/orvane_stack_meta_helper.h"

#include <QString>
#include <QVariantMap>

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

class OrvaneVerifyBridgeServer;

// The answers behind the bridge's three routes.
class AiBridgeHandlers {
public:
    virtual ~AiBridgeHandlers() = default;
    virtual QCoro::Task<QVariantMap> verify(OrvaneVerifyBridgeRequest request) = 0;
    virtual QCoro::Task<QVariantMap> firebaseServices(OrvaneFirebaseServicesBridgeRequest request) = 0;
    virtual QCoro::Task<QVariantMap> ask(OrvaneAskBridgeRequest request) = 0;
};

class AiTurnStackInfrastructure {
public:
    AiTurnStackInfrastructure(OrvaneVerifyBridgeServer& bridge, AiBridgeHandlers& handlers);
    ~AiTurnStackInfrastructure();
    AiTurnStackInfrastructure(const AiTurnStackInfrastructure&) = delete;
    AiTurnStackInfrastructure& operator=(const AiTurnStackInfrastructure&) = delete;

    // Throws when the bridge cannot start or the folder cannot be written.
    // The last prepared folder wins: the description is kept controller-wide.
    void prepare(const QString& workingFolder, const QString& projectTypeId);
    const std::optional<OrvaneStackMetaModel>& stackMeta() const { return m_stackMeta; }

private:
    void bindHandlers();

    OrvaneVerifyBridgeServer& m_bridge;
    AiBridgeHandlers& m_handlers;
    // The bridge outlives the assistant: a call that arrives after it is gone
    // is answered without reaching it.
    LifetimeGuard m_lifetime;
    std::optional<OrvaneStackMetaModel> m_stackMeta;
};
