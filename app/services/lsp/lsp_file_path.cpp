/*
 * Resolves the links in a file path and builds the file's uri, as text, from the path that
 * lspCanonicalFilePath returns.
 */
#include "services/lsp/lsp_file_path.h"

#include <QFileInfo>
#include <QUrl>

QString lspCanonicalFilePath(const QString& path)
{
    const QString absolute = QFileInfo(path).absoluteFilePath();
    const QString canonical = QFileInfo(absolute).canonicalFilePath();
    return canonical.isEmpty() ? absolute : canonical;
}

QString lspFileUri(const QString& path)
{
    return QUrl::fromLocalFile(lspCanonicalFilePath(path)).toString();
}
