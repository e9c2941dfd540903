// Recognises "the disk is full" in errors of any kind, and gives the text shown to the user for a failed write.
#include "infra/disk_space/disk_space_exception_helper.h"

#include "infra/file_system/file_system_exception.h"

#include <QtGlobal>

#include <cerrno>
#include <filesystem>

namespace {

// The OS error numbers that mean a full disk where this program runs: on
// Windows ERROR_DISK_FULL (112); elsewhere no space left on the device
// (ENOSPC, 28 on Linux) and an exhausted disk quota (EDQUOT, 122 on Linux).
// On Linux 112 is EHOSTDOWN, a host that is down, not a full disk.
bool isDiskFullCode(int code)
{
#ifdef Q_OS_WIN
    constexpr int windowsDiskFull = 112;
    return code == windowsDiskFull;
#else
    return code == ENOSPC || code == EDQUOT;
#endif
}

} // namespace

namespace DiskSpaceExceptionHelper {

bool isDiskFull(const std::exception& error)
{
    if (const auto* fileSystem = dynamic_cast<const FileSystemException*>(&error)) {
        if (isDiskFullCode(fileSystem->osErrorCode()))
            return true;
    } else if (const auto* standard = dynamic_cast<const std::filesystem::filesystem_error*>(&error)) {
        if (isDiskFullCode(standard->code().value()))
            return true;
    }
    return isDiskFullText(QString::fromUtf8(error.what()));
}

bool isDiskFull(const std::exception_ptr& error)
{
    if (!error)
        return false;
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return isDiskFull(e);
    } catch (...) {
        return false;
    }
}

bool isDiskFullText(const QString& text)
{
    if (text.isEmpty())
        return false;
    const QString lower = text.toLower();
    return lower.contains(QLatin1String("there is not enough space on the disk"))
        || lower.contains(QLatin1String("no space left on device"))
        || lower.contains(QLatin1String("out of disk space"));
}

QString messageFor(const std::exception& error)
{
    return QString::fromLatin1(isDiskFull(error) ? diskFullMessage : writeFailedMessage);
}

QString messageFor(const std::exception_ptr& error)
{
    return QString::fromLatin1(isDiskFull(error) ? diskFullMessage : writeFailedMessage);
}

} // namespace DiskSpaceExceptionHelper
