#pragma once
// A project's custom skills: folders under ".cursor/skills" that the user
// added, each with a "SKILL.md" (optional frontmatter with name, description
// and kind, then the instructions). Discovery reads them from disk; a skill is
// design guidance (look and feel) or structure guidance (it may override the
// built-in architecture); an enabled one gives the agent one section.

#include "services/ai/context/orvane_skill_section_index.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <algorithm>
#include <iterator>
#include <optional>

class AiTokenEstimator;

struct AiCustomSkill {
    QString folderName;
    QString name;
    bool isStructureSkill = false;
    QString description;
    // The instructions, trimmed, without the frontmatter.
    QString content;

    bool operator==(const AiCustomSkill&) const = default;
};

// A SKILL.md read apart: the frontmatter's values (empty when absent) and the instructions.
struct AiParsedSkillMarkdown {
    QString name;
    QString description;
    QString kindText;
    QString body;
};

// The outcome of an import: the new folder, or the error for the user.
struct AiCustomSkillImportResult {
    std::optional<QString> folderName;
    std::optional<QString> error;
    bool isSuccess() const { return !error && folderName && !folderName->isEmpty(); }
};

// A project's skill choices, stored per installation and project.
struct AiProjectSkillSettings {
    bool orvaneSkillEnabled = true;
    QStringList enabledCustomSkillIds;

    static AiProjectSkillSettings fromStorage(const QVariant& stored);
    QVariantMap toMap() const;
    bool operator==(const AiProjectSkillSettings&) const = default;
};

namespace AiCustomSkillHelper {
inline const QString skillsFolder = QStringLiteral(".cursor/skills");

// Non-empty, neither "." nor "..", and "^[a-z0-9][a-z0-9-]*$".
bool isValidFolderName(const QString& name);
AiParsedSkillMarkdown parseMarkdown(const QString& text);
// "design" and its kin answer false, "structure" and its kin true; none otherwise.
std::optional<bool> tryParseStructureKind(const QString& text);
// An explicit kind wins; then the folder, name and description; then the
// start of the content. Design phrases ("design system" and the like) are never structure.
bool classifyAsStructure(const QString& content, const QString& description, const QString& folderName,
                         const QString& kindText, const QString& name);
// The skill of one folder, none when it is missing, blank or invalid.
std::optional<AiCustomSkill> load(const QString& folderName, const QString& projectRoot);
// Every loadable skill folder of the project, sorted by name (case-insensitively).
QList<AiCustomSkill> discover(const QString& projectRoot);

QString storageKeyForProject(const QString& projectId);
// Lower case, letters, digits and single hyphens; "custom-skill" when nothing
// is left; at most 48 characters.
QString slugFromName(const QString& name);
// `name` (slugged when invalid), or with "-2", "-3", … until no folder of the
// project's skills folder (loadable or not) has it.
QString uniqueFolderName(const QString& name, const QString& projectRoot);
// Copies a folder or a single markdown file into a new skill folder of the
// project. A failed import leaves no folder behind.
AiCustomSkillImportResult importFromSource(const QString& projectRoot, const QString& sourcePath);
AiCustomSkillImportResult importFromFile(const QString& projectRoot, const QString& sourcePath);
AiCustomSkillImportResult importFromFolder(const QString& projectRoot, const QString& sourcePath);
// Whether the guidance at the path would be structure guidance (design when unreadable).
bool peekIsStructureFromSource(const QString& sourcePath);
// Removes the skill folder; true when it is gone (also when it never existed).
bool deleteSkill(const QString& folderName, const QString& projectRoot);

// The skill id of a custom skill folder.
inline QString toSkillId(const QString& folderId)
{
    return QStringLiteral("user:") + folderId;
}

// The skill's instructions for the agent, behind a preamble that says what
// design or structure guidance may change.
QString wrappedCustomSkillContent(const AiCustomSkill& skill);
// The one section of a custom skill ("user:" + folder name) whose folder
// loads, its tokens counted with `tokens`; none for any other id.
QList<OrvaneSkillSection> sectionsFor(AiTokenEstimator& tokens, const QString& projectRoot, const QString& skillId);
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
