#pragma once
// The shape every "code, message, details" failure shares: a channel handler's
// error and a callable endpoint's error each derive from it and give it their
// own text form. A catch that only needs the three parts catches this.

#include <QString>
#include <QVariant>

#include <stdexcept>
#include <string>

#include "orvane/platform/export.h"

namespace orvane::platform {

class ORVANE_PLATFORM_EXPORT CodedException : public std::runtime_error {
public:
    const QString& code() const { return m_code; }
    const QString& message() const { return m_message; }
    const QVariant& details() const { return m_details; }

protected:
    // `what` is the derived error's text form.
    CodedException(const std::string& what, const QString& code, const QString& message, const QVariant& details);

private:
    QString m_code;
    QString m_message;
    QVariant m_details;
};

} // namespace orvane::platform
