// Whether a folder is a Next.js project.
#include "services/preview/next_project_helper.h"

#include "kernels/js/js_json.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

bool hasNextConfig(const QDir& dir)
{
    for (const char* config : {"next.config.js", "next.config.mjs", "next.config.ts"})
        if (QFileInfo::exists(dir.filePath(QLatin1String(config))))
            return true;
    return false;
}

bool dependsOnNext(const nlohmann::ordered_json& manifest)
{
    // The order of the tests matters: the const operator[] may only be used on a key that exists.
    // The key must be exactly "next", so "next-auth" alone does not count, nor does a section
    // written as an array.
    for (const char* section : {"dependencies", "devDependencies"})
        if (manifest.contains(section) && manifest[section].is_object() && manifest[section].contains("next"))
            return true;
    return false;
}

} // namespace

namespace NextProjectHelper {

bool isNextProjectPath(const QString& folder)
{
    const QString root = folder.trimmed().replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (root.isEmpty() || !QFileInfo(root).isDir())
        return false;
    const QDir dir(root);
    // A config file settles it by its mere existence, without reading package.json.
    if (hasNextConfig(dir))
        return true;
    QFile package(dir.filePath(QStringLiteral("package.json")));
    if (!package.exists() || !package.open(QIODevice::ReadOnly))
        return false;
    const QByteArray bytes = package.readAll();
    const nlohmann::ordered_json manifest = JsJson::parse(QString::fromUtf8(bytes));
    // Text that does not parse, such as a manifest in the middle of an edit, falls back to a
    // search of the raw bytes. There "next" counts wherever it stands in quotes, even as a value.
    if (manifest.is_discarded())
        return bytes.contains("\"next\"");
    return manifest.is_object() && dependsOnNext(manifest);
}

} // namespace NextProjectHelper
