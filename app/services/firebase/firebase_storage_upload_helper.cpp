// Uploads files of the open project into its linked Firebase project's Storage bucket, for the agent's upload tool.
#include "services/firebase/firebase_storage_upload_helper.h"

#include "infra/error/error_text.h"
#include "infra/file_system/safe_join.h"
#include "infra/logging/log_categories.h"
#include "services/firebase/firebase_rest_helper.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace {

QString normalized(const QString& path)
{
    return QString(path).replace(QLatin1Char('\\'), QLatin1Char('/')).trimmed();
}

// The file inside the project that the path names, links resolved; none for a
// refused path, one outside the project or anything but a regular file.
std::optional<QString> projectFile(const QString& root, const QString& relative)
{
    const auto joined = SafeJoin::join(root, relative);
    if (!joined)
        return std::nullopt;
    const QFileInfo info(*joined);
    if (!info.exists() || !info.isFile())
        return std::nullopt;
    const QString canonical = info.canonicalFilePath();
    if (canonical.isEmpty() || !SafeJoin::isInside(root, canonical))
        return std::nullopt;
    return canonical;
}

bool refusedPath(const QString& path)
{
    return path.isEmpty() || path.startsWith(QLatin1Char('/')) || QFileInfo(path).isAbsolute()
           || path.contains(QStringLiteral(".."));
}

FirebaseStorageUploadResult failure(QString message, QList<FirebaseStorageUploadedFile> files = {})
{
    return FirebaseStorageUploadResult{false, std::move(message), std::move(files)};
}

} // namespace

QString FirebaseStorageUploadResult::summary() const
{
    if (!ok)
        return message.value_or(QStringLiteral("Storage upload failed."));
    if (files.isEmpty())
        return QStringLiteral("No files uploaded.");
    QString text = QStringLiteral("Uploaded %1 file(s):").arg(files.size());
    for (const FirebaseStorageUploadedFile& file : files) {
        text += QStringLiteral("\n- ") + file.objectPath;
        if (file.url && !file.url->trimmed().isEmpty())
            text += QStringLiteral(" (") + file.url->trimmed() + QLatin1Char(')');
    }
    return text;
}

std::optional<QString> FirebaseStorageUploadHelper::sanitizeDestFolder(const QString& text)
{
    QString folder = normalized(text);
    while (folder.startsWith(QLatin1Char('/')))
        folder.remove(0, 1);
    while (folder.endsWith(QLatin1Char('/')))
        folder.chop(1);
    static const QRegularExpression allowed(QStringLiteral("^[A-Za-z0-9._/-]+$"));
    if (folder.isEmpty() || folder.contains(QStringLiteral("..")) || !allowed.match(folder).hasMatch())
        return std::nullopt;
    return folder;
}

QStringList FirebaseStorageUploadHelper::resolveUploadPaths(const QString& projectRoot, const QStringList& localPaths)
{
    const QString root = normalized(projectRoot);
    QStringList chosen;
    for (const QString& requested : localPaths) {
        const QString path = normalized(requested);
        if (refusedPath(path))
            continue;
        if (projectFile(root, path))
            chosen << path;
    }
    return chosen.isEmpty() ? localPaths : chosen;
}

QString FirebaseStorageUploadHelper::contentTypeForPath(const QString& path)
{
    static const QList<QPair<QString, QString>> types{
        {QStringLiteral(".png"), QStringLiteral("image/png")},    {QStringLiteral(".jpg"), QStringLiteral("image/jpeg")},
        {QStringLiteral(".jpeg"), QStringLiteral("image/jpeg")},  {QStringLiteral(".gif"), QStringLiteral("image/gif")},
        {QStringLiteral(".webp"), QStringLiteral("image/webp")},  {QStringLiteral(".svg"), QStringLiteral("image/svg+xml")},
        {QStringLiteral(".json"), QStringLiteral("application/json")},
    };
    const QString lower = path.toLower();
    for (const auto& [ending, type] : types)
        if (lower.endsWith(ending))
            return type;
    return QStringLiteral("application/octet-stream");
}

