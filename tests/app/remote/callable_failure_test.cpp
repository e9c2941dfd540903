// Reading replies of the plain callable transport and classifying failures.

#include "remote/request/http_client.h"
#include "remote/services/callable_failure.h"
#include "remote/services/orvane_callable_exception.h"
#include "remote/services/windows_firebase_callable_helper.h"

#include "orvane/platform/firebase/functions.h"

#include <QVariantMap>

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

using orvane::platform::firebase::FirebaseFunctionsException;

namespace {

// One HTTP reply with its expected outcome. A row with checkValue set expects a value and leaves
// code and message empty; a row without it expects an exception with that code and message.
struct ParseCase {
    const char* name;
    int status;
    QByteArray body;
    // Either the value the reply yields, or the failure it raises.
    std::function<void(const QVariant&)> checkValue;
    QString code;
    QString message;
};

TEST(WindowsFirebaseCallableHelper, ParsesRepliesAndFailures)
{
    // Longer than the limit for messages taken from a body, so the 418 row can show the cut to 400
    // characters.
    const QByteArray teapot(1000, 'x');
    // The rows fix an order of precedence. An error object wins over the HTTP status, even on 200,
    // and its status or code is normalized. With a blank status the code is "internal", not the
    // one that 400 would give. If error is no object, the HTTP status picks the code, so 400 gives
    // "invalid-argument" and the raw body becomes the message. An empty body on a failing status
    // yields "Callable HTTP" and the number.
    const std::vector<ParseCase> cases = {
        {"null result", 200, R"({"result":null})", [](const QVariant& v) { EXPECT_FALSE(v.isValid()); }, {}, {}},
        {"map result", 200, R"({"result":{"ok":true,"n":3}})",
         [](const QVariant& v) {
             EXPECT_EQ(v.toMap().value("ok"), QVariant(true));
             EXPECT_EQ(v.toMap().value("n").toLongLong(), 3);
         },
         {}, {}},
        {"response only", 200, R"({"response":"legacy"})", [](const QVariant& v) { EXPECT_EQ(v.toString(), "legacy"); },
         {}, {}},
        {"result wins over response", 201, R"({"response":1,"result":2})",
         [](const QVariant& v) { EXPECT_EQ(v.toLongLong(), 2); }, {}, {}},
        {"empty object", 200, "{}", {}, "internal", "Callable response missing result"},
        {"non-JSON body", 200, "<html>gateway</html>", {}, "internal", "Callable returned non-JSON body"},
        {"JSON that is no object", 200, "[1,2]", {}, "internal", "Callable returned non-JSON body"},
        {"empty 200 body", 200, "", {}, "internal", "Callable returned non-JSON body"},
        {"error object on 200", 200, R"({"error":{"status":"PERMISSION_DENIED","message":"Not yours"}})", {},
         "permission-denied", "Not yours"},
        {"error code when no status", 400, R"({"error":{"code":"FAILED_PRECONDITION"}})", {}, "failed-precondition",
         "Callable failed"},
        {"error without status or code", 500, R"({"error":{"message":"boom","details":{"a":1}}})", {}, "internal",
         "boom"},
        {"blank status", 400, R"({"error":{"status":"  ","message":"m"}})", {}, "internal", "m"},
        {"error that is no object", 400, R"({"error":"flat"})", {}, "invalid-argument", R"({"error":"flat"})"},
        {"502 empty", 502, "", {}, "internal", "Callable HTTP 502"},
        {"418 with 1000 characters", 418, teapot, {}, "unknown", QString(400, QLatin1Char('x'))},
        {"401", 401, "denied", {}, "unauthenticated", "denied"},
        {"404", 404, "", {}, "not-found", "Callable HTTP 404"},
        {"409", 409, "", {}, "already-exists", "Callable HTTP 409"},
        {"429", 429, "", {}, "resource-exhausted", "Callable HTTP 429"},
        {"499", 499, "", {}, "cancelled", "Callable HTTP 499"},
        {"504", 504, "", {}, "deadline-exceeded", "Callable HTTP 504"},
        {"403", 403, "", {}, "permission-denied", "Callable HTTP 403"},
    };
    for (const ParseCase& c : cases) {
        SCOPED_TRACE(c.name);
        const HttpResponse response{c.status, c.body};
        // An empty std::function tests as false, which marks the rows that expect a failure.
        if (c.checkValue) {
            // Outside the try block on purpose of the flow: an exception here ends the whole test,
            // while a missing failure below is only noted and the loop goes on.
            c.checkValue(WindowsFirebaseCallableHelper::parseSuccessData(response));
            continue;
        }
        try {
            WindowsFirebaseCallableHelper::parseSuccessData(response);
            ADD_FAILURE() << "no failure";
        } catch (const OrvaneCallableException& error) {
            EXPECT_EQ(error.code(), c.code);
            EXPECT_EQ(error.message(), c.message);
        }
    }
}

TEST(WindowsFirebaseCallableHelper, NormalizesCodes)
{
    // Blanks at the ends go, letters become lower case and underscores become hyphens, so "
    // Resource_Exhausted " turns into "resource-exhausted". Nothing left means "internal", and a
    // code already in this form stays as it is.
    const std::vector<std::pair<QString, QString>> cases = {
        {"INVALID_ARGUMENT", "invalid-argument"}, {" Resource_Exhausted ", "resource-exhausted"},
        {"", "internal"}, {"   ", "internal"}, {"not-found", "not-found"}};
    for (const auto& [raw, expected] : cases)
        EXPECT_EQ(WindowsFirebaseCallableHelper::normalizeErrorCode(raw), expected) << raw.toStdString();
}

TEST(CallableFailure, ClassifiesTransientTransportAndTlsFailures)
{
    // Each row throws a real exception, so the classifier sees it as callers do: through a
    // reference to std::exception, with the concrete type known only at run time.
    struct Case {
        const char* name;
        std::function<void()> raise;
        bool transient;
        bool tls;
    };
    auto functions = [](const char* code, const char* message) {
        // The copy capture holds just the two pointers. That is enough because the rows pass
        // string literals, which live as long as the program.
        return [=] { throw FirebaseFunctionsException(QString::fromLatin1(code), QString::fromLatin1(message)); };
    };
    auto own = [](const char* code, const char* message) {
        return [=] { throw OrvaneCallableException(QString::fromLatin1(code), QString::fromLatin1(message)); };
    };
    // A failure is transient by its code, as with "unavailable", or by its text: "not-found"
    // becomes transient once the message mentions UNAVAILABLE. In these rows a TLS failure is also
    // a transient one, but not the other way round. HttpTimeoutException is not transient,
    // although the code "deadline-exceeded" is.
    const std::vector<Case> cases = {
        {"unavailable", functions("unavailable", "try later"), true, false},
        {"deadline exceeded", own("deadline-exceeded", ""), true, false},
        {"unknown, network unreachable", functions("unknown", "Network is unreachable"), true, false},
        {"unknown without a message", own("unknown", ""), false, false},
        {"internal with SSL handshake (by text form)", functions("internal", "SSL handshake failed"), true, true},
        {"not-found mentioning UNAVAILABLE", functions("not-found", "Mirror UNAVAILABLE today"), true, false},
        {"permission denied", functions("permission-denied", "Not yours"), false, false},
        {"certificate in the message", own("internal", "certificate verify failed"), true, true},
        {"plain time-out", [] { throw HttpTimeoutException("Request timed out after 60 s"); }, false,
         false},
        {"socket error naming the network", [] { throw std::runtime_error("Network is down"); }, true, false},
        {"other error with TLS", [] { throw HttpTransportException("TLS handshake failed: bad", true); }, true, true},
        {"other error", [] { throw std::runtime_error("disk full"); }, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            c.raise();
        } catch (const std::exception& error) {
            EXPECT_EQ(CallableFailure::isTransient(error), c.transient);
            EXPECT_EQ(CallableFailure::isNativeTlsFailure(error), c.tls);
        }
    }

    // No text is no evidence: both a missing and an empty message answer false.
    EXPECT_FALSE(CallableFailure::looksLikeTransportFailure(std::nullopt));
    EXPECT_FALSE(CallableFailure::looksLikeTransportFailure(QString()));
    // The match ignores case.
    EXPECT_TRUE(CallableFailure::looksLikeTransportFailure(QStringLiteral("device is OFFLINE")));
    EXPECT_TRUE(CallableFailure::looksLikeTransportFailure(QStringLiteral("Secure connection failed")));
    EXPECT_FALSE(CallableFailure::looksLikeTlsFailure(QString()));
    EXPECT_TRUE(CallableFailure::looksLikeTlsFailure(QStringLiteral("TLS alert")));
}

TEST(CallableFailure, ReadsCodesOfCallableFailuresOnly)
{
    EXPECT_EQ(CallableFailure::code(FirebaseFunctionsException("not-found", "x")), "not-found");
    EXPECT_EQ(CallableFailure::code(OrvaneCallableException("internal", "x")), "internal");
    // An exception of another type has no code to read and gets std::invalid_argument, not a
    // default code, so callers must know which type they hold.
    EXPECT_THROW(CallableFailure::code(std::runtime_error("x")), std::invalid_argument);
    // The two exception types format their text differently, so console checks depend on which one
    // was thrown.
    EXPECT_STREQ(OrvaneCallableException("internal", "Callable failed").what(),
                 "OrvaneCallableException(internal, Callable failed)");
    EXPECT_STREQ(FirebaseFunctionsException("unavailable", "down").what(), "[firebase_functions/unavailable] down");
}

} // namespace
