/*
 * Turns raw server output into messages and messages into frames. feed passes each chunk to
 * m_frames, which keeps the bytes of an unfinished frame between calls, then puts each finished
 * body through the UTF-8, nesting, parse and object checks in that order. A body that fails one
 * adds an error and is skipped, so the bodies behind it are still read.
 */
#include "services/lsp/lsp_frame_reader.h"

#include "infra/error/error_text.h"
#include "orvane/platform/json_value.h"

#include <QStringDecoder>

#include <nlohmann/json.hpp>

namespace {

// The deepest nesting of a message the reader takes apart; the values are
// walked recursively.
constexpr int maxMessageDepth = 1024;

bool isStrictUtf8(const QByteArray& bytes)
{
    // Stateless makes a character cut off at the end of the body count as an error instead of
    // waiting for more bytes.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    (void)decoder.decode(bytes);
    return !decoder.hasError();
}

} // namespace

LspFrameReader::Output LspFrameReader::feed(const QByteArray& chunk)
{
    const ContentLengthFrames::Output frames = m_frames.feed(chunk);
    Output out;
    out.overflowed = frames.overflowed;
    for (const QString& error : frames.errors)
        out.errors.append(QStringLiteral("Invalid JSON message: ") + error);
    for (const QByteArray& body : frames.bodies) {
        if (!isStrictUtf8(body)) {
            out.errors.append(QStringLiteral("Invalid JSON message: the body is not UTF-8"));
            continue;
        }
        // Depth is measured on the raw bytes, before a document is built from them: 1024 levels
        // pass, 1025 are refused.
        if (orvane::platform::jsonNestingDepth(body, maxMessageDepth) > maxMessageDepth) {
            // Cutting at 200 bytes can split a character, which fromUtf8 then shows as a
            // replacement character.
            out.errors.append(QStringLiteral("Invalid JSON message: nested too deeply: ") + QString::fromUtf8(body.left(200)));
            continue;
        }
        nlohmann::ordered_json document;
        try {
            document = nlohmann::ordered_json::parse(body.constBegin(), body.constEnd());
        } catch (const nlohmann::json::exception& error) {
            out.errors.append(QStringLiteral("Invalid JSON message ") + ErrorText::of(error) + QStringLiteral(": ")
                              + QString::fromUtf8(body.left(200)));
            continue;
        }
        if (!document.is_object()) {
            out.errors.append(QStringLiteral("Invalid JSON message: not an object: ") + QString::fromUtf8(body.left(200)));
            continue;
        }
        out.messages.append(orvane::platform::jsonToVariant(document).toMap());
    }
    return out;
}

QByteArray lspEncodeFrame(const QVariantMap& message)
{
    return ContentLengthFrames::encode(orvane::platform::jsonText(orvane::platform::variantToJson(message)));
}
