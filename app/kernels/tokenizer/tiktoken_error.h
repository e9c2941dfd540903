#pragma once
// The one error the encoder raises to its callers.

#include <QString>

#include <exception>
#include <string>

class TiktokenError : public std::exception {
public:
    explicit TiktokenError(QString message) : m_message(std::move(message)), m_what(toString().toStdString()) {}

    const QString& message() const { return m_message; }
    // "TiktokenError: " followed by the message.
    QString toString() const { return QStringLiteral("TiktokenError: ") + m_message; }
    const char* what() const noexcept override { return m_what.c_str(); }

private:
    QString m_message;
    std::string m_what;
};
