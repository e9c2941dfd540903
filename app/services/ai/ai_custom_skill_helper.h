#pragma once
// A project's custom skills (folders under ".cursor/skills" that the user
// added), as far as the skill catalog reads them: discovery and their sections
// are not built yet, so no custom skill yields sections.

#include "services/ai/skills/orvane_skill_section_index.h"

#include <QList>
#include <QString>

struct AiCustomSkill {
    QString folderName;
    QString name;
    bool isStructureSkill = false;
};

namespace AiCustomSkillHelper {
// The skill id of a custom skill folder.
inline QString toSkillId(const QString& folderId)
{
    return QStringLiteral("user:") + folderId;
}

// The one section of a custom skill ("user:" + folder name).
inline QList<OrvaneSkillSection> sectionsFor(const QString& /*projectRoot*/, const QString& /*skillId*/)
{
    return {};
}
} // namespace AiCustomSkillHelper
