/*
 * Gives callers an awaitable check that completes with an empty list for any folder.
 */
#include "services/project/web_next_build_check_helper_least.h"

namespace WebNextBuildCheckHelper {

QCoro::Task<QList<AnalyzerDiagnosticModel>> checkProject(QString)
{
    co_return QList<AnalyzerDiagnosticModel>{};
}

} // namespace WebNextBuildCheckHelper
