#pragma once
// The integrations' status, until the integrations controller is built: no
// integration's status is read.

#include "model/project/project_model.h"

#include <QString>

class IntegrationStatusLeast {
public:
    // Reads the status of `project`'s integrations for `userId` (nothing is read).
    static void refresh(const QString& userId, const ProjectModel& project);

    IntegrationStatusLeast() = delete;
};
