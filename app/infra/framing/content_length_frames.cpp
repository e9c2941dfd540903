/*
 * Cuts a byte stream into message bodies by buffering chunks until a header and its whole body are
 * there. One feed() may complete several frames or none; the bytes of an unfinished frame stay in
 * the buffer for the next call. An overflow is final: later chunks are ignored and each answer
 * repeats the flag.
 */
#include "infra/framing/content_length_frames.h"

#include <algorithm>
#include <optional>

namespace {

const QByteArray headerEnd = QByteArrayLiteral("\r\n\r\n");
// Twelve digits stay far below the 64-bit limit, so the conversion of a longer value, which could
// overflow, is never tried.
constexpr qsizetype maxLengthDigits = 12;

struct Length {
    std::optional<qsizetype> bytes; // none: the header has no readable length
    bool tooLarge = false;
};

Length lengthOf(const QByteArray& header)
{
    for (const QByteArray& line : header.split('\n')) {
        const qsizetype colon = line.indexOf(':');
        if (colon < 0 || line.first(colon).trimmed().toLower() != "content-length")
            continue;
        const QByteArray value = line.sliced(colon + 1).trimmed();
        if (value.isEmpty() || !std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; }))
            return {};
        // The byte count here only has to be present: it keeps the header from counting as
        // unreadable, so that feed() reaches its tooLarge branch.
        if (value.size() > maxLengthDigits)
            return {value.size(), true};
        const qsizetype bytes = value.toLongLong();
        return {bytes, bytes > ContentLengthFrames::maxBodyBytes};
    }
    return {};
}

} // namespace

ContentLengthFrames::Output ContentLengthFrames::feed(const QByteArray& chunk)
{
    Output out;
    if (m_overflowed) {
        out.overflowed = true;
        return out;
    }
    m_buffer.append(chunk);
    qsizetype at = 0; // bytes of m_buffer already taken
    while (at < m_buffer.size()) {
        const qsizetype end = m_buffer.indexOf(headerEnd, at);
        if (end < 0) {
            // The last three bytes may be the start of a separator still arriving. So 8195 bytes
            // without one are still accepted, while 8196 prove a header above 8192.
            if (m_buffer.size() - at > maxHeaderBytes + headerEnd.size() - 1)
                m_overflowed = true;
            break;
        }
        if (end - at > maxHeaderBytes) {
            m_overflowed = true;
            break;
        }
        const Length length = lengthOf(m_buffer.sliced(at, end - at));
        const qsizetype bodyStart = end + headerEnd.size();
        if (!length.bytes) {
            out.errors.append(QStringLiteral("a frame header without a Content-Length: ")
                              + QString::fromLatin1(m_buffer.sliced(at, std::min<qsizetype>(end - at, 200))));
            at = bodyStart;
            continue;
        }
        if (length.tooLarge) {
            m_overflowed = true;
            break;
        }
        // The body is incomplete. `at` still points to the header, so the frame stays buffered
        // whole and its header is parsed again on the next call.
        if (m_buffer.size() - bodyStart < *length.bytes)
            break;
        out.bodies.append(m_buffer.sliced(bodyStart, *length.bytes));
        at = bodyStart + *length.bytes;
    }
    // Bodies completed before the overflow are still handed out with it.
    if (m_overflowed)
        m_buffer.clear();
    else
        m_buffer.remove(0, at);
    out.overflowed = m_overflowed;
    return out;
}

QByteArray ContentLengthFrames::encode(const QByteArray& body)
{
    return QByteArrayLiteral("Content-Length: ") + QByteArray::number(body.size()) + headerEnd + body;
}
