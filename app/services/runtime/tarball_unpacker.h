#pragma once
// Unpacking a package tarball (gzip and tar) lives in an on-demand library of
// its own (liborvane_tarballs.so), so that libarchive and its compressors load
// with the first archive read, not at start. Its entry
// `orvane_tarballs_unpack` answers the function below.

#include <QByteArray>
#include <QString>

// Writes the archive's regular files below `root`, each without a leading
// "package/"; names that would leave `root` are skipped. Throws
// RuntimeInstallException when the archive cannot be read or a file written.
using TarballUnpack = void(const QByteArray& archive, const QString& root);

inline constexpr const char* tarballLibraryName = "orvane_tarballs";
inline constexpr const char* tarballLibraryEntry = "orvane_tarballs_unpack";
