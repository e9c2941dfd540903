#pragma once
// Whether a folder is a Next.js project: it holds a next.config.js, .mjs or
// .ts file, or its package.json lists "next" among its dependencies or
// development dependencies (a package.json that is not JSON counts when its
// text names "next" in double quotes).

#include <QString>

namespace NextProjectHelper {
bool isNextProjectPath(const QString& folder);
}
