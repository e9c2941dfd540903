#include "services/orvane/orvane_verify_bridge_session_least.h"

#include "infra/file_system/safe_join.h"

#include <QDir>
#include <QFile>

QCoro::Task<QMap<QString, QString>> OrvaneVerifyBridgeSessionLeast::contentOverridesForVerify()
{
    co_return QMap<QString, QString>{};
}

std::optional<QString> OrvaneVerifyBridgeSessionLeast::readFileContent(const QString& projectRoot,
                                                                       const QString& path) const
{
    std::optional<QString> full;
    if (QDir::isAbsolutePath(path)) {
        if (SafeJoin::isInside(projectRoot, path))
            full = path;
    } else {
        full = safeJoin(projectRoot, path);
    }
    if (!full)
        return std::nullopt;
    QFile file(*full);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return QString::fromUtf8(file.readAll());
}
