#pragma once
// The arguments with which the create screen is opened to finish a project
// whose setup was left unfinished.

#include "model/project/project_model.h"

#include <QMetaType>

#include <optional>

enum class CreateProjectResumeStep { setup, firebase };

struct CreateProjectResumeArgs {
    ProjectModel project;
    CreateProjectResumeStep step = CreateProjectResumeStep::setup;
    std::optional<QString> diskPath;

    bool operator==(const CreateProjectResumeArgs&) const = default;
};
Q_DECLARE_METATYPE(CreateProjectResumeArgs)
