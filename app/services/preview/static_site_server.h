#pragma once
// The preview's static web server, on the loopback transport
// (LoopbackHttpListener): requests are read, answered and files sent on the
// transport's own thread, never on the window's, with at most
// maxConnections clients at once. A file goes out in chunks straight from
// disk, whatever its size; a single byte range ("Range: bytes=A-B", "A-" or
// "-N") is answered 206 with its bytes, one that lies past the end 416, and
// any other Range header with the whole file.

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>

struct StaticSiteRequest {
    QByteArray host; // the Host header as sent
    QUrl url;
};

struct StaticSiteAnswer {
    QByteArray body;
    QByteArray contentType;
    int status = 200;
    // When set, this file's content is the body (streamed, ranges answered).
    QString file;
};

// Listening while it lives; destroying it closes the port and its connections.
class StaticSiteServer {
public:
    static constexpr int maxConnections = 32;

    virtual ~StaticSiteServer() = default;
};

// Answers every request, whatever its method, on the server's thread: it must
// touch nothing that lives on another thread.
using StaticSiteHandler = std::function<StaticSiteAnswer(const StaticSiteRequest&)>;

// A server listening on 127.0.0.1:`port`, or none when the port cannot be
// bound. Its time-outs run on the application clock.
std::unique_ptr<StaticSiteServer> startStaticSiteServer(quint16 port, StaticSiteHandler handler);
