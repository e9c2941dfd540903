#pragma once
// The "Content-Length" framing of language-server messages, both ways.
//
// The reader takes the server's output in chunks of any size and gives every
// complete frame whose body is a UTF-8 JSON object. A frame it cannot read is
// consumed and reported as "Invalid JSON message ...", and reading goes on
// with the frames behind it in the same chunk. A header above 8 KiB or a body
// above 64 MiB cannot be a sound frame: the reader stops for good (overflowed).

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>

class LspFrameReader {
public:
    static constexpr qsizetype maxHeaderBytes = 8 * 1024;
    static constexpr qsizetype maxBodyBytes = 64LL * 1024 * 1024;

    struct Output {
        QList<QVariantMap> messages;
        QStringList errors; // "Invalid JSON message <reason>", one per dropped frame
        bool overflowed = false;
    };

    // Appends the chunk and reads every frame it completes, in order.
    Output feed(const QByteArray& chunk);
    bool hasOverflowed() const { return m_overflowed; }
    qsizetype bufferedBytes() const { return m_buffer.size(); }

private:
    QByteArray m_buffer;
    bool m_overflowed = false;
};

// One frame: "Content-Length: <body bytes>\r\n\r\n" and the compact JSON body.
QByteArray lspEncodeFrame(const QVariantMap& message);
