#include "services/project/orvane_stack_meta_helper.h"

#include "model/project/project_type.h"
#include "infra/file_system/atomic_file_writer.h"
#include "services/project/project_disk_sync_helper.h"

#include <QDir>
#include <QFileInfo>

#include <nlohmann/json.hpp>

QByteArray OrvaneStackMetaModel::toJson() const
{
    nlohmann::ordered_json json;
    json["projectTypeId"] = projectTypeId.toStdString();
    json["stack"] = stack.toStdString();
    json["verifyCommand"] = verifyCommand.toStdString();
    if (webFlavor)
        json["webFlavor"] = webFlavor->toStdString();
    if (verifyBridgeUrl)
        json["verifyBridgeUrl"] = verifyBridgeUrl->toStdString();
    return QByteArray::fromStdString(json.dump(2)) + '\n';
}

namespace OrvaneStackMetaHelper {

OrvaneStackMetaModel resolve(const QString& projectFolder, const QString& projectTypeId,
                             const std::optional<QString>& verifyBridgeUrl)
{
    const ProjectType& type = ProjectType::fromId(projectTypeId);
    OrvaneStackMetaModel meta;
    meta.projectTypeId = type.id;
    meta.verifyBridgeUrl = verifyBridgeUrl;
    if (type.isFlutter) {
        meta.stack = type.id == QLatin1String("flutter_game") ? QStringLiteral("flutter_game")
                                                              : QStringLiteral("flutter_app");
        meta.verifyCommand = QStringLiteral("flutter analyze");
        return meta;
    }
    meta.stack = QStringLiteral("web");
    const QString folder = ProjectDiskSyncHelper::normalizePath(projectFolder);
    const bool next = QFileInfo::exists(folder + QStringLiteral("/package.json")) &&
                      (QFileInfo::exists(folder + QStringLiteral("/next.config.ts")) ||
                       QFileInfo::exists(folder + QStringLiteral("/next.config.js")) ||
                       QFileInfo::exists(folder + QStringLiteral("/next.config.mjs")) ||
                       QFileInfo(folder + QStringLiteral("/app")).isDir());
    meta.webFlavor = next ? QStringLiteral("next") : QStringLiteral("static");
    meta.verifyCommand = next ? QStringLiteral("npm run build") : QString();
    return meta;
}

void write(const OrvaneStackMetaModel& meta, const QString& projectFolder)
{
    const QString path = ProjectDiskSyncHelper::normalizePath(projectFolder) + QLatin1Char('/') +
                         QLatin1String(relativePath);
    QDir().mkpath(QFileInfo(path).absolutePath());
    AtomicFileWriter::write(path, meta.toJson());
}

void writeLocalBridgeUrl(const QString& projectRoot, const QString& url)
{
    if (url.trimmed().isEmpty())
        return;
    QString root = projectRoot;
    root.replace(QLatin1Char('\\'), QLatin1Char('/'));
    const QString path = root + QLatin1Char('/') + QLatin1String(bridgeFileRelativePath);
    QDir().mkpath(QFileInfo(path).absolutePath());
    nlohmann::ordered_json json;
    json["verifyBridgeUrl"] = url.toStdString();
    AtomicFileWriter::write(path, QByteArray::fromStdString(json.dump()) + '\n');
}

} // namespace OrvaneStackMetaHelper
