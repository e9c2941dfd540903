#pragma once
// Reconciles the agent runtime after launch. Stand-in until the agent issue
// lands: nothing to reconcile.

class AiRuntimeLaunchHelper {
public:
    static void reconcileAfterAppStart();

    AiRuntimeLaunchHelper() = delete;
};
