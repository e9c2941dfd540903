/*
 * Sets up a working folder for a turn: the bridge gets its handlers and is started, and its
 * address then goes into the stack description and the two files written from it. The bridge keeps
 * the handler lambdas, so they share a lifetime token with this object. Once the destructor ends
 * that token, later calls get a fixed refusal.
 */
#include "controller/ai_assistant_controller/turn/ai_turn_stack_infrastructure.h"

#include "services/orvane/orvane_verify_bridge_server.h"

#include <QUrl>

namespace {

QCoro::Task<QVariantMap> closedAnswer()
{
    co_return QVariantMap{{QStringLiteral("success"), false},
                          {QStringLiteral("error"), QStringLiteral("ide_closed")},
                          {QStringLiteral("output"), QStringLiteral("The IDE's assistant is no longer open.")}};
}

} // namespace

AiTurnStackInfrastructure::AiTurnStackInfrastructure(OrvaneVerifyBridgeServer& bridge, AiBridgeHandlers& handlers)
    : m_bridge(bridge), m_handlers(handlers)
{
}

AiTurnStackInfrastructure::~AiTurnStackInfrastructure()
{
    m_lifetime.end();
}

void AiTurnStackInfrastructure::bindHandlers()
{
    // The lambdas capture the token and a plain pointer instead of this, because the bridge may
    // call them after this object is gone; the token is tested before the pointer is used.
    const LifetimeGuard::Token alive = m_lifetime.token();
    AiBridgeHandlers* handlers = &m_handlers;
    m_bridge.configure(
        [alive, handlers](OrvaneAskBridgeRequest request) {
            return !alive ? closedAnswer() : handlers->ask(std::move(request));
        },
        [alive, handlers](OrvaneFirebaseServicesBridgeRequest request) {
            return !alive ? closedAnswer() : handlers->firebaseServices(std::move(request));
        },
        [alive, handlers](OrvaneVerifyBridgeRequest request) {
            return !alive ? closedAnswer() : handlers->verify(std::move(request));
        });
}

void AiTurnStackInfrastructure::prepare(const QString& workingFolder, const QString& projectTypeId)
{
    // Handlers go in before the start, so the first request already finds them; the address is
    // read only once the bridge runs.
    bindHandlers();
    m_bridge.ensureRunning();
    // The address carries the bridge's access token: it goes to the agent's
    // sidecar through the program's data folder and nowhere else, the
    // project's files least of all.
    const QString address = m_bridge.baseUri().toString();
    m_stackMeta = OrvaneStackMetaHelper::resolve(workingFolder, projectTypeId, address);
    OrvaneStackMetaHelper::writeLocalBridgeUrl(workingFolder, address);
    OrvaneStackMetaHelper::ensureStableOnDisk(*m_stackMeta, workingFolder);
}
