#pragma once
// The file steps that scaffolds, templates and repairs of a project folder
// share. Every project-relative path goes through safeJoin; every write is
// atomic and creates the missing folders first. Failures throw
// std::runtime_error naming the path.

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace ScaffoldFiles {

// root + "/" + relative, refused (thrown) when it would leave the root.
QString joined(const QString& root, const QString& relative);
void makeFolder(const QString& folder);
QString readText(const QString& path);
QByteArray readBytes(const QString& path);
// Writes the file, creating its parent folders.
void writeBytes(const QString& path, const QByteArray& bytes);
void writeText(const QString& path, const QString& text);
// The files below `folder` whose names end in `suffix`, found without
// following links (a linked file or folder is left out), sorted; empty when
// the folder is missing.
QStringList filesBelow(const QString& folder, const QString& suffix);
// `path` relative to `root` with "/" separators; empty when outside.
QString relativeTo(const QString& root, const QString& path);

} // namespace ScaffoldFiles
