// The project's stack description for the coding agent, kept in ".orvane/stack-meta.json" of the project folder.
#include "services/project/orvane_stack_meta_helper.h"

#include "model/project/project_type.h"
#include "infra/file_system/atomic_file_writer.h"
#include "infra/settings/app_paths.h"
#include "kernels/js/js_json.h"
#include "services/project/ai_analyzer_helper.h"
#include "services/preview/next_project_helper.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <nlohmann/json.hpp>

#include <stdexcept>

namespace {

QString slashedStackRoot(const QString& root)
{
    return QString(root).replace(QLatin1Char('\\'), QLatin1Char('/'));
}

QString fileIn(const QString& projectRoot, const char* relative)
{
    return slashedStackRoot(projectRoot) + QLatin1Char('/') + QLatin1String(relative);
}

// A folder the program creates for its own files is private (0700); one that
// is there already keeps its mode.
void ensureFolder(const QString& folder)
{
    if (QFileInfo(folder).isDir())
        return;
    if (!QDir().mkpath(folder))
        throw std::runtime_error(QStringLiteral("Cannot create the folder %1").arg(folder).toStdString());
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

std::optional<QString> textOf(const nlohmann::ordered_json& json, const char* key)
{
    const auto it = json.find(key);
    if (it == json.end() || it->is_null())
        return std::nullopt;
    if (it->is_string())
        return QString::fromStdString(it->get<std::string>());
    return JsJson::stringify(*it);
}

} // namespace

nlohmann::ordered_json OrvaneStackMetaModel::toStableJson() const
{
    nlohmann::ordered_json json = nlohmann::ordered_json::object();
    json["projectTypeId"] = projectTypeId.toStdString();
    json["stack"] = stack.toStdString();
    json["verifyCommand"] = verifyCommand.toStdString();
    if (webFlavor)
        json["webFlavor"] = webFlavor->toStdString();
    return json;
}

nlohmann::ordered_json OrvaneStackMetaModel::toJson() const
{
    nlohmann::ordered_json json = toStableJson();
    if (verifyBridgeUrl)
        json["verifyBridgeUrl"] = verifyBridgeUrl->toStdString();
    return json;
}

OrvaneStackMetaModel OrvaneStackMetaModel::fromJson(const nlohmann::ordered_json& json)
{
    OrvaneStackMetaModel meta;
    if (!json.is_object())
        return meta;
    meta.projectTypeId = textOf(json, "projectTypeId").value_or(QString());
    meta.stack = textOf(json, "stack").value_or(meta.stack);
    meta.verifyCommand = textOf(json, "verifyCommand").value_or(meta.verifyCommand);
    meta.webFlavor = textOf(json, "webFlavor");
    meta.verifyBridgeUrl = textOf(json, "verifyBridgeUrl");
    return meta;
}

bool OrvaneStackMetaModel::sameStableFields(const OrvaneStackMetaModel& other) const
{
    return projectTypeId == other.projectTypeId && stack == other.stack && verifyCommand == other.verifyCommand &&
           webFlavor == other.webFlavor;
}

QByteArray OrvaneStackMetaModel::stableFileText() const
{
    return JsJson::stringify(toStableJson()).toUtf8() + '\n';
}

namespace OrvaneStackMetaHelper {

OrvaneStackMetaModel resolve(const QString& projectRoot, const QString& projectTypeId,
                             const std::optional<QString>& verifyBridgeUrl)
{
    const ProjectType& type = ProjectType::fromId(projectTypeId);
    const bool webStack = !type.isFlutter;
    OrvaneStackMetaModel meta;
    meta.projectTypeId = type.id;
    if (ProjectType::isWebTypeId(type.id))
        meta.stack = QStringLiteral("web");
    else if (type.id == QLatin1String("flutter_game"))
        meta.stack = QStringLiteral("flutter_game");
    else
        meta.stack = QStringLiteral("flutter_app");
    const QString root = slashedStackRoot(projectRoot).trimmed();
    const bool next = webStack && !root.isEmpty() && NextProjectHelper::isNextProjectPath(root);
    meta.verifyCommand = AiAnalyzerHelper::verifyCommandFor(type.id, next, root);
    if (webStack)
        meta.webFlavor = next ? QStringLiteral("next") : QStringLiteral("static");
    meta.verifyBridgeUrl = verifyBridgeUrl;
    return meta;
}

void write(const OrvaneStackMetaModel& meta, const QString& projectRoot)
{
    const QString path = fileIn(projectRoot, relativePath);
    ensureFolder(QFileInfo(path).absolutePath());
    AtomicFileWriter::write(path, meta.stableFileText());
}

std::optional<OrvaneStackMetaModel> read(const QString& projectRoot)
{
    QFile file(fileIn(projectRoot, relativePath));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const nlohmann::ordered_json json = JsJson::parse(QString::fromUtf8(file.readAll()));
    if (json.is_discarded() || !json.is_object())
        return std::nullopt;
    return OrvaneStackMetaModel::fromJson(json);
}

bool ensureStableOnDisk(const OrvaneStackMetaModel& meta, const QString& projectRoot)
{
    const std::optional<OrvaneStackMetaModel> onDisk = read(projectRoot);
    if (onDisk && onDisk->sameStableFields(meta))
        return false;
    write(meta, projectRoot);
    return true;
}

QString bridgeFolder()
{
    return QDir(AppPaths::dataDir()).filePath(QStringLiteral("agent-bridge"));
}

QString bridgeFilePath(const QString& projectRoot)
{
    const QString canonical = QFileInfo(slashedStackRoot(projectRoot)).canonicalFilePath();
    const QString root = canonical.isEmpty() ? QDir::cleanPath(slashedStackRoot(projectRoot)) : canonical;
    const QByteArray digest = QCryptographicHash::hash(root.toUtf8(), QCryptographicHash::Sha256).toHex();
    return QDir(bridgeFolder()).filePath(QString::fromLatin1(digest) + QStringLiteral(".json"));
}

void writeLocalBridgeUrl(const QString& projectRoot, const QString& url)
{
    const QString address = url.trimmed();
    if (address.isEmpty())
        return;
    const QString folder = bridgeFolder();
    if (!QDir().mkpath(folder))
        throw std::runtime_error(QStringLiteral("Cannot create the folder %1").arg(folder).toStdString());
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    nlohmann::ordered_json json = nlohmann::ordered_json::object();
    json["verifyBridgeUrl"] = address.toStdString();
    // AtomicFileWriter::write gives the file mode 0600: the address carries
    // the bridge's token.
    AtomicFileWriter::write(bridgeFilePath(projectRoot), JsJson::stringify(json).toUtf8() + '\n');
    // Its token was an earlier run's, which no bridge takes any more; the
    // folder it leaves empty goes with it (a web project has no other use
    // for it).
    const QString oldFile = fileIn(projectRoot, oldBridgeFileRelativePath);
    if (QFile::remove(oldFile))
        QDir().rmdir(QFileInfo(oldFile).path());
}

} // namespace OrvaneStackMetaHelper
