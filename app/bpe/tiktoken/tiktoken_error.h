#pragma once
// The one error the encoder raises to its callers.

#include <QString>

#include <exception>
#include <string>

class TiktokenError : public std::exception {
public:
    explicit TiktokenError(QString message) : message_(std::move(message)), what_(toString().toStdString()) {}

    const QString& message() const { return message_; }
    // "TiktokenError: " followed by the message.
    QString toString() const { return QStringLiteral("TiktokenError: ") + message_; }
    const char* what() const noexcept override { return what_.c_str(); }

private:
    QString message_;
    std::string what_;
};
