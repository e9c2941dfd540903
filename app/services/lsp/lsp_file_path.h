#pragma once
// The one form of a file path that language-server document keys and uris
// use.

#include <QString>

// The absolute form of the path with symbolic links resolved; the absolute
// path when resolving fails (a file that does not exist yet).
QString lspCanonicalFilePath(const QString& path);

// The "file" uri, as text, of the canonical form of the path.
QString lspFileUri(const QString& path);
