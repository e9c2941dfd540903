#pragma once
// Staged templates: a ready-made project per type in a ".template_staging"
// folder of a local checkout. Stand-in until the Flutter templates issue
// lands: no staged template is found, so provisioning always scaffolds.

#include <QString>

#include <functional>
#include <optional>

#include <QCoro/QCoroTask>

class ProjectLocalTemplateHelper {
public:
    using CancelTest = std::function<void()>; // throws to stop
    using Progress = std::function<void(double fraction, const QString& detail)>;

    static std::optional<QString> resolveStagedTemplateRoot(const QString& typeId);
    static QCoro::Task<bool> copyStagedTemplateTo(QString templateRoot, QString destination, QString typeId,
                                                  CancelTest checkCancelled, Progress onProgress);

    ProjectLocalTemplateHelper() = delete;
};
