#pragma once
// One HTTP request on the program's network thread (the answer is read there,
// never on the caller's thread), bounded by a time-out on the application
// clock and by a size limit of the answer's body. TLS certificates are always
// verified. A received response of any status is an answer; a missing one,
// and one whose body passes the limit, is an error.

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>

#include <chrono>
#include <stdexcept>

#include <QCoro/QCoroTask>

struct HttpResponse {
    int statusCode = 0;
    QByteArray body; // raw bytes, never decoded here
};

// No response within the time-out. Its text does not name the network.
class HttpTimeoutException : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// No response: connection, name resolution or TLS failure (tls() tells).
class HttpTransportException : public std::runtime_error {
public:
    HttpTransportException(const QString& text, bool tls) : std::runtime_error(text.toStdString()), m_tls(tls) {}
    bool tls() const { return m_tls; }

private:
    bool m_tls;
};

using HttpHeaders = QList<QPair<QByteArray, QByteArray>>;

// HttpTransportException when the body passes `maxBodyBytes`.
QCoro::Task<HttpResponse> sendHttpRequest(QByteArray method, QUrl url, HttpHeaders headers, QByteArray body,
                                          std::chrono::milliseconds timeout, qint64 maxBodyBytes);

// True for a valid http or https address with a host.
bool isHttpAddress(const QUrl& url);

// The address as it may be printed or recorded: without query, fragment and
// user info, which can carry access tokens.
QString printableUrl(const QUrl& url);
