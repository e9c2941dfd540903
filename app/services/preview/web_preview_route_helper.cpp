// The page routes of a Next.js project worth probing after the agent edited some of its files.
#include "services/preview/web_preview_route_helper.h"

#include "services/preview/next_project_helper.h"

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>

namespace {

// Expects a project-relative path with forward slashes. "app/shop/[id]/page.tsx" captures
// "shop/[id]". At least one folder is needed below app, so "app/page.tsx" does not match;
// routesForEditedPaths puts "/" in the list itself.
const QRegularExpression& pagePattern()
{
    static const QRegularExpression pattern(QStringLiteral("^app/(.+)/page\\.(?:tsx|ts|jsx|js)$"),
                                            QRegularExpression::CaseInsensitiveOption);
    return pattern;
}

// Takes the first single-quoted id in the file. Without the file or such an id the map is empty,
// and resolveDynamicRoute drops the dynamic segments instead.
QHash<QString, QString> sampleDynamicIds(const QString& root)
{
    QFile file(root + QStringLiteral("/lib/properties.ts"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    static const QRegularExpression id(QStringLiteral("id:\\s*'([^']+)'"));
    const QRegularExpressionMatch match = id.match(QString::fromUtf8(file.readAll()));
    if (!match.hasMatch())
        return {};
    return {{QStringLiteral("id"), match.captured(1)}};
}

QString resolveDynamicRoute(QString route, const QHash<QString, QString>& samples)
{
    if (!route.contains(QLatin1Char('[')))
        return route;
    for (auto it = samples.cbegin(); it != samples.cend(); ++it)
        route.replace(QLatin1Char('[') + it.key() + QLatin1Char(']'), it.value());
    if (!route.contains(QLatin1Char('[')))
        return route;
    // With the sample id a1, "/shop/[id]/[slug]" first becomes "/shop/a1/[slug]" and here
    // "/shop/a1". The empty piece before the first slash is kept, which gives the joined route its
    // leading slash back.
    QStringList kept;
    for (const QString& segment : route.split(QLatin1Char('/')))
        if (!segment.contains(QLatin1Char('[')))
            kept << segment;
    return kept.join(QLatin1Char('/'));
}

// The route of a project-relative page path, or none.
std::optional<QString> routeOfPage(const QString& relative, const QHash<QString, QString>& samples)
{
    const QRegularExpressionMatch match = pagePattern().match(relative);
    if (!match.hasMatch())
        return std::nullopt;
    QString route = QLatin1Char('/') + match.captured(1);
    if (route == QLatin1String("/page"))
        route = QStringLiteral("/");
    return resolveDynamicRoute(route, samples);
}

// Appends only what is new, so the order of discovery survives until the list is cut to maxRoutes.
void addRoute(QStringList& routes, const QString& route)
{
    if (!routes.contains(route))
        routes << route;
}

QStringList collectAppRoutes(const QString& root, const QHash<QString, QString>& samples)
{
    QStringList routes;
    const QString app = root + QStringLiteral("/app");
    if (!QFileInfo(app).isDir())
        return routes;
    QDirIterator it(app, QDir::Files | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QString relative = it.next();
        relative.replace(QLatin1Char('\\'), QLatin1Char('/'));
        // Cuts off the root and the slash after it, as routeOfPage needs: with root "/p",
        // "/p/app/x/page.tsx" becomes "app/x/page.tsx".
        relative = relative.mid(root.size() + 1);
        if (const std::optional<QString> route = routeOfPage(relative, samples))
            addRoute(routes, *route);
    }
    return routes;
}

} // namespace

namespace WebPreviewRouteHelper {

QStringList routesForEditedPaths(const QStringList& editedPaths, const QString& projectRoot)
{
    if (!NextProjectHelper::isNextProjectPath(projectRoot))
        return {QStringLiteral("/")};
    QStringList paths;
    for (QString path : editedPaths) {
        path.replace(QLatin1Char('\\'), QLatin1Char('/'));
        if (!path.isEmpty() && !paths.contains(path))
            paths << path;
    }
    if (paths.isEmpty())
        return {QStringLiteral("/")};
    const QString root = QString(projectRoot).replace(QLatin1Char('\\'), QLatin1Char('/'));
    const QHash<QString, QString> samples = sampleDynamicIds(root);
    QStringList routes{QStringLiteral("/")};
    bool sharedCode = false;
    for (const QString& path : paths) {
        if (const std::optional<QString> route = routeOfPage(path, samples))
            addRoute(routes, *route);
        // Edited pages lie under app/ too, so editing one also brings in the other app routes.
        for (const char* start : {"components/", "lib/", "app/"})
            sharedCode = sharedCode || path.startsWith(QLatin1String(start));
    }
    if (sharedCode)
        for (const QString& route : collectAppRoutes(root, samples))
            addRoute(routes, route);
    // Edited pages were added before the collected ones, so they outlast the cut. "/", three
    // edited routes and ten others leave room for four of the others, and which four depends on
    // the order the directory is walked in.
    return routes.mid(0, maxRoutes);
}

} // namespace WebPreviewRouteHelper
