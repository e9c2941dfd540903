#pragma once
// Carries a new project's display title and bundle identifier into its native
// files, and its icon to where its templates expect it. Titles are escaped
// for the file they land in; the title stored elsewhere stays as typed.

#include "model/project/create_project_provision_options.h"

#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

class ProjectNativeIdentityHelper {
public:
    // True when any native file changed; false for a missing root.
    static QCoro::Task<bool> apply(QString projectName, CreateProjectProvisionOptions options, QString root,
                                   QString typeId);
    static QString packageNameFromBundleId(const QString& bundleId);
    static QString xmlEscape(const QString& text);

    ProjectNativeIdentityHelper() = delete;
};

class ProjectIconHelper {
public:
    static QStringList iconTargetsForType(const QString& typeId);
    // True when at least one target was written.
    static QCoro::Task<bool> applyProjectIcon(QString root, QString iconPath, QString typeId);

    ProjectIconHelper() = delete;
};
