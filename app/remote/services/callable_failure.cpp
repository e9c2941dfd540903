/*
 * Sorts exceptions into callable, transient and TLS failures. inspect finds the type and yields
 * code and message; the classifiers look at these first and can fall back on matching words in the
 * error's text form. No state is kept between calls.
 */
#include "remote/services/callable_failure.h"

#include "infra/error/error_text.h"
#include "remote/services/orvane_callable_exception.h"

#include "orvane/platform/firebase/functions.h"

#include <stdexcept>

using orvane::platform::firebase::FirebaseFunctionsException;

std::optional<CallableFailure::Details> CallableFailure::inspect(const std::exception& error)
{
    if (const auto* functions = dynamic_cast<const FirebaseFunctionsException*>(&error))
        return Details{functions->code(), functions->message()};
    if (const auto* own = dynamic_cast<const OrvaneCallableException*>(&error))
        return Details{own->code(), own->message()};
    return std::nullopt;
}

QString CallableFailure::code(const std::exception& error)
{
    const std::optional<Details> details = inspect(error);
    if (!details)
        throw std::invalid_argument("error: Not a callable failure");
    return details->code;
}

bool CallableFailure::looksLikeTlsFailure(const QString& text)
{
    if (text.isEmpty())
        return false;
    const QString lower = text.toLower();
    return lower.contains(QLatin1String("tls")) || lower.contains(QLatin1String("ssl")) ||
           lower.contains(QLatin1String("secure connection")) || lower.contains(QLatin1String("handshake")) ||
           lower.contains(QLatin1String("certificate"));
}

// A TLS failure counts as a transport failure too: "Handshake failed" holds none of the three
// words below but still gives true.
bool CallableFailure::looksLikeTransportFailure(const std::optional<QString>& text)
{
    if (!text || text->isEmpty())
        return false;
    const QString lower = text->toLower();
    if (lower.contains(QLatin1String("offline")) || lower.contains(QLatin1String("network")) ||
        lower.contains(QLatin1String("unavailable")))
        return true;
    return looksLikeTlsFailure(*text);
}

bool CallableFailure::isTransient(const std::exception& error)
{
    if (const std::optional<Details> details = inspect(error)) {
        if (details->code == QLatin1String("unavailable") || details->code == QLatin1String("deadline-exceeded"))
            return true;
        // The code "unknown" says nothing by itself, so the message decides: with "Network error"
        // the failure is transient. Callable failures that match neither test still reach the text
        // check below.
        if (details->code == QLatin1String("unknown") && !details->message.isEmpty() &&
            looksLikeTransportFailure(details->message))
            return true;
    }
    return looksLikeTransportFailure(ErrorText::of(error));
}

// A callable failure's own message decides alone when there is one; the text form is read only for
// other errors or an empty message.
bool CallableFailure::isNativeTlsFailure(const std::exception& error)
{
    const std::optional<Details> details = inspect(error);
    if (details && !details->message.isEmpty())
        return looksLikeTlsFailure(details->message);
    return looksLikeTlsFailure(ErrorText::of(error));
}
