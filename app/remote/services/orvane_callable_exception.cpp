/*
 * Joins code and message into the exception's text and also hands both separately to the base,
 * with an invalid QVariant last.
 */
#include "remote/services/orvane_callable_exception.h"

OrvaneCallableException::OrvaneCallableException(const QString& code, const QString& message)
    : CodedException(
          (QStringLiteral("OrvaneCallableException(") + code + QStringLiteral(", ") + message + QLatin1Char(')'))
              .toStdString(),
          code, message, QVariant())
{
}
