#pragma once
// A checkout the release build accepts and can build in seconds: a CMake
// project named OrvaneRezidez without a compiler (LANGUAGES NONE) whose install
// tree has the program's shape (the install marker, bin/orvane_builder printing
// the version, and a file of random bytes so the packed installer passes the
// self-update's minimum size), with CPack's tar.gz and Debian generators
// configured, and the three release scripts as stubs that leave a trace
// ("signed" in the install tree, "notarized" beside the installer; only the
// icon script runs on Linux). Real cmake and cpack build it.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QString>

#include "support/temp_tree.h"

namespace ReleaseFixtureRepository {

inline void writeExecutable(const QString& path, const QByteArray& bytes)
{
    writeTreeFile(path, bytes);
    QFile::setPermissions(path, QFile::permissions(path) | QFileDevice::ExeOwner | QFileDevice::ExeUser);
}

// Writes the checkout into `folder` (created when missing).
inline void write(const QString& folder, const QString& version)
{
    const QByteArray v = version.toUtf8();
    writeTreeFile(folder + "/CMakeLists.txt",
                  "cmake_minimum_required(VERSION 3.25)\n"
                  "project(OrvaneRezidez VERSION " + v + " LANGUAGES NONE)\n"
                  "file(WRITE ${CMAKE_BINARY_DIR}/install-root \"${PROJECT_VERSION}\\n\")\n"
                  "install(FILES ${CMAKE_BINARY_DIR}/install-root DESTINATION . RENAME .orvane-install-root)\n"
                  "install(PROGRAMS files/orvane_builder DESTINATION bin)\n"
                  "install(FILES files/padding.bin DESTINATION share)\n"
                  "set(CPACK_GENERATOR TGZ DEB)\n"
                  "set(CPACK_PACKAGE_CONTACT \"release@orvane.invalid\")\n"
                  "set(CPACK_DEBIAN_PACKAGE_NAME orvane-rezidez)\n"
                  "include(CPack)\n");
    writeExecutable(folder + "/files/orvane_builder", "#!/bin/sh\necho " + v + "\n");
    QByteArray padding(96 * 1024, Qt::Uninitialized);
    for (char& byte : padding)
        byte = char(QRandomGenerator::global()->bounded(256));
    writeTreeFile(folder + "/files/padding.bin", padding);
    writeTreeFile(folder + "/scripts/release/generate_desktop_icons.py", "print('icons')\n");
    writeTreeFile(folder + "/scripts/release/codesign_mac_app.sh", "echo signed > \"$1/signed\"\n");
    writeTreeFile(folder + "/scripts/release/notarize_mac_dmg.sh", "echo notarized > \"$1.notarized\"\n");
}

} // namespace ReleaseFixtureRepository
