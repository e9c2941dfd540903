/*
 * Gives the endpoint handlers their shared steps: the current time, the caller's uid, text
 * arguments, and one form for refusals and store failures.
 */
#include "firebase/functions/handlers/endpoint_context.h"

#include "firebase/functions/callable_endpoint_server.h"
#include "firebase/functions/callable_error.h"

#include "orvane/platform/firebase/store_clock.h"
#include "orvane/platform/firebase/store_error.h"

#include <QDebug>
#include <QVariantMap>

namespace orvane::platform::firebase {

// UTC in both cases; a context without a clock falls back to the system time.
QDateTime EndpointContext::now() const
{
    return clock ? clock->nowUtc() : QDateTime::currentDateTimeUtc();
}

QString requireCaller(const CallableCall& call, const QString& message)
{
    if (call.callerUid.isEmpty())
        throw CallableError(QStringLiteral("UNAUTHENTICATED"), message);
    return call.callerUid;
}

QString textArgument(const QVariant& data, const char* key)
{
    if (data.typeId() != QMetaType::QVariantMap)
        return {};
    const QVariant value = data.toMap().value(QString::fromLatin1(key));
    // Other types are not converted: a version sent as the number 12 gives an empty text, which
    // publishAppRelease reports as missing.
    return value.typeId() == QMetaType::QString ? value.toString() : QString();
}

platform::firebase::StoreError refusedInTransaction()
{
    return {platform::firebase::StoreErrorCode::InvalidArgument, QStringLiteral("refused by the endpoint")};
}

CallableError storeFailure(const char* endpoint, const platform::firebase::StoreError& error)
{
    // The detail goes to the log, and the caller gets a general message. The error is returned, so
    // the handler must throw it.
    qWarning().noquote() << endpoint << "store failure:" << error.toString();
    return CallableError(QStringLiteral("UNAVAILABLE"), QStringLiteral("The backend store is unavailable. Try again."));
}

} // namespace orvane::platform::firebase
