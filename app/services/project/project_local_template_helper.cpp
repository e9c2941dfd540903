#include "services/project/project_local_template_helper.h"

std::optional<QString> ProjectLocalTemplateHelper::resolveStagedTemplateRoot(const QString& typeId)
{
    (void)typeId;
    return std::nullopt;
}

QCoro::Task<bool> ProjectLocalTemplateHelper::copyStagedTemplateTo(QString templateRoot, QString destination,
                                                                   QString typeId, CancelTest checkCancelled,
                                                                   Progress onProgress)
{
    (void)templateRoot;
    (void)destination;
    (void)typeId;
    (void)onProgress;
    if (checkCancelled)
        checkCancelled();
    co_return false;
}
