/*
 * Answers both probes at once and without any request, with a default result whose running is
 * false, so summary() reads "preview not running".
 */
#include "services/preview/web_preview_health_helper_least.h"

QString WebPreviewHealthResult::summary() const
{
    if (!running)
        return QStringLiteral("preview not running");
    if (healthy)
        return QStringLiteral("preview healthy");
    // Any status that is set goes before the detail, one in the 200s included.
    if (statusCode)
        return QStringLiteral("preview HTTP ") + QString::number(*statusCode);
    if (!errorDetail.trimmed().isEmpty())
        return QStringLiteral("preview error: ") + errorDetail.trimmed();
    return QStringLiteral("preview error");
}

namespace WebPreviewHealthHelper {

QCoro::Task<WebPreviewHealthResult> probeProject(QStringList, QString)
{
    co_return WebPreviewHealthResult{};
}

QCoro::Task<WebPreviewHealthResult> probeFlutterPreview()
{
    co_return WebPreviewHealthResult{};
}

} // namespace WebPreviewHealthHelper
