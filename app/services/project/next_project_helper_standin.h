#pragma once
// Stand-in for the preview's Next.js project test until the web preview
// runtime brings the real one (with its JSON reading of package.json).
// Least form: a folder is a Next.js project when it holds a next.config.js,
// .mjs or .ts file, or a package.json whose text names "next" in quotes.

#include <QString>

namespace NextProjectHelper {
bool isNextProjectPath(const QString& folder);
}
