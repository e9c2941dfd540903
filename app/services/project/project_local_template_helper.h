#pragma once
// Staged templates: a ready-made project per project type, kept below
// ".template_staging" in a developer's template folder, which new projects
// are copied from instead of being scaffolded. The folder is named only by the
// developer setting `templateStagingDirectory`; without it no staged template
// exists (nothing near the program or the working folder is searched).

#include <QString>

#include <functional>
#include <optional>

#include <QCoro/QCoroTask>

class ProjectLocalTemplateHelper {
public:
    using CancelTest = std::function<void()>; // throws to stop
    using Progress = std::function<void(double fraction, const QString& detail)>;

    // The staged folder of the type (staging root + its template storage
    // path) when it holds the type's marker files; none otherwise.
    static std::optional<QString> resolveStagedTemplateRoot(const QString& typeId);
    // Copies the template's files (links and excluded paths left out) into
    // `destination`, in path order, calling `checkCancelled` before each file.
    // An existing destination is emptied first, and only when it lies inside
    // the managed projects root; elsewhere the copy is refused. True when the
    // destination ends up with the type's marker files.
    static QCoro::Task<bool> copyStagedTemplateTo(QString templateRoot, QString destination, QString typeId,
                                                  CancelTest checkCancelled, Progress onProgress);

    ProjectLocalTemplateHelper() = delete;
};

class ProjectTemplatePublishHelper {
public:
    static inline const QString stagingFolderName = QStringLiteral(".template_staging");
    // base + "/.template_staging"
    static QString stagingRoot(const QString& base);

    ProjectTemplatePublishHelper() = delete;
};

class ProjectTemplateSanitizeHelper {
public:
    // A path relative to a template root that must not be copied: empty, a
    // segment that is tool or skill material (".git", "build", "SKILL.md", …),
    // or a match of the excluded-path pattern (any letter case).
    static bool isExcludedTemplatePath(const QString& relativePath);

    ProjectTemplateSanitizeHelper() = delete;
};
