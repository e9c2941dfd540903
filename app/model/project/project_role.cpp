/*
 * Maps a project role to its stored text and back, and to its display word, with view as the
 * fallback both ways, so a text it does not know never grants more than the weakest role.
 */
#include "model/project/project_role.h"

QString projectRoleText(ProjectRole role)
{
    switch (role) {
    case ProjectRole::edit:
        return QStringLiteral("edit");
    case ProjectRole::owner:
        return QStringLiteral("owner");
    case ProjectRole::view:
        break;
    }
    return QStringLiteral("view");
}

ProjectRole projectRoleFromText(const QString& text)
{
    // The match is exact and case-sensitive: the label "Owner" reads back as view, not owner.
    if (text == QLatin1String("owner"))
        return ProjectRole::owner;
    if (text == QLatin1String("edit"))
        return ProjectRole::edit;
    return ProjectRole::view;
}

QString projectRoleLabel(ProjectRole role)
{
    switch (role) {
    case ProjectRole::edit:
        return QStringLiteral("Edit");
    case ProjectRole::owner:
        return QStringLiteral("Owner");
    case ProjectRole::view:
        break;
    }
    return QStringLiteral("View");
}
