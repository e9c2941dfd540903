#pragma once
// Writes small zip archives for tests: stored (uncompressed) entries under any
// name the test gives, "\" separators, ".." segments and folder entries
// ("name/") included.

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QPair>
#include <QString>

#include <array>

namespace zip_test {

inline quint32 crc32Of(const QByteArray& bytes)
{
    static const std::array<quint32, 256> table = [] {
        std::array<quint32, 256> t{};
        for (quint32 i = 0; i < 256; ++i) {
            quint32 c = i;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    quint32 crc = 0xFFFFFFFFu;
    for (const char byte : bytes)
        crc = table[(crc ^ quint8(byte)) & 0xFF] ^ (crc >> 8);
    return crc ^ 0xFFFFFFFFu;
}

// Entries in archive order: name and content.
inline QByteArray zipOf(const QList<QPair<QString, QByteArray>>& entries)
{
    QByteArray out;
    QByteArray central;
    const auto u16 = [](QByteArray& to, quint16 v) { to.append(char(v & 0xFF)).append(char(v >> 8)); };
    const auto u32 = [&](QByteArray& to, quint32 v) {
        u16(to, quint16(v & 0xFFFF));
        u16(to, quint16(v >> 16));
    };
    for (const auto& [name, data] : entries) {
        const QByteArray encoded = name.toUtf8();
        const quint32 crc = crc32Of(data);
        const quint32 offset = quint32(out.size());
        const bool folder = name.endsWith(u'/');
        u32(out, 0x04034b50u);
        u16(out, 20);
        u16(out, 0x0800); // names in UTF-8
        u16(out, 0);      // stored
        u16(out, 0);
        u16(out, 0x21);
        u32(out, crc);
        u32(out, quint32(data.size()));
        u32(out, quint32(data.size()));
        u16(out, quint16(encoded.size()));
        u16(out, 0);
        out.append(encoded).append(data);

        u32(central, 0x02014b50u);
        u16(central, 0x0314); // made on a Unix-like system
        u16(central, 20);
        u16(central, 0x0800);
        u16(central, 0);
        u16(central, 0);
        u16(central, 0x21);
        u32(central, crc);
        u32(central, quint32(data.size()));
        u32(central, quint32(data.size()));
        u16(central, quint16(encoded.size()));
        u16(central, 0);
        u16(central, 0);
        u16(central, 0);
        u16(central, 0);
        u32(central, folder ? (0040755u << 16) | 0x10 : (0100644u << 16));
        u32(central, offset);
        central.append(encoded);
    }
    const quint32 centralOffset = quint32(out.size());
    out.append(central);
    u32(out, 0x06054b50u);
    u16(out, 0);
    u16(out, 0);
    u16(out, quint16(entries.size()));
    u16(out, quint16(entries.size()));
    u32(out, quint32(central.size()));
    u32(out, centralOffset);
    u16(out, 0);
    return out;
}

inline bool writeZip(const QString& file, const QList<QPair<QString, QByteArray>>& entries)
{
    QFile out(file);
    return out.open(QIODevice::WriteOnly | QIODevice::Truncate) && out.write(zipOf(entries)) >= 0;
}

} // namespace zip_test
