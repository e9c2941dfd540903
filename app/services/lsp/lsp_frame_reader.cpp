#include "services/lsp/lsp_frame_reader.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QStringDecoder>

namespace {

bool isStrictUtf8(const QByteArray& bytes)
{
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
        QJsonParseError error{};
        const QJsonDocument document = QJsonDocument::fromJson(body, &error);
        if (error.error != QJsonParseError::NoError) {
            out.errors.append(QStringLiteral("Invalid JSON message ") + error.errorString() + QStringLiteral(": ")
                              + QString::fromUtf8(body.left(200)));
            continue;
        }
        if (!document.isObject()) {
            out.errors.append(QStringLiteral("Invalid JSON message: not an object: ") + QString::fromUtf8(body.left(200)));
            continue;
        }
        out.messages.append(document.object().toVariantMap());
    }
    return out;
}

QByteArray lspEncodeFrame(const QVariantMap& message)
{
    return ContentLengthFrames::encode(QJsonDocument(QJsonObject::fromVariantMap(message)).toJson(QJsonDocument::Compact));
}
