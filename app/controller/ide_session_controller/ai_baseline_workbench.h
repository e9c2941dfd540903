#pragma once
// What the assistant's edit baselines read of the workbench session of the
// editor screen: its project folder, the editor's review baselines and the
// last synced texts. The session declares it, so the assistant reads the
// session without the session knowing the assistant.
// The workbench registers itself while it exists (the assistant may be made
// before or after it); without one there is no folder and nothing is known.

#include "model/message/message_model.h"

#include <QString>

#include <optional>

class AiBaselineWorkbench {
public:
    virtual ~AiBaselineWorkbench() = default;
    // None when unset or blank.
    virtual std::optional<QString> projectRoot() = 0;
    // A copy of the editor's review baselines.
    virtual FileBaselines reviewBaselines() = 0;
    virtual std::optional<QString> syncedCleanContent(const QString& path) = 0;

    // The application's workbench, while one is registered.
    static AiBaselineWorkbench* application();
    static void setApplication(AiBaselineWorkbench* workbench);
    // Forgets the workbench only when it is the registered one.
    static void clearApplication(const AiBaselineWorkbench* workbench);
};
