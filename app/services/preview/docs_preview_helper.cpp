/*
 * Judges a path by its text alone, without touching the disk: slashes and case are evened out
 * first, so "Docs\Flows\A.MMD" is tested as "docs/flows/a.mmd".
 */
#include "services/preview/docs_preview_helper.h"

#include <QStringList>

bool DocsPreviewHelper::isDocsPreviewPath(const QString& path)
{
    const QString lower = QString(path).replace(QLatin1Char('\\'), QLatin1Char('/')).toLower();
    if (!lower.startsWith(QLatin1String("docs/")))
        return false;
    const QStringList segments = lower.split(QLatin1Char('/'));
    // A file directly in docs/ is refused: "docs/a.md" has two segments, "docs/x/a.md" three. A
    // trailing slash leaves an empty last segment.
    if (segments.size() < 3 || segments.last().isEmpty())
        return false;
    static const char* const suffixes[] = {".mmd",       ".mermaid",        ".report",          ".report.yaml",
                                           ".report.yml", ".analytics",     ".analytics.yaml", ".analytics.yml",
                                           ".md"};
    for (const char* suffix : suffixes) {
        if (segments.last().endsWith(QLatin1String(suffix)))
            return true;
    }
    return false;
}
