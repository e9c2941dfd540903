/*
 * Neither function reads the project root, and the coroutine finishes without awaiting anything.
 */
#include "services/ide/web_type_script_check_helper_least.h"

bool WebTypeScriptCheckHelper::shouldRunForProject(const QString& root)
{
    Q_UNUSED(root);
    return false;
}

QCoro::Task<QList<AnalyzerDiagnosticModel>> WebTypeScriptCheckHelper::checkProject(QString root)
{
    Q_UNUSED(root);
    co_return QList<AnalyzerDiagnosticModel>{};
}
