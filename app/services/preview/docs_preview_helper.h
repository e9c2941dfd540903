#pragma once
// Files under docs/ that the editor shows as a rendered preview first.

#include <QString>

class DocsPreviewHelper {
public:
    static bool isDocsPreviewPath(const QString& path);
};
