#pragma once
// The page routes of a Next.js project worth probing after the agent edited
// some of its files: "/" first, the app routes of edited pages, and every app
// route when shared code (components/, lib/, app/) changed. Dynamic segments
// take a sample id from lib/properties.ts or are dropped.

#include <QString>
#include <QStringList>

namespace WebPreviewRouteHelper {

inline constexpr int maxRoutes = 8;

QStringList routesForEditedPaths(const QStringList& editedPaths, const QString& projectRoot);

} // namespace WebPreviewRouteHelper
