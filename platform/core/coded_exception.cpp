/*
 * Passes the full text to std::runtime_error for what() and keeps code, message and details as
 * separate fields.
 */
#include "orvane/platform/coded_exception.h"

namespace orvane::platform {

CodedException::CodedException(const std::string& what, const QString& code, const QString& message,
                               const QVariant& details)
    : std::runtime_error(what), m_code(code), m_message(message), m_details(details)
{
}

} // namespace orvane::platform
