#pragma once
// Paths of files outside the project that the workbench opens in the editor:
// a fixed prefix followed by the absolute path. The workbench session owns the
// encoding; the project path rules only recognise it and leave such paths alone.

#include <QString>

namespace IdeExternalEditorPathHelper {

inline constexpr const char* prefix = "__orvane_external__:";

inline QString encodeAbsolute(const QString& absolutePath)
{
    return QLatin1String(prefix) + QString(absolutePath).replace(QLatin1Char('\\'), QLatin1Char('/'));
}

inline bool isExternalEditorPath(const QString& path)
{
    return QString(path).replace(QLatin1Char('\\'), QLatin1Char('/')).startsWith(QLatin1String(prefix));
}

} // namespace IdeExternalEditorPathHelper
