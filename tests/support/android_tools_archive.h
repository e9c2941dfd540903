#pragma once
// The Android command-line tools archive of the tests: the stand-in
// SdkManagerCli of tests/fixtures/android compiled with this machine's JDK and
// zipped in the tools' layout (bin/sdkmanager, lib/sdkmanager-classpath.jar,
// source.properties with revision 13.0). Empty when there is no JDK. And the
// repository's manifest listing an archive with its checksum.

#include <QByteArray>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QTemporaryDir>

namespace android_tools_archive {

inline void write(const QString& path, const QByteArray& content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(content);
}

inline QByteArray make()
{
    const QString javac = QStandardPaths::findExecutable(QStringLiteral("javac"));
    const QString jar = QStandardPaths::findExecutable(QStringLiteral("jar"));
    if (javac.isEmpty() || jar.isEmpty())
        return {};
    QTemporaryDir work;
    const QString classes = work.path() + QStringLiteral("/classes");
    const QString tools = work.path() + QStringLiteral("/tree/cmdline-tools");
    QDir().mkpath(classes);
    QDir().mkpath(tools + QStringLiteral("/lib"));
    if (QProcess::execute(javac, {QStringLiteral("-d"), classes,
                                  QStringLiteral(ORVANE_TEST_FIXTURES "/android/SdkManagerCli.java")}) != 0
        || QProcess::execute(jar, {QStringLiteral("cf"), tools + QStringLiteral("/lib/sdkmanager-classpath.jar"),
                                   QStringLiteral("-C"), classes, QStringLiteral(".")}) != 0)
        return {};
    write(tools + QStringLiteral("/bin/sdkmanager"), "#!/bin/sh\nexit 1\n");
    write(tools + QStringLiteral("/source.properties"), "Pkg.Desc = tools\nPkg.Revision=13.0\n");
    const QString zip = work.path() + QStringLiteral("/tools.zip");
    QProcess zipping;
    zipping.setWorkingDirectory(work.path() + QStringLiteral("/tree"));
    zipping.start(QStringLiteral("zip"), {QStringLiteral("-qr"), zip, QStringLiteral("cmdline-tools")});
    zipping.waitForFinished();
    QFile file(zip);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Made once per test program.
inline const QByteArray& archive()
{
    static const QByteArray bytes = make();
    return bytes;
}

// A package manifest in the repository's layout that lists `fileName` with
// `bytes`' checksum of the kind `type` ("sha1", "sha-256", or "" for the
// untyped form), after an archive of the same package for another host.
inline QByteArray manifest(const QString& fileName, const QByteArray& bytes, const QByteArray& type = "sha1")
{
    const QByteArray digest =
        QCryptographicHash::hash(bytes, type == "sha-256" ? QCryptographicHash::Sha256 : QCryptographicHash::Sha1).toHex();
    const QByteArray typed = type.isEmpty() ? QByteArray() : " type=\"" + type + "\"";
    return "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
           "<sdk:sdk-repository xmlns:sdk=\"http://schemas.android.com/sdk/android/repo/repository2/03\">\n"
           "  <license id=\"android-sdk-license\" type=\"text\">Terms</license>\n"
           "  <remotePackage path=\"cmdline-tools;latest\">\n"
           "    <revision><major>13</major><minor>0</minor></revision>\n"
           "    <archives>\n"
           "      <archive><complete><size>99</size><checksum type=\"sha1\">" + QByteArray(40, 'a') + "</checksum>"
           "<url>commandlinetools-win-1_latest.zip</url></complete><host-os>windows</host-os></archive>\n"
           "      <archive><complete><size>" + QByteArray::number(bytes.size()) + "</size><checksum" + typed + ">"
           + digest + "</checksum><url>" + fileName.toUtf8() + "</url></complete><host-os>linux</host-os></archive>\n"
           "    </archives>\n"
           "  </remotePackage>\n"
           "</sdk:sdk-repository>\n";
}

} // namespace android_tools_archive
