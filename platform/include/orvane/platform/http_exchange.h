#pragma once
// One HTTP request as a loopback server (LoopbackHttpListener) hands it to its
// owner, and the reply the owner gives back. Requests arrive complete (headers
// checked, body within the server's limit).

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

#include <memory>

#include "orvane/platform/export.h"

class QIODevice;

namespace orvane::platform {

using HttpHeaderList = QList<QPair<QByteArray, QByteArray>>;

struct ORVANE_PLATFORM_EXPORT HttpRequest {
    QByteArray method; // as sent, e.g. "POST"
    QByteArray target; // as sent: "/path?query"
    HttpHeaderList headers;
    QByteArray body;
    // Who the owner's screen admitted the request as (see
    // LoopbackHttpListener::admit); empty when it named nobody.
    QString principal;

    // The first header of that name (case-insensitive); empty when missing.
    QByteArray header(const QByteArray& name) const;
    // The target's path and query, still percent-encoded.
    QString encodedPath() const;
    QString encodedQuery() const;
};

struct HttpReply {
    int status = 200;
    HttpHeaderList headers; // Content-Length and Connection are the server's
    QByteArray body;
    // When set, the body is streamed from this device instead (read on the
    // server's own thread, then closed): `streamBytes` bytes from its
    // position, or all that follow it when negative.
    std::shared_ptr<QIODevice> stream;
    qint64 streamBytes = -1;
};

} // namespace orvane::platform
