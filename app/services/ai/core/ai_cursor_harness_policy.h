#pragma once
// Decisions a turn takes after the agent's stream has ended: whether the reply
// already holds what the harness asks for, so the turn may end at once, and
// whether a send that ended with an error failed.

#include "model/ai/ai_status_step.h"

#include <QList>
#include <QString>
#include <QStringList>

class AiCursorHarnessPolicy {
public:
    static bool hasDesignBrief(const QString& text);
    static bool hasUserFacingSummary(const QString& text);
    // Labels of steps neither done nor skipped: trimmed, each once, in order.
    static QStringList openTodosFromStatusSteps(const QList<AiStatusStep>& steps);

    struct SoftExitInputs {
        bool designBriefRequired = false;
        bool designBriefPresent = false;
        bool workDone = false;
        bool openTodosPresent = false;
        bool userFacingSummaryPresent = false;
        bool fallbackSummaryUsed = false;
        bool enabled = true;
    };
    static bool shouldSoftEarlyExit(const SoftExitInputs& inputs);
    // Whether a verification pass runs before the agent starts: never.
    static bool shouldRunPreVerify(bool analyzerHasProblems, bool appliesProjectArtifacts, bool skillMenuCanOpen,
                                   bool skipVerify);
    static bool shouldFailCursorSendAfterError(bool errorPresent, bool editedFilesPresent, bool lastTouchesPresent,
                                               bool toolsUsed, const QString& visibleText);
};
