#pragma once
// Least form of the Flutter legacy-layout repair until the Flutter layout
// helpers land: nothing is moved, deleted or rewritten.

#include <QString>
#include <QStringList>

namespace AiLegacyLayoutCleanupLeast {

inline QStringList removeLegacyLayoutMistakes(const QString& projectRoot, const QStringList& turnPaths)
{
    (void)projectRoot, (void)turnPaths;
    return {};
}

} // namespace AiLegacyLayoutCleanupLeast
