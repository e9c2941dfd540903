#pragma once
// The extension host and the integrations' status, until local extensions and
// the integrations controller are built: no extension is loaded or has run, so
// none has left a message for the user, and no integration's status is read.

#include "model/project/project_model.h"

#include <QString>

#include <optional>

class OrvaneExtensionHost {
public:
    // The message the last extension command left for the user, taken once.
    static std::optional<QString> consumeLastUserMessage();

    // Loads the extensions of the project at `projectRoot` (none: nothing loads).
    static void reloadForProject(const std::optional<QString>& projectRoot);

    OrvaneExtensionHost() = delete;
};

class IntegrationStatusLeast {
public:
    // Reads the status of `project`'s integrations for `userId` (nothing is read).
    static void refresh(const QString& userId, const ProjectModel& project);

    IntegrationStatusLeast() = delete;
};
