/*
 * Looks up one archive in the repository's XML and gives back its checksum, hash kind and size, or
 * a message. findArchive scans for archive elements and hands each to readArchive, which shares
 * its reader and must leave it on the closing tag so that the scan can go on from there.
 * algorithmNamed then turns the checksum's type into a Qt hash, which fixes the digest length that
 * is accepted.
 */
#include "services/runtime/android_repository_manifest.h"

#include <QRegularExpression>
#include <QXmlStreamReader>

#include <optional>

namespace {

std::optional<QCryptographicHash::Algorithm> algorithmNamed(const QString& type)
{
    // Case and hyphens do not count, so "SHA-256" is read as "sha256". An unknown name gives none,
    // which findArchive reports as an unusable checksum.
    const QString name = type.trimmed().toLower().remove(QLatin1Char('-'));
    if (name.isEmpty() || name == QLatin1String("sha1"))
        return QCryptographicHash::Sha1;
    if (name == QLatin1String("sha256"))
        return QCryptographicHash::Sha256;
    return std::nullopt;
}

struct ArchiveEntry {
    QString url;
    QString checksum;
    QString type;
    qint64 size = 0;
};

// Reads one <archive> element; the reader stands on its start and ends on its end.
ArchiveEntry readArchive(QXmlStreamReader& reader)
{
    ArchiveEntry entry;
    // Counts open elements, the archive itself included, so nested children do not end the loop
    // early; atEnd also stops it on malformed XML.
    int depth = 1;
    bool inComplete = false;
    while (depth > 0 && !reader.atEnd()) {
        const QXmlStreamReader::TokenType token = reader.readNext();
        if (token == QXmlStreamReader::EndElement) {
            --depth;
            if (reader.name() == QLatin1String("complete"))
                inComplete = false;
            continue;
        }
        if (token != QXmlStreamReader::StartElement)
            continue;
        ++depth;
        const auto name = reader.name();
        if (name == QLatin1String("complete")) {
            inComplete = true;
        } else if (inComplete && name == QLatin1String("url")) {
            entry.url = reader.readElementText().trimmed();
            // readElementText has already consumed the closing tag, so the loop will not see it.
            // Without this step the count stays one too high and the reader runs on past the
            // archive.
            --depth;
        } else if (inComplete && name == QLatin1String("checksum")) {
            entry.type = reader.attributes().value(QLatin1String("type")).toString();
            entry.checksum = reader.readElementText().trimmed().toLower();
            --depth;
        } else if (inComplete && name == QLatin1String("size")) {
            entry.size = reader.readElementText().trimmed().toLongLong();
            --depth;
        }
    }
    return entry;
}

} // namespace

std::variant<AndroidRepositoryArchive, QString> AndroidRepositoryManifest::findArchive(const QByteArray& xml,
                                                                                      const QString& fileName)
{
    QXmlStreamReader reader(xml);
    std::optional<ArchiveEntry> found;
    while (!reader.atEnd()) {
        if (reader.readNext() != QXmlStreamReader::StartElement || reader.name() != QLatin1String("archive"))
            continue;
        ArchiveEntry entry = readArchive(reader);
        // The url may name the file with a path; its last segment is the file.
        if (!found && entry.url.section(QLatin1Char('/'), -1) == fileName)
            found = std::move(entry);
    }
    // Tested before the match is used: XML that breaks after the wanted archive still rejects the
    // manifest.
    if (reader.hasError())
        return QStringLiteral("The Android repository manifest is not readable XML (line ")
            + QString::number(reader.lineNumber()) + QStringLiteral(": ") + reader.errorString() + QStringLiteral(").");
    if (!found)
        return QStringLiteral("The Android repository manifest does not list ") + fileName + QLatin1Char('.');
    const std::optional<QCryptographicHash::Algorithm> algorithm = algorithmNamed(found->type);
    static const QRegularExpression hex(QStringLiteral("^[0-9a-f]+$"));
    // Two hex digits stand for one byte, so SHA-1 (20 bytes) needs 40 characters and SHA-256 (32
    // bytes) needs 64.
    if (!algorithm || !hex.match(found->checksum).hasMatch()
        || found->checksum.size() != QCryptographicHash::hashLength(*algorithm) * 2)
        return QStringLiteral("The Android repository manifest gives no usable checksum for ") + fileName
            + QLatin1Char('.');
    return AndroidRepositoryArchive{found->checksum, *algorithm, found->size};
}
