#include "remote/services/orvane_callable_exception.h"

OrvaneCallableException::OrvaneCallableException(QString code, QString message)
    : std::runtime_error(
          (QStringLiteral("OrvaneCallableException(") + code + QStringLiteral(", ") + message + QLatin1Char(')'))
              .toStdString()),
      m_code(std::move(code)), m_message(std::move(message))
{
}
