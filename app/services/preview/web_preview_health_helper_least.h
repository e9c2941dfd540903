#pragma once
// Least form of the preview health probe until it lands: no preview counts as
// running, so verification is decided by the analyzer alone. The result type
// and its summary are the probe's own.

#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <optional>

struct WebPreviewHealthResult {
    bool running = false;
    bool healthy = false;
    QString url;
    std::optional<int> statusCode;
    QString errorDetail;

    // "preview not running", "preview healthy", "preview HTTP <code>",
    // "preview error: <detail>" or "preview error".
    QString summary() const;
};

namespace WebPreviewHealthHelper {

QCoro::Task<WebPreviewHealthResult> probeProject(QStringList editedPaths, QString projectRoot);
QCoro::Task<WebPreviewHealthResult> probeFlutterPreview();

} // namespace WebPreviewHealthHelper
