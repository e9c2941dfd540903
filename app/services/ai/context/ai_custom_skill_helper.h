#pragma once
// A project's custom skills (folders under ".cursor/skills" that the user
// added), as far as the skill catalog reads them: discovery and their sections
// are not built yet, so no custom skill yields sections.

#include "services/ai/context/orvane_skill_section_index.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <iterator>
#include <optional>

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
// The binding paragraph that goes ahead of a turn's sections when custom
// sections are among them; none otherwise.
inline std::optional<QString> customGuidanceBinding(const QList<OrvaneSkillSection>& sections)
{
    QList<OrvaneSkillSection> custom;
    std::copy_if(sections.cbegin(), sections.cend(), std::back_inserter(custom),
                 [](const OrvaneSkillSection& section) { return section.tier == QLatin1String("custom"); });
    if (custom.isEmpty())
        return std::nullopt;
    const auto anyTagged = [&](const char* tag) {
        return std::any_of(custom.cbegin(), custom.cend(),
                           [&](const OrvaneSkillSection& section) { return section.tags.contains(QLatin1String(tag)); });
    };
    QStringList lines{QStringLiteral("## User-uploaded guidance (binding)")};
    if (anyTagged("custom-design"))
        lines.append(QStringLiteral("- Design skills never override Orvane structure, folders, MVC, or bootstrap."));
    if (anyTagged("custom-structure"))
        lines.append(QStringLiteral("- Structure skills may override Orvane architecture when they conflict."));
    return lines.join(QLatin1Char('\n'));
}
} // namespace AiCustomSkillHelper
