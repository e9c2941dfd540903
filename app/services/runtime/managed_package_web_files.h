#pragma once
// The files of a managed package folder that the preview server may serve for
// a request path ("orvane-runtime/three/build/three.module.js"). The rest of
// the path after the prefix is joined to the folder through safeJoin, so an
// absolute rest, a ".." segment and a symbolic link that leads out of the
// folder all find nothing.

#include <QString>

#include <optional>

namespace ManagedPackageWebFiles {

// The existing file below `folder` that `requestPath` (without its leading
// "/"; "\" read as "/") names after `prefix`, or none.
std::optional<QString> fileForWebRequest(const QString& prefix, const QString& folder, const QString& requestPath);

} // namespace ManagedPackageWebFiles
