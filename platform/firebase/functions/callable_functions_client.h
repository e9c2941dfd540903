#pragma once
// The callable-endpoint client over HTTP(S): POST {"data": …} with the signed-in
// user's ID token as a bearer token; {"result": …} is the answer and
// {"error": {"status", "message", "details"}} a FirebaseFunctionsException.
// TLS certificates are always verified. The exchange runs on the program's
// network thread, and an answer larger than maxAnswerBytes is not read on
// (an "internal" failure).

#include "orvane/platform/firebase/functions.h"

#include <memory>

namespace orvane::platform::firebase {
class FirebaseIdTokenSource;
class StoreClock;
} // namespace orvane::platform::firebase

namespace orvane::platform::firebase {

class CallableFunctionsClient final : public platform::firebase::FirebaseFunctions {
public:
    static constexpr qint64 maxAnswerBytes = 16 * 1024 * 1024;

    // Without a token source, the one registered with the PluginRegistry at the
    // time of each call is asked (none registered: nobody is signed in). The
    // call time-out runs on `clock` (the system clock when empty).
    explicit CallableFunctionsClient(std::shared_ptr<platform::firebase::FirebaseIdTokenSource> tokens = {},
                                     std::shared_ptr<platform::firebase::StoreClock> clock = {});
    ~CallableFunctionsClient() override;

    QCoro::Task<QVariant> httpsCallableFromUrl(QString url, nlohmann::ordered_json data,
                                               std::chrono::milliseconds timeout) override;

    // The code a reply without an error object gets from its HTTP status.
    static QString codeForHttpStatus(int status);

private:
    std::shared_ptr<platform::firebase::FirebaseIdTokenSource> m_tokens;
    std::shared_ptr<platform::firebase::StoreClock> m_clock;
};

} // namespace orvane::platform::firebase
