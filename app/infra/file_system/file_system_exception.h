#pragma once
// A failed file-system operation, with the operating system's error number when
// there is one (0 otherwise). Disk-full recognition reads that number.

#include <QString>

#include <stdexcept>

class FileSystemException : public std::runtime_error {
public:
    FileSystemException(const QString& message, const QString& path, int osErrorCode = 0);

    const QString& message() const { return m_message; }
    const QString& path() const { return m_path; }
    int osErrorCode() const { return m_osErrorCode; }

private:
    QString m_message;
    QString m_path;
    int m_osErrorCode;
};