QString FirebaseStorageUploadHelper::friendlyUploadError(const QString& errorText, const QString& localPath, int exitCode)
{
    const QString text = errorText.trimmed();
    if (FirebaseRestHelper::isDomainOwnershipStorageError(text) || FirebaseRestHelper::isBillingRequiredStorageError(text))
        return FirebaseRestHelper::friendlyStorageSetupError(text);
    const QString lower = text.toLower();
    if (exitCode == 403 || lower.contains(QStringLiteral("permission denied")))
        return QStringLiteral("Upload failed for ") + localPath
               + QStringLiteral(": this Google account cannot write to Storage. If chat asks to sign in, wait for Connect "
                                "Firebase; otherwise retry orvane_firebase_storage_upload.");
    if (exitCode == 404 || lower.contains(QStringLiteral("not found")))
        return QStringLiteral("Upload failed for ") + localPath
               + QStringLiteral(": Storage bucket not found. Retry orvane_firebase_storage_upload after Storage is "
                                "provisioned with the user's chosen region.");
    return QStringLiteral("Upload failed for ") + localPath + QStringLiteral(": ")
           + (text.isEmpty() ? QStringLiteral("HTTP %1").arg(exitCode) : text);
}

QString FirebaseStorageUploadHelper::uniqueObjectName(const QString& fileName, const QStringList& taken)
{
    if (!taken.contains(fileName))
        return fileName;
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    const QString stem = dot > 0 ? fileName.left(dot) : fileName;
    const QString extension = dot > 0 ? fileName.mid(dot) : QString();
    for (int n = 2;; ++n) {
        const QString candidate = stem + QStringLiteral("-%1").arg(n) + extension;
        if (!taken.contains(candidate))
            return candidate;
    }
}

QCoro::Task<FirebaseStorageUploadResult> FirebaseStorageUploadHelper::uploadFiles(QString destFolder, QString projectId,
                                                                                  QStringList localPaths,
                                                                                  QString projectRoot, QString region)
{
    QList<FirebaseStorageUploadedFile> uploaded;
    try {
        const auto folder = sanitizeDestFolder(destFolder);
        if (!folder)
            co_return failure(QStringLiteral("Invalid Storage folder name."));
        if (localPaths.isEmpty())
            co_return failure(QStringLiteral("No files to upload."));

        auto resolve = FirebaseRestHelper::resolveDefaultStorageBucket(projectId);
        std::optional<QString> bucket = co_await resolve;
        if (!bucket || bucket->isEmpty()) {
            if (region.trimmed().isEmpty())
                co_return failure(QStringLiteral(
                    "Cloud Storage is not enabled on this Firebase project yet. Answer the Storage region question in "
                    "chat, then retry orvane_firebase_storage_upload."));
            auto create = FirebaseRestHelper::createDefaultStorageBucket(projectId, region);
            const FirebaseCliResult created = co_await create;
            if (created.exitCode != 0)
                co_return failure(FirebaseRestHelper::friendlyStorageSetupError(created.combinedOutput()));
            auto again = FirebaseRestHelper::resolveDefaultStorageBucket(projectId);
            bucket = co_await again;
            if (!bucket || bucket->isEmpty())
                bucket = FirebaseRestHelper::storageBucketNameFromCreateOutput(created.stdoutText);
            if (!bucket || bucket->isEmpty())
                co_return failure(FirebaseRestHelper::friendlyStorageSetupError(created.combinedOutput()));
        }

        const QString root = normalized(projectRoot);
        QStringList taken;
        for (const QString& requested : resolveUploadPaths(projectRoot, localPaths)) {
            const QString path = normalized(requested);
            if (refusedPath(path))
                co_return failure(QStringLiteral("Invalid file path: ") + requested, uploaded);
            const auto file = projectFile(root, path);
            if (!file)
                co_return failure(QStringLiteral("File not found: ") + path, uploaded);
            const QString name = uniqueObjectName(path.section(QLatin1Char('/'), -1), taken);
            taken << name;
            const QString objectPath = *folder + QLatin1Char('/') + name;
            QFile input(*file);
            if (!input.open(QIODevice::ReadOnly))
                co_return failure(QStringLiteral("Could not read ") + path + QStringLiteral(": ") + input.errorString(),
                                  uploaded);
            const QByteArray bytes = input.readAll();
            auto upload = FirebaseRestHelper::uploadStorageObject(*bucket, bytes, contentTypeForPath(path), objectPath);
            const FirebaseCliResult result = co_await upload;
            if (result.exitCode != 0)
                co_return failure(friendlyUploadError(result.combinedOutput().trimmed(), path, result.exitCode), uploaded);
            uploaded.append({path, objectPath, FirebaseRestHelper::publicStorageObjectUrl(*bucket, objectPath)});
        }
        co_return FirebaseStorageUploadResult{true, std::nullopt, uploaded};
    } catch (const std::exception& error) {
        qCWarning(lcRemote).noquote() << "FirebaseStorageUploadHelper.uploadFiles:" << ErrorText::of(error);
        co_return failure(QStringLiteral("Storage upload failed: ") + ErrorText::of(error), uploaded);
    }
}
