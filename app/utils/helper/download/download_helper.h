#pragma once
// Downloads the signed-in user's profile photo. Stand-in until the downloads
// issue lands: nothing is downloaded and the photo path stays none.

#include <QString>

#include <QCoro/QCoroTask>

#include <optional>

class DownloadHelper {
public:
    // The stored file's path, or none.
    static QCoro::Task<std::optional<QString>> downloadFile(QString address);

    DownloadHelper() = delete;
};
