// liborvane_static_site_server: the static preview's HTTP server.
#include "services/preview/static_site_server.h"

#include <QAbstractHttpServer>
#include <QHttpServerRequest>
#include <QHttpServerResponder>

namespace {

class Server final : public QAbstractHttpServer, public StaticSiteServer {
public:
    explicit Server(StaticSiteHandler handler) : m_handler(std::move(handler)) {}

protected:
    bool handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) override
    {
        QHttpServerResponder responder = makeResponder(request, socket);
        const StaticSiteAnswer answer = m_handler(StaticSiteRequest{request.value("Host"), request.url()});
        responder.write(answer.body, answer.contentType, QHttpServerResponder::StatusCode(answer.status));
        return true;
    }
    void missingHandler(const QHttpServerRequest&, QTcpSocket*) override {}

private:
    StaticSiteHandler m_handler;
};

std::unique_ptr<StaticSiteServer> start(const QHostAddress& address, quint16 port, StaticSiteHandler handler)
{
    auto server = std::make_unique<Server>(std::move(handler));
    if (server->listen(address, port) == 0)
        return nullptr;
    return server;
}

} // namespace

extern "C" Q_DECL_EXPORT StartStaticSiteServer* orvane_static_site_server_start()
{
    return &start;
}
