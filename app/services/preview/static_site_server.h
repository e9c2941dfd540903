#pragma once
// The preview's static web server. Its HTTP side lives in an on-demand library
// of its own (liborvane_static_site_server.so), so that the HTTP server and
// WebSocket modules load with the first static preview, not at start. Its
// entry `orvane_static_site_server_start` answers the function below.

#include <QByteArray>
#include <QHostAddress>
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
};

// Listening while it lives; destroying it closes the port and its connections.
class StaticSiteServer {
public:
    virtual ~StaticSiteServer() = default;
};

// Every request, whatever its method, is answered on the calling thread.
using StaticSiteHandler = std::function<StaticSiteAnswer(const StaticSiteRequest&)>;
// A server listening on `address`:`port`, or none when the port cannot be bound.
using StartStaticSiteServer = std::unique_ptr<StaticSiteServer>(const QHostAddress& address, quint16 port,
                                                                StaticSiteHandler handler);

inline constexpr const char* staticSiteServerLibraryName = "orvane_static_site_server";
inline constexpr const char* staticSiteServerLibraryEntry = "orvane_static_site_server_start";
