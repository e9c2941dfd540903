#include "controller/ai_assistant_controller/ai_bridge_handlers_of_assistant.h"

#include "controller/ai_assistant_controller/ai_assistant_agent_questions.h"

QCoro::Task<QVariantMap> AiBridgeHandlersOfAssistant::verify(OrvaneVerifyBridgeRequest)
{
    co_return QVariantMap{{QStringLiteral("success"), false},
                          {QStringLiteral("error"), QStringLiteral("verify_unavailable")},
                          {QStringLiteral("output"), QStringLiteral("Verification cannot run in this IDE yet.")}};
}

QCoro::Task<QVariantMap> AiBridgeHandlersOfAssistant::firebaseServices(OrvaneFirebaseServicesBridgeRequest)
{
    const QString text =
        QStringLiteral("Connect this app to Firebase in the Orvane dialog (choose your Google account), then ask again.");
    co_return QVariantMap{{QStringLiteral("success"), false},
                          {QStringLiteral("output"), text},
                          {QStringLiteral("userAction"), QStringLiteral("firebase_link_project")},
                          {QStringLiteral("userPrompt"), text},
                          {QStringLiteral("error"), QStringLiteral("No linked Firebase project.")}};
}

QCoro::Task<QVariantMap> AiBridgeHandlersOfAssistant::ask(OrvaneAskBridgeRequest request)
{
    auto waiting = m_questions.runAskBridgeRequest(std::move(request));
    co_return co_await waiting;
}
