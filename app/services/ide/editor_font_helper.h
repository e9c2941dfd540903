#pragma once
// The editor's typeface, "JetBrains Mono", loaded from the system's font
// package (Debian's fonts-jetbrains-mono) into the application's font
// database. Nothing is downloaded: a missing file leaves the platform's
// monospace fallback in place.

#include <QCoro/QCoroTask>

#include <QString>
#include <QStringList>

namespace EditorFontHelper {

QString family();
// The regular, medium, semi-bold and bold files with their italics.
QStringList fontFiles();
// Loads the files once per process; later calls wait for the same load.
// Fails with the files that could not be read or added.
QCoro::Task<void> ensureLoaded();

} // namespace EditorFontHelper
