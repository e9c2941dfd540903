#pragma once
// The cloud templates of project types. So far only the marker files that
// tell a folder holds a complete project of its type; the template download
// joins them with cloud sync.

#include "model/project/project_type.h"

#include <QStringList>

namespace ProjectCloudTemplateHelper {

inline QStringList requiredMarkerPathsForType(const QString& typeId)
{
    if (ProjectType::isWebTypeId(typeId))
        return {QStringLiteral("package.json"), QStringLiteral("app/page.tsx")};
    return {QStringLiteral("pubspec.yaml"), QStringLiteral("lib/main.dart")};
}

} // namespace ProjectCloudTemplateHelper
