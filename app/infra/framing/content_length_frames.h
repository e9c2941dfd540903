#pragma once
// "Content-Length" framing of a byte stream, the one reader for every
// protocol that frames its messages this way (language servers, debug
// adapters). The readers of those protocols turn the bodies into JSON.
//
// A frame is header lines ending in "\r\n", a blank line, and a body of the
// length the header gives. The header rules:
//  - the length field is "Content-Length" in any letter case, its value the
//    decimal byte count after the colon, with blanks around it allowed;
//    other fields are ignored, and the first length field counts;
//  - a header without a readable length is dropped with its blank line and
//    reported, and reading goes on with the bytes behind it;
//  - a header above 8 KiB or a length above 16 MiB cannot be a sound frame
//    (the largest answers of real servers, whole-file semantic tokens or
//    completion lists, stay far below it, and a frame is held whole and then
//    parsed): the reader stops for good (overflowed) and frees its buffer.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

class ContentLengthFrames {
public:
    static constexpr qsizetype maxHeaderBytes = 8 * 1024;
    static constexpr qsizetype maxBodyBytes = 16LL * 1024 * 1024;

    struct Output {
        QList<QByteArray> bodies;
        QStringList errors; // one per dropped header
        bool overflowed = false;
    };

    // Appends the chunk and gives the body of every frame it completes, in order.
    Output feed(const QByteArray& chunk);
    bool hasOverflowed() const { return m_overflowed; }
    qsizetype bufferedBytes() const { return m_buffer.size(); }

    // One frame: "Content-Length: <body bytes>\r\n\r\n" and the body.
    static QByteArray encode(const QByteArray& body);

private:
    QByteArray m_buffer;
    bool m_overflowed = false;
};
