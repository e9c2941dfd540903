#pragma once
// The least of the Android repository's package manifest that the managed SDK
// needs: for one archive file name, the checksum the repository publishes for
// it (and its size). The manifest is XML; every package lists its archives,
// each with its size, checksum and url (a file name relative to the
// manifest's folder):
//
//   <remotePackage path="cmdline-tools;latest">
//     <archives><archive>
//       <complete><size>153</size><checksum type="sha1">9f…</checksum>
//         <url>commandlinetools-linux-11076708_latest.zip</url></complete>
//       <host-os>linux</host-os>
//     </archive></archives>
//   </remotePackage>
//
// A checksum without a type is SHA-1, the manifest's oldest form.

#include <QByteArray>
#include <QCryptographicHash>
#include <QString>

#include <variant>

struct AndroidRepositoryArchive {
    QString checksum;  // lower-case hex
    QCryptographicHash::Algorithm algorithm = QCryptographicHash::Sha1;
    qint64 size = 0;   // 0 when the manifest gives none
};

class AndroidRepositoryManifest {
public:
    // The archive whose url is `fileName`, or the text of what went wrong: a
    // manifest that is not well-formed XML, one that does not list the file,
    // or a checksum that is not the hex digest of a known kind.
    static std::variant<AndroidRepositoryArchive, QString> findArchive(const QByteArray& xml, const QString& fileName);

    AndroidRepositoryManifest() = delete;
};
