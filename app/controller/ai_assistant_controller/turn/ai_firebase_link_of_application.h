#pragma once
// The open project's Firebase link in the application: its binding (the link
// document, else the project's bindings file), read afresh for every request
// so that a disconnect counts at once, and the Connect Firebase dialog through
// the installed user side.

#include "controller/ai_assistant_controller/turn/ai_firebase_bridge_handler.h"

class AiFirebaseLinkOfApplication final : public AiFirebaseLink {
public:
    explicit AiFirebaseLinkOfApplication(const AiFirebaseBridgeScope& scope) : m_scope(scope) {}

    QCoro::Task<std::optional<IntegrationBindingModel>> firebaseBinding(QString projectRoot) override;
    // False without an open project with a folder.
    QCoro::Task<bool> awaitConnectDialog() override;

private:
    const AiFirebaseBridgeScope& m_scope;
};
