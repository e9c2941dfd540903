#pragma once
// Downloads the signed-in user's profile photo into the documents folder. The
// photo is bytes from the first to the last: it is never decoded as text and
// never printed (the download prints the status and the length). Never throws:
// every failure is printed and answers none.

#include <QString>

#include <QCoro/QCoroTask>

#include <optional>

class Services;

class DownloadHelper {
public:
    // documents + "/data/profiles/profile.png"
    static QString profilePhotoPath();

    // Fetches `address` (http or https with a host) and stores the bytes as the
    // profile photo, replacing the previous one. The stored file's path, or none
    // when offline, for a blank or refused address, or when nothing arrived.
    static QCoro::Task<std::optional<QString>> downloadFile(Services& services, QString address);

    DownloadHelper() = delete;
};
