#include "services/lsp/lsp_frame_reader.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QRegularExpression>
#include <QStringDecoder>

namespace {

const QByteArray headerEnd = QByteArrayLiteral("\r\n\r\n");

// Strict UTF-8: nothing when the bytes are malformed.
std::optional<QString> decodeStrict(const QByteArray& bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

// The body's length: "Content-Length: " and digits anywhere in the header,
// case-sensitive; 0 when absent. Nothing when the number is out of bounds.
std::optional<qsizetype> contentLength(const QString& header)
{
    static const QRegularExpression pattern(QStringLiteral("Content-Length: (\\d+)"));
    const QRegularExpressionMatch match = pattern.match(header);
    if (!match.hasMatch())
        return 0;
    const QString digits = match.captured(1);
    if (digits.size() > 12)
        return std::nullopt;
    const qsizetype length = digits.toLongLong();
    if (length > LspFrameReader::maxBodyBytes)
        return std::nullopt;
    return length;
}

} // namespace

LspFrameReader::Output LspFrameReader::feed(const QByteArray& chunk)
{
    Output out;
    if (m_overflowed) {
        out.overflowed = true;
        return out;
    }
    m_buffer.append(chunk);
    while (!m_buffer.isEmpty()) {
        const qsizetype end = m_buffer.indexOf(headerEnd);
        if (end < 0) {
            if (m_buffer.size() > maxHeaderBytes + 3)
                m_overflowed = true;
            break;
        }
        if (end > maxHeaderBytes) {
            m_overflowed = true;
            break;
        }
        const std::optional<QString> header = decodeStrict(m_buffer.first(end));
        std::optional<qsizetype> length = header ? contentLength(*header) : std::optional<qsizetype>(0);
        if (!length) {
            m_overflowed = true;
            break;
        }
        const qsizetype frameEnd = end + 4 + *length;
        if (m_buffer.size() < frameEnd)
            break;
        const QByteArray body = m_buffer.sliced(end + 4, *length);
        m_buffer.remove(0, frameEnd);

        if (!header) {
            out.errors.append(QStringLiteral("Invalid JSON message: the header is not UTF-8"));
            continue;
        }
        if (!decodeStrict(body)) {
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
    out.overflowed = m_overflowed;
    if (m_overflowed)
        m_buffer.clear();
    return out;
}

QByteArray lspEncodeFrame(const QVariantMap& message)
{
    const QByteArray body = QJsonDocument(QJsonObject::fromVariantMap(message)).toJson(QJsonDocument::Compact);
    return QByteArrayLiteral("Content-Length: ") + QByteArray::number(body.size()) + headerEnd + body;
}
