#pragma once
// Reads any callable failure (the functions client's FirebaseFunctionsException
// or OrvaneCallableException) and classifies failures as transient,
// transport-related or TLS-related. Errors are judged by their code, their
// message and their text form (what()).

#include <QString>

#include <exception>
#include <optional>

class CallableFailure {
public:
    struct Details {
        QString code;
        QString message;
    };

    // Code and message of a callable failure; none for every other error.
    static std::optional<Details> inspect(const std::exception& error);
    static bool isCallableFailure(const std::exception& error) { return inspect(error).has_value(); }

    // The failure's code; any other error throws std::invalid_argument
    // ("error: Not a callable failure").
    static QString code(const std::exception& error);
    static bool isNativeTlsFailure(const std::exception& error);
    static bool looksLikeTlsFailure(const QString& text);
    static bool isTransient(const std::exception& error);
    static bool looksLikeTransportFailure(const std::optional<QString>& text);

    CallableFailure() = delete;
};
