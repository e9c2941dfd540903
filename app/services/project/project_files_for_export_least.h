#pragma once
// Least form of ProjectWorkspaceHelper.filesForExport (the export list of the
// open project, built with the disk read cache) until that list is built: the
// folder's visible files merged with the given ones (a given file wins), each
// path's unsaved editor text applied. Files that are not text (images,
// sounds) are listed apart, so the export copies their bytes.

#include "model/project/file_model.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace ProjectFilesForExportLeast {

struct ExportList {
    QList<FileModel> files;
    // Project-relative paths of the folder's files that are not text.
    QStringList binaryPaths;
};

ExportList filesForExport(const QList<FileModel>& given, const std::optional<QString>& folder,
                          const std::function<std::optional<QString>(const QString& path)>& editedContent);

} // namespace ProjectFilesForExportLeast
