#pragma once
// A callable failure raised by the client itself (as opposed to one raised by the
// functions client): `code` is a lower-case callable code, `message` a text.
// Text form: "OrvaneCallableException(<code>, <message>)".

#include <QString>

#include <stdexcept>

class OrvaneCallableException : public std::runtime_error {
public:
    OrvaneCallableException(QString code, QString message);
    const QString& code() const { return m_code; }
    const QString& message() const { return m_message; }

private:
    QString m_code;
    QString m_message;
};
