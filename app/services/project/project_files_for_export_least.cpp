/*
 * Merges a folder's files on disk with a given list into one export list. Disk files go in first
 * and given files second, both through the same `add` step, and a hash from path to position lets
 * the later entry replace the earlier one in place. Each path therefore appears once among the
 * text files.
 */
#include "services/project/project_files_for_export_least.h"

#include "services/project/project_explorer_path_filter.h"
#include "services/project/project_workspace_helper.h"
#include "services/project/scaffold/flutter_project_scaffold_helper.h"

#include <QHash>

namespace ProjectFilesForExportLeast {

ExportList filesForExport(const QList<FileModel>& given, const std::optional<QString>& folder,
                          const std::function<std::optional<QString>(const QString& path)>& editedContent)
{
    ExportList list;
    QHash<QString, qsizetype> index;
    const auto add = [&](FileModel file) {
        // Editor text is applied before the filter, so the filter judges the content that would be
        // exported.
        if (editedContent)
            if (const std::optional<QString> edited = editedContent(file.path))
                file.content = *edited;
        if (!ProjectExplorerPathFilter::shouldExposeToUser(file.path, file.content))
            return;
        if (const auto at = index.find(file.path); at != index.end()) {
            list.files[*at] = std::move(file);
            return;
        }
        index.insert(file.path, list.files.size());
        list.files.append(std::move(file));
    };
    if (folder && !folder->isEmpty())
        for (const QString& path : FlutterProjectScaffoldHelper::listDiskPathsSync(*folder)) {
            if (const std::optional<QString> text = ProjectWorkspaceHelper::readFileSync(*folder, path)) {
                FileModel file;
                file.path = path;
                file.content = *text;
                add(std::move(file));
            } else if (ProjectExplorerPathFilter::shouldExposeToUser(path)) {
                list.binaryPaths.append(path);
            }
        }
    for (const FileModel& file : given) {
        // A given file supplies text for its path, so the path must not stay listed as binary too.
        list.binaryPaths.removeAll(file.path);
        add(file);
    }
    return list;
}

} // namespace ProjectFilesForExportLeast
