/*
 * Keeps the process's single server record and matches addresses against it. set() stores the root
 * in the form rootOf() gives, and servingSite() brings the asked site to that same form before
 * comparing. The lookups return a pointer to the record itself, so a later set() changes what it
 * shows.
 */
#include "infra/network/in_process_server.h"

namespace {

InProcessServer& recorded()
{
    static InProcessServer server;
    return server;
}

int portOf(const QUrl& url)
{
    return url.port(url.scheme() == QLatin1String("https") ? 443 : 80);
}

} // namespace

void InProcessServer::set(InProcessServer server)
{
    // Clears the functions too, not just the root.
    if (server.root.isEmpty()) {
        recorded() = InProcessServer{};
        return;
    }
    server.root = rootOf(server.root);
    recorded() = std::move(server);
}

const InProcessServer* InProcessServer::listeningAt(const QString& host, quint16 port)
{
    const InProcessServer& server = recorded();
    // A root without a port matches its scheme's default, such as 443 for https.
    if (server.root.isEmpty() || server.root.host() != host || portOf(server.root) != port)
        return nullptr;
    return &server;
}

const InProcessServer* InProcessServer::servingSite(const QUrl& site)
{
    const InProcessServer& server = recorded();
    if (server.root.isEmpty() || rootOf(site) != server.root)
        return nullptr;
    return &server;
}

QUrl InProcessServer::rootOf(const QUrl& site)
{
    QUrl root = site.adjusted(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::RemoveUserInfo);
    root.setPath(QStringLiteral("/"));
    return root;
}
