#pragma once
// Language-server messages over "Content-Length" frames, both ways.
//
// The frames are read by ContentLengthFrames (infra/framing), whose header
// rules and size limits hold here. Every body that is a UTF-8 JSON object is
// a message; any other body, and a header without a length, is dropped and
// reported as "Invalid JSON message ...", and reading goes on with the frames
// behind it in the same chunk.

#include "infra/framing/content_length_frames.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>

class LspFrameReader {
public:
    static constexpr qsizetype maxHeaderBytes = ContentLengthFrames::maxHeaderBytes;
    static constexpr qsizetype maxBodyBytes = ContentLengthFrames::maxBodyBytes;

    struct Output {
        QList<QVariantMap> messages;
        QStringList errors; // "Invalid JSON message <reason>", one per dropped frame
        bool overflowed = false;
    };

    // Appends the chunk and reads every frame it completes, in order.
    Output feed(const QByteArray& chunk);
    bool hasOverflowed() const { return m_frames.hasOverflowed(); }
    qsizetype bufferedBytes() const { return m_frames.bufferedBytes(); }

private:
    ContentLengthFrames m_frames;
};

// One frame: "Content-Length: <body bytes>\r\n\r\n" and the compact JSON body.
QByteArray lspEncodeFrame(const QVariantMap& message);
