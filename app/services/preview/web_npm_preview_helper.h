#pragma once
// The import maps of a web preview's HTML: finding the import-map script
// elements of a page, which one is the preview's own (managed) block, and
// whether a block's body is a JSON object.

#include <QList>
#include <QString>

struct ImportMapScriptInfo {
    qsizetype start = 0;         // character offset of the element in the text
    bool managed = false;        // carries data-orvane-preview="true"
    bool validJsonObject = false;

    bool operator==(const ImportMapScriptInfo&) const = default;
};

namespace WebNpmPreviewHelper {
// One record per import-map script element, in order of appearance; never fails.
QList<ImportMapScriptInfo> findImportMapScripts(const QString& html);
} // namespace WebNpmPreviewHelper
