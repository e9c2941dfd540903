#include "services/preview/dap_frame_reader.h"
#include "infra/error/error_text.h"

#include <QRegularExpression>

#include <optional>

namespace {

const QByteArray headerEnd = QByteArrayLiteral("\r\n\r\n");

struct Length {
    bool found = false;
    qsizetype bytes = 0;
    bool tooLarge = false;
};

Length contentLength(const QByteArray& header)
{
    static const QRegularExpression pattern(QStringLiteral("content-length:\\s*(\\d+)"),
                                            QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = pattern.match(QString::fromLatin1(header));
    if (!match.hasMatch())
        return {};
    const QString digits = match.captured(1);
    Length length{true, 0, false};
    if (digits.size() > 12) {
        length.tooLarge = true;
        return length;
    }
    length.bytes = digits.toLongLong();
    length.tooLarge = length.bytes > DapFrameReader::maxBodyBytes;
    return length;
}

} // namespace

DapFrameReader::Output DapFrameReader::feed(const QByteArray& chunk)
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
            if (m_buffer.size() - at > maxHeaderBytes + 3)
                m_overflowed = true;
            break;
        }
        if (end - at > maxHeaderBytes) {
            m_overflowed = true;
            break;
        }
        const Length length = contentLength(m_buffer.sliced(at, end - at));
        if (!length.found) {
            at = end + headerEnd.size(); // a header without a length: dropped, the rest is read on
            continue;
        }
        if (length.tooLarge) {
            m_overflowed = true;
            break;
        }
        const qsizetype bodyStart = end + headerEnd.size();
        if (m_buffer.size() - bodyStart < length.bytes)
            break;
        const QByteArray body = m_buffer.sliced(bodyStart, length.bytes);
        at = bodyStart + length.bytes;
        try {
            nlohmann::ordered_json message = nlohmann::ordered_json::parse(body.constBegin(), body.constEnd());
            if (message.is_object())
                out.messages.append(std::move(message));
        } catch (const nlohmann::json::exception& error) {
            out.errors.append(ErrorText::of(error));
        }
    }
    if (m_overflowed)
        m_buffer.clear();
    else
        m_buffer.remove(0, at);
    out.overflowed = m_overflowed;
    return out;
}

QByteArray dapEncodeFrame(const nlohmann::ordered_json& message)
{
    const std::string body = message.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    return QByteArrayLiteral("Content-Length: ") + QByteArray::number(qsizetype(body.size())) + headerEnd
           + QByteArray::fromStdString(body);
}
