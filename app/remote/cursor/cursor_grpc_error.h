#pragma once
// Failures of calls to the agent sidecar.

#include <QString>

#include <stdexcept>

// A gRPC status other than OK, unchanged: the code is gRPC's status code
// (14 = unavailable, 1 = cancelled, 4 = deadline exceeded, ...).
class CursorGrpcError : public std::runtime_error {
public:
    CursorGrpcError(int code, const QString& message)
        : std::runtime_error(QStringLiteral("gRPC error %1: %2").arg(code).arg(message).toStdString())
        , m_code(code)
        , m_message(message)
    {
    }
    int code() const { return m_code; }
    const QString& message() const { return m_message; }

private:
    int m_code;
    QString m_message;
};

// The sidecar could not be made healthy before a call.
class CursorClientStateError : public std::runtime_error {
public:
    explicit CursorClientStateError(const QString& message)
        : std::runtime_error(message.toStdString())
    {
    }
};
