#pragma once
// The fixed table of project stacks. Nothing else defines a stack: the create
// wizard, the dashboard, the assistant and the language services all read it.

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

struct ProjectTypeDetailSection {
    QString title;
    std::optional<QString> text;
    QStringList bullets;
    bool isHighlighted = false;
};

struct ProjectType {
    QString id;
    QString label;
    QString tagline;
    QList<ProjectTypeDetailSection> detailSections;
    QStringList platformTags;
    char32_t icon = 0; // a Material Icons code point
    QString primarySkillId;
    QString uxSkillId;
    QStringList defaultAddonSkillIds;
    bool isFlutter = false;
    bool requiresFirebase = false;
    bool isComingSoon = false;

    // The premium static tier, whose static checks ask for scroll storytelling.
    bool isCinematicWeb() const { return id == QLatin1String("web_premium"); }

    // In canonical order: flutter_app, flutter_game, web_premium, web_basic, web_scroll.
    static const QList<ProjectType>& all();
    // The create wizard's order: flutter_app, flutter_game, web_basic, web_premium, web_scroll.
    static const QList<ProjectType>& wizardOrder();
    // The record of `id`; empty and unknown ids give the flutter_app record.
    static const ProjectType& fromId(const QString& id);
    static bool isWebTypeId(const QString& id);
    static QString cloudTemplateStoragePath(const QString& id);
};
