#pragma once
// Least forms of the parts of the Firebase services for user projects that
// are not built yet. The link is the project's linked Firebase project (its
// link document, else its own files), but the agent cannot open the connect
// dialog yet, so a project without one answers "No linked Firebase
// project.". The region questions ask nothing: the preferences stay as they
// are, so a service without a region is refused by provisioning
// ("region_required") instead of guessed.

#include "controller/ai_assistant_controller/turn/ai_firebase_bridge_handler.h"
#include "services/project/integration_binding_helper.h"
#include "services/project/linked_firebase_projects_of_setup.h"

class AiFirebaseLinkLeast final : public AiFirebaseLink {
public:
    explicit AiFirebaseLinkLeast(const AiFirebaseBridgeScope& scope) : m_scope(scope) {}

    QCoro::Task<std::optional<QString>> boundFirebaseProjectId(QString projectRoot, bool refresh) override;
    QCoro::Task<bool> awaitConnectDialog() override { co_return false; }
    QCoro::Task<void> refreshBinding(QString) override { co_return; }

private:
    const AiFirebaseBridgeScope& m_scope;
    LinkedFirebaseProjectsOfSetup m_projects;
};

namespace AiFirebaseRegionQuestionsLeast {

inline AiFirebaseRegionPlan planRegions(const QString&, const QList<FirebaseProvisionableService>&,
                                        const QVariantMap& prefs, const OrvaneFirebaseServicesBridgeRequest&,
                                        const QMap<QString, QString>&)
{
    AiFirebaseRegionPlan plan;
    plan.prefs = prefs;
    return plan;
}

inline void promptIfNeeded(const AiFirebaseProvisionOutcome&) {}

} // namespace AiFirebaseRegionQuestionsLeast
