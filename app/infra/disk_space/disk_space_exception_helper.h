#pragma once
// Recognises "the disk is full" in errors of any kind, and gives the text shown
// to the user for a failed write. Never throws.

#include <QString>

#include <exception>

namespace DiskSpaceExceptionHelper {

// True for a file-system error (FileSystemException, std::filesystem::filesystem_error)
// whose OS error number means a full disk on this system (on Linux ENOSPC, 28,
// and EDQUOT, 122; on Windows 112); otherwise isDiskFullText of the error's text.
bool isDiskFull(const std::exception& error);
// The same for a caught error of any type; an empty pointer is not disk full.
bool isDiskFull(const std::exception_ptr& error);
// False for an empty text; otherwise whether the text names a full disk, in any letter case.
bool isDiskFullText(const QString& text);

// The user-facing text for a failed write.
QString messageFor(const std::exception& error);
QString messageFor(const std::exception_ptr& error);

inline constexpr const char* diskFullMessage = "This computer is out of disk space. Free some space and try again.";
inline constexpr const char* writeFailedMessage = "Could not write files on this computer.";

} // namespace DiskSpaceExceptionHelper
