#pragma once
// The callable-endpoint client: one call sends {"data": …} by POST to an
// endpoint address with the signed-in user's ID token as a bearer token and
// answers the reply's "result", or throws FirebaseFunctionsException for the
// reply's {"error": {"status", "message"}} and for transport failures.

#include <QString>
#include <QVariant>

#include <nlohmann/json_fwd.hpp>

#include <chrono>
#include <stdexcept>

#include <QCoro/QCoroTask>

#include "orvane/platform/coded_exception.h"
#include "orvane/platform/export.h"

namespace orvane::platform::firebase {

// A failed callable call. `code` is lower-case with dashes ("permission-denied",
// "unavailable" …); the text form is "[firebase_functions/<code>] <message>".
class ORVANE_PLATFORM_EXPORT FirebaseFunctionsException : public CodedException {
public:
    FirebaseFunctionsException(QString code, QString message, QVariant details = {});
};

class ORVANE_PLATFORM_EXPORT FirebaseFunctions {
public:
    virtual ~FirebaseFunctions() = default;

    // Calls the endpoint at `url` (callable by address) and answers the reply's
    // result value (JSON null gives an invalid QVariant). Transport failures
    // answer code "unavailable" (TLS failures say "secure connection" in their
    // message), an expired `timeout` "deadline-exceeded".
    virtual QCoro::Task<QVariant> httpsCallableFromUrl(QString url, nlohmann::ordered_json data,
                                                       std::chrono::milliseconds timeout) = 0;
};

// Turns a wire status ("PERMISSION_DENIED") into the client's code form
// ("permission-denied"); blank gives "internal".
ORVANE_PLATFORM_EXPORT QString normalizedCallableCode(const QString& status);

} // namespace orvane::platform::firebase
