/*
 * Turns adapter output into JSON messages and messages into frames. The framing class cuts the
 * bytes; feed parses each body it returns.
 */
#include "services/preview/dap_frame_reader.h"
#include "infra/error/error_text.h"

DapFrameReader::Output DapFrameReader::feed(const QByteArray& chunk)
{
    const ContentLengthFrames::Output frames = m_frames.feed(chunk);
    Output out;
    out.overflowed = frames.overflowed;
    out.errors = frames.errors;
    // The try sits inside the loop, so a body that does not parse costs only itself.
    for (const QByteArray& body : frames.bodies) {
        try {
            nlohmann::ordered_json message = nlohmann::ordered_json::parse(body.constBegin(), body.constEnd());
            if (message.is_object())
                out.messages.append(std::move(message));
            else
                out.errors.append(QStringLiteral("not an object: ") + QString::fromUtf8(body.left(200)));
        } catch (const nlohmann::json::exception& error) {
            out.errors.append(ErrorText::of(error));
        }
    }
    return out;
}

QByteArray dapEncodeFrame(const nlohmann::ordered_json& message)
{
    // Text that is not valid UTF-8 gets replacement characters; by default dump would throw.
    const std::string body = message.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    return ContentLengthFrames::encode(QByteArray::fromStdString(body));
}
