/*
 * Gives a path one spelling: links resolved if the file exists, otherwise merely absolute.
 */
#include "scrivel/LSP/lsp_file_path.h"

#include <QFileInfo>

QString lspCanonicalFilePath(const QString& path)
{
    const QString absolute = QFileInfo(path).absoluteFilePath();
    const QString canonical = QFileInfo(absolute).canonicalFilePath();
    return canonical.isEmpty() ? absolute : canonical;
}
