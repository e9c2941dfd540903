#pragma once
// The editor's typeface, "JetBrains Mono", from the system's font package
// (Debian's fonts-jetbrains-mono): the faces the platform's fonts do not offer
// are loaded into the application's font database. Nothing is downloaded: a
// missing file leaves the platform's monospace fallback in place.

#include <QCoro/QCoroTask>

#include <QPair>
#include <QSet>
#include <QString>
#include <QStringList>

namespace EditorFontHelper {

QString family();
// The regular, medium, semi-bold and bold files with their italics, but for
// the faces (weight, italic) in `offered`.
QStringList fontFiles(const QSet<QPair<int, bool>>& offered = {});
// The family's faces the font database offers already.
QSet<QPair<int, bool>> offeredFaces();
// Loads the files once per process; later calls wait for the same load.
// Fails with the files that could not be read or added.
QCoro::Task<void> ensureLoaded();

} // namespace EditorFontHelper
