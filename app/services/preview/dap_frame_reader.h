#pragma once
// The "Content-Length" framing of debug adapter messages, both ways.
//
// The reader takes the adapter's output in chunks of any size and gives every
// complete frame whose body is a JSON object. The header name is matched in
// any letter case, with optional white space before the digits. A header
// without a length is dropped with its blank line; a body that is not JSON,
// or JSON that is not an object, is dropped; either way reading goes on with
// the bytes behind it. A header above 8 KiB or a body above 64 MiB cannot be
// a sound frame: the reader stops for good (overflowed) and frees its buffer.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>

class DapFrameReader {
public:
    static constexpr qsizetype maxHeaderBytes = 8 * 1024;
    static constexpr qsizetype maxBodyBytes = 64LL * 1024 * 1024;

    struct Output {
        QList<nlohmann::ordered_json> messages;
        QStringList errors; // one per dropped body that was not JSON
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

// One frame: "Content-Length: <body bytes>\r\n\r\n" and the compact UTF-8 body,
// its members in the order given.
QByteArray dapEncodeFrame(const nlohmann::ordered_json& message);
