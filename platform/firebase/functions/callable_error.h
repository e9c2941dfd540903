#pragma once
// A refusal by an endpoint handler of the local backend: sent to the caller as
// {"error": {"status": <status>, "message": <message>}} with the HTTP status that
// belongs to the status name (INVALID_ARGUMENT 400, UNAUTHENTICATED 401 …).

#include <QString>

#include <stdexcept>

namespace orvane::platform::firebase {

class CallableError : public std::runtime_error {
public:
    // `status` is the wire form: upper case with underscores ("PERMISSION_DENIED").
    CallableError(QString status, QString message)
        : std::runtime_error((status + QStringLiteral(": ") + message).toStdString()), m_status(std::move(status)),
          m_message(std::move(message))
    {
    }
    const QString& status() const { return m_status; }
    const QString& message() const { return m_message; }

    static int httpStatusFor(const QString& status);

private:
    QString m_status;
    QString m_message;
};

} // namespace orvane::platform::firebase
