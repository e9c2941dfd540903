#include "services/ide/flutter_toolchain_least.h"

#include <QFileInfo>

bool FlutterPackageResolveHelper::needsPubGetOnOpen(const QString& root)
{
    return !QFileInfo(root + QStringLiteral("/.dart_tool/package_config.json")).isFile();
}
