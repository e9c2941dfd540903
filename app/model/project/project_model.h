#pragma once
// A project. Stand-in until the projects issue lands: only the fields that
// navigation and the toolbars read.

#include <QString>

struct ProjectModel {
    QString uid;
    QString name;
    QString typeId;
};
