#pragma once
// The "Content-Length" framing of debug adapter messages, both ways.
//
// The frames are read by ContentLengthFrames (infra/framing), whose header
// rules and size limits hold here. Every body that is a JSON object is a
// message; any other body, and a header without a length, is dropped and
// reported, and reading goes on with the bytes behind it.

#include "infra/framing/content_length_frames.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>

class DapFrameReader {
public:
    static constexpr qsizetype maxHeaderBytes = ContentLengthFrames::maxHeaderBytes;
    static constexpr qsizetype maxBodyBytes = ContentLengthFrames::maxBodyBytes;

    struct Output {
        QList<nlohmann::ordered_json> messages;
        QStringList errors; // one per dropped frame
        bool overflowed = false;
    };

    // Appends the chunk and reads every frame it completes, in order.
    Output feed(const QByteArray& chunk);
    bool hasOverflowed() const { return m_frames.hasOverflowed(); }
    qsizetype bufferedBytes() const { return m_frames.bufferedBytes(); }

private:
    ContentLengthFrames m_frames;
};

// One frame: "Content-Length: <body bytes>\r\n\r\n" and the compact UTF-8 body,
// its members in the order given.
QByteArray dapEncodeFrame(const nlohmann::ordered_json& message);
