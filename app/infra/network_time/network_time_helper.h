#pragma once
// The current time in UTC as a web server states it: the "date" header of an
// HTTP HEAD request to the root of the time-source site (the networkTimeUrl
// setting), bounded by 10 s. Nothing is cached; every call asks anew.
//
// Throws on every failure: no site configured, a transport error, the time-out,
// and a reply without a readable date ("Missing Date header from <site>").
//
// A time source this process serves itself (InProcessServer: the embedded
// backend's endpoint server) is answered from the time its replies would
// state, without a round trip through the network stack.

#include <QDateTime>
#include <QString>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <chrono>
#include <optional>

class NetworkTimeHelper {
public:
    static constexpr std::chrono::seconds requestTimeout{10};

    static QCoro::Task<QDateTime> nowUtc();
    // The same against a given site.
    static QCoro::Task<QDateTime> nowUtc(QUrl site);

    // An HTTP date (IMF-fixdate, the obsolete RFC 850 form or asctime) in UTC.
    static std::optional<QDateTime> parseHttpDate(const QString& text);

    NetworkTimeHelper() = delete;
};
