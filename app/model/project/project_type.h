#pragma once
// The fixed table of project stacks, as far as the assistant's skills read it:
// each type's primary skill, its default add-on skills and its flags.

#include <QList>
#include <QString>
#include <QStringList>

struct ProjectType {
    QString id;
    QString label;
    QString primarySkillId;
    QStringList defaultAddonSkillIds;
    bool isFlutter = false;
    bool requiresFirebase = false;

    // In canonical order: flutter_app, flutter_game, web_premium, web_basic, web_scroll.
    static const QList<ProjectType>& all();
    // The record of `id`; empty and unknown ids give the flutter_app record.
    static const ProjectType& fromId(const QString& id);
    static bool isWebTypeId(const QString& id);
};
