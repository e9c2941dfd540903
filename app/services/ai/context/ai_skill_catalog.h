#pragma once
// The built-in skills: the option table, each project type's primary and
// default add-on skills, and the texts that tell the user which standards apply.

#include "model/account/user_role.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

struct AiCustomSkill;

enum class AiSkillKind { primary, addon };
QString toString(AiSkillKind kind);

struct AiSkillOption {
    QString id; // empty: no skill
    QString label;
    QString description;
    AiSkillKind kind = AiSkillKind::primary;
    std::optional<QString> shortLabel;
    QList<UserRole> visibleToRoles; // empty: every user
    QStringList projectTypeIds;
};

class AiSkillCatalog {
public:
    static QString primarySkillIdForProject(const QString& projectTypeId);
    static QStringList defaultAddonSkillIdsForProject(const QString& projectTypeId);
    static const QList<AiSkillOption>& primaryManualSelectable();
    static const QList<AiSkillOption>& primaryPerType();
    static const QList<AiSkillOption>& addons();
    static AiSkillOption optionFor(const QString& skillId);

    AiSkillCatalog() = delete;
};

// The automatic skills of a project type, for the conversation layer.
class AiSkillAutoResolver {
public:
    static QString primarySkillIdFor(const QString& projectTypeId);
    static QStringList addonSkillIdsFor(const QString& projectTypeId);

private:
    AiSkillAutoResolver() = default;
};

class AiSkillAutoInfo {
public:
    static QString composerLabel(const QList<AiCustomSkill>& discovered, const QStringList& enabledFolders,
                                 bool builtInOn, const QString& projectTypeId);
    static QStringList guidanceStatusLines(const QList<AiCustomSkill>& discovered, const QStringList& enabledFolders,
                                           bool builtInOn, const QString& projectTypeId);
    static QString projectStandardsLabel(const QString& projectTypeId);

    AiSkillAutoInfo() = delete;
};
