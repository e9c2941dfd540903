// Staged templates: a ready-made project per project type, which new projects are copied from.
#include "services/project/project_local_template_helper.h"

#include "infra/logging/log_categories.h"
#include "infra/settings/app_settings.h"
#include "model/project/project_type.h"
#include "services/project/create_project_flow_helper.h"
#include "services/project/project_export_helper.h"
#include "services/project/scaffold/scaffold_files.h"

#include <QDebug>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <stdexcept>

namespace {

// Finds the staged template of a project type and copies its files into a new project's folder.
// The marker test runs when the template is resolved, again before the copy, and last on the
// destination, where it gives the final answer. The exclusion rules are applied while the files
// are listed, before the destination is touched. Refusals answer false, while failures in mid-copy
// throw.
bool hasRequiredMarkers(const QString& root, const QString& typeId)
{
    return CreateProjectFlowHelper::hasRequiredMarkers(root, typeId);
}

QStringList listCopyableFiles(const QString& root)
{
    QStringList files;
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::NoSymLinks, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        // The rules see the path relative to the template, so a template that itself lies below a
        // folder named "build" is not excluded as a whole.
        if (!ProjectTemplateSanitizeHelper::isExcludedTemplatePath(ScaffoldFiles::relativeTo(root, path)))
            files.append(path);
    }
    files.sort();
    return files;
}

} // namespace

QString ProjectTemplatePublishHelper::stagingRoot(const QString& base)
{
    return base + QLatin1Char('/') + stagingFolderName;
}

bool ProjectTemplateSanitizeHelper::isExcludedTemplatePath(const QString& relativePath)
{
    const QString normal = QString(relativePath).replace(QLatin1Char('\\'), QLatin1Char('/')).trimmed();
    if (normal.isEmpty())
        return true;
    static const QStringList segments{".cursor", ".dart_tool", ".git", "build", "ephemeral", "node_modules",
                                      "AGENTS.md", "SKILL.md"};
    // Whole segments are compared, in exact letter case: "build/a.txt" is excluded,
    // "builder/a.txt" is not.
    for (const QString& segment : normal.split(QLatin1Char('/')))
        if (segments.contains(segment))
            return true;
    // Adds what single segments cannot express, the two-level folders such as assets/skills, and
    // ignores letter case, so "docs/skill.md" is caught here.
    static const QRegularExpression excluded(
        QStringLiteral(R"((?:^|/)(?:\.cursor|assets/skills|skills/vendor)(?:/|$)|(?:^|/)SKILL\.md$|(?:^|/)AGENTS\.md$|(?:^|/)\.cursor/)"),
        QRegularExpression::CaseInsensitiveOption);
    return excluded.match(normal).hasMatch();
}

std::optional<QString> ProjectLocalTemplateHelper::resolveStagedTemplateRoot(const QString& typeId)
{
    QString base = AppSettings::instance().value(QString::fromLatin1(SettingKey::templateStagingDirectory)).trimmed();
    if (base.isEmpty())
        return std::nullopt;
    base = ProjectExportHelper::normalizeDirectoryPath(base);
    const QString folder =
        ProjectTemplatePublishHelper::stagingRoot(base) + QLatin1Char('/') + ProjectType::cloudTemplateStoragePath(typeId);
    if (!hasRequiredMarkers(folder, typeId))
        return std::nullopt;
    return folder;
}

QCoro::Task<bool> ProjectLocalTemplateHelper::copyStagedTemplateTo(QString templateRoot, QString destination,
                                                                   QString typeId, CancelTest checkCancelled,
                                                                   Progress onProgress)
{
    // This test and the empty-list test below must stay ahead of the removal, so that an unusable
    // template cannot cost an existing project its files.
    if (!QFileInfo(templateRoot).isDir() || !hasRequiredMarkers(templateRoot, typeId))
        co_return false;
    const QStringList files = listCopyableFiles(templateRoot);
    if (files.isEmpty())
        co_return false;
    if (QFileInfo::exists(destination)) {
        auto rooting = ProjectExportHelper::managedProjectsRoot();
        const QString managed = co_await rooting;
        // Strictly inside means that the managed root itself is refused too, which would otherwise
        // be removed with all its projects.
        if (!ProjectExportHelper::liesStrictlyInside(managed, destination)) {
            qCWarning(lcProject).noquote() << "ProjectLocalTemplateHelper: refused to replace " + destination +
                                                  " (outside the managed projects root)";
            co_return false;
        }
        if (!QDir(destination).removeRecursively())
            throw std::runtime_error(("Cannot empty " + destination).toStdString());
    }
    ScaffoldFiles::makeFolder(destination);
    int copied = 0;
    for (const QString& file : files) {
        // Stops by throwing; files copied so far remain in the destination.
        if (checkCancelled)
            checkCancelled();
        const QString relative = ScaffoldFiles::relativeTo(templateRoot, file);
        const QString target = ScaffoldFiles::joined(destination, relative);
        ScaffoldFiles::makeFolder(QFileInfo(target).absolutePath());
        // QFile::copy does not overwrite, so a file already at the target would make it fail.
        QFile::remove(target);
        if (!QFile::copy(file, target))
            throw std::runtime_error(("Cannot copy " + relative).toStdString());
        ++copied;
        if (onProgress)
            onProgress(double(copied) / double(files.size()), QStringLiteral("Copying ") + relative);
    }
    co_return hasRequiredMarkers(destination, typeId);
}
