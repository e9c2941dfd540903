#pragma once
// Whether the live preview still works, asked over HTTP on the loopback
// interface after the coding agent changed a project: a refused connection or
// a time-out is a preview that is not running (and so not a failure); a failed
// page, a known runtime or build error text, a linked stylesheet or script of
// the page's own origin that cannot be loaded, or a page that looks unstyled is
// a broken one. Every request is bounded on the application clock; none of
// these operations throws.

#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <chrono>
#include <optional>

struct WebPreviewHealthResult {
    bool running = false;
    bool healthy = true;
    QString url;
    std::optional<int> statusCode;
    QString errorDetail;

    // "preview not running", "preview healthy", "preview HTTP <code>" for a
    // failed status, else "preview error: <detail>" or "preview error" (the
    // finding of a page that answered 2xx or 3xx included).
    QString summary() const;
};

namespace WebPreviewHealthHelper {

// The loopback ports of the previews: the Flutter web preview, the static
// server of a plain web project and the Next.js dev server.
inline constexpr int flutterPreviewPort = 3847;
inline constexpr int staticPreviewPort = 3850;
inline constexpr int nextDevPreviewPort = 3851;

inline constexpr std::chrono::milliseconds connectLimit{400};
inline constexpr std::chrono::milliseconds pageHeadLimit{1200};
inline constexpr std::chrono::milliseconds pageBodyLimit{1200};
inline constexpr std::chrono::milliseconds assetHeadLimit{800};
inline constexpr qsizetype bodyLimitBytes = 524288;
inline constexpr int maxAssets = 12;
inline constexpr int minLinksForUnstyled = 3;

QCoro::Task<WebPreviewHealthResult> probeFlutterPreview();
// The project's web preview: its Next.js routes for the edited paths, else
// its root page.
QCoro::Task<WebPreviewHealthResult> probeProject(QStringList editedPaths, QString projectRoot);
QCoro::Task<WebPreviewHealthResult> probeUrl(QString url, bool expectFlutterBootstrap = false);

// The findings on a page's text, without the network.
std::optional<QString> runtimeIssueInBody(const QString& body, bool expectFlutterBootstrap);
bool looksUnstyledPage(const QString& html);
// The page's linked stylesheets and its Next.js or Flutter scripts, resolved
// against the page; only those of the page's own origin.
QStringList extractAssetUrls(const QString& html, const QString& pageUrl);

} // namespace WebPreviewHealthHelper
