#include "infra/file_system/file_system_exception.h"

namespace {
// "Cannot write file, path = '/a/b' (OS error: No space left on device, errno = 28)"
std::string describe(const QString& message, const QString& path, int osErrorCode)
{
    QString text = message;
    if (!path.isEmpty())
        text += QStringLiteral(", path = '%1'").arg(path);
    if (osErrorCode != 0)
        text += QStringLiteral(" (OS error: %1, errno = %2)").arg(qt_error_string(osErrorCode)).arg(osErrorCode);
    return text.toStdString();
}
} // namespace

FileSystemException::FileSystemException(const QString& message, const QString& path, int osErrorCode)
    : std::runtime_error(describe(message, path, osErrorCode))
    , m_message(message)
    , m_path(path)
    , m_osErrorCode(osErrorCode)
{
}
