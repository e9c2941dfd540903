#pragma once
// Reconciles the agent runtime after launch and when a project opens.

#include <QString>

#include <QCoro/QCoroTask>

class AiRuntimeLaunchHelper {
public:
    // Stand-in until the agent issue lands: nothing to reconcile.
    static void reconcileAfterAppStart();
    // Recycles the agent runtime unless it is healthy and idle. A runtime that
    // cannot be brought up is logged, not raised: the editor opens without it.
    static QCoro::Task<void> resetForProjectOpen(QString projectId);

    AiRuntimeLaunchHelper() = delete;
};
