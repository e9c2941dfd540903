// Downloads the signed-in user's profile photo into the documents folder.
#include "services/download/download_helper.h"

#include "remote/apis_model/apis_model.h"
#include "remote/request/http_client.h"
#include "remote/services/services.h"
#include "infra/error/error_text.h"
#include "infra/file_system/atomic_file_writer.h"
#include "infra/settings/app_paths.h"
#include "infra/logging/log_categories.h"

#include <QDebug>
#include <QDir>
#include <QUrl>

namespace {
const QString profilesFolder = QStringLiteral("/data/profiles/");
const QString profileFileName = QStringLiteral("profile.png");
} // namespace

QString DownloadHelper::profilePhotoPath()
{
    return AppPaths::documentsDir() + profilesFolder + profileFileName;
}

QCoro::Task<std::optional<QString>> DownloadHelper::downloadFile(APISModel& client, QString address)
{
    try {
        QCoro::Task<bool> probe = client.services().checkInternetConnection();
        if (!co_await probe)
            co_return std::nullopt;
        const QString trimmed = address.trimmed();
        if (trimmed.isEmpty())
            co_return std::nullopt;
        if (!isHttpAddress(QUrl(trimmed, QUrl::StrictMode))) {
            qCDebug(lcRemote).noquote() << QStringLiteral("DownloadHelper: skip invalid photo URL");
            co_return std::nullopt;
        }
        const QString folder = AppPaths::documentsDir() + profilesFolder;
        if (!QDir().mkpath(folder)) {
            qWarning().noquote() << QStringLiteral("DownloadHelper.downloadFile: could not create ") + folder;
            co_return std::nullopt;
        }
        QCoro::Task<std::optional<QByteArray>> download = client.downloadFile(trimmed);
        const std::optional<QByteArray> bytes = co_await download;
        if (!bytes)
            co_return std::nullopt;
        const QString path = profilePhotoPath();
        AtomicFileWriter::write(path, *bytes);
        co_return path;
    } catch (...) {
        qWarning().noquote() << QStringLiteral("DownloadHelper.downloadFile: ") + ErrorText::of(std::current_exception());
    }
    co_return std::nullopt;
}
