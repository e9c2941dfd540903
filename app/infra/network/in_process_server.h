#pragma once
// The server this process runs itself (the embedded backend's endpoints).
// What would otherwise reach it through the network stack, the connectivity
// probe and the network clock, asks it here, without a connection to its own
// listener. One record for the process, set where the backend starts.

#include <QDateTime>
#include <QString>
#include <QUrl>

#include <functional>

struct InProcessServer {
    // Scheme, host and port; any path of it is served.
    QUrl root;
    // Whether it still serves.
    std::function<bool()> serving;
    // The time its replies state; throws once it has stopped.
    std::function<QDateTime()> statedNow;

    // Records the process's server; one without a root forgets it.
    static void set(InProcessServer server);
    // The recorded server when it listens at `host` and `port`, else null.
    static const InProcessServer* listeningAt(const QString& host, quint16 port);
    // The recorded server when `site` (any path of it) is its site, else null.
    static const InProcessServer* servingSite(const QUrl& site);

    // The root of a site: scheme, host and port, with the path "/".
    static QUrl rootOf(const QUrl& site);
};
