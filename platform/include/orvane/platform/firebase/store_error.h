#pragma once
// Failures of the document store. Every operation reports one of a fixed set of
// codes (the texts are what callers compare against) and a message; nothing in
// the store throws. `StoreResult<T>` carries either the value or the error.

#include <QString>

#include <optional>
#include <utility>
#include <variant>

#include "orvane/platform/export.h"

namespace orvane::platform::firebase {

enum class StoreErrorCode {
    PermissionDenied, // "permission-denied": the access rules refuse the operation
    NotFound,         // "not-found": an update of a document that does not exist
    DeadlineExceeded, // "deadline-exceeded": the operation ran out of time
    Aborted,          // "aborted": a transaction lost every attempt to a conflicting write
    Unavailable,      // "unavailable": the store cannot be reached or read (busy, I/O, damaged file)
    InvalidArgument,  // "invalid-argument": a malformed path, field path, value or query
};

// The code's text, for example "permission-denied".
ORVANE_PLATFORM_EXPORT QString storeErrorCodeText(StoreErrorCode code);
// The code of a text made by storeErrorCodeText; none for any other text.
ORVANE_PLATFORM_EXPORT std::optional<StoreErrorCode> storeErrorCodeFromText(const QString& text);

struct ORVANE_PLATFORM_EXPORT StoreError {
    StoreErrorCode code = StoreErrorCode::Unavailable;
    QString message;

    QString codeText() const { return storeErrorCodeText(code); }
    // "[document-store/<code>] <message>", the form printed by callers.
    QString toString() const;
};

template <class T>
class [[nodiscard]] StoreResult {
public:
    StoreResult(T value) : m_state(std::move(value)) {}
    StoreResult(StoreError error) : m_state(std::move(error)) {}

    bool ok() const { return m_state.index() == 0; }
    explicit operator bool() const { return ok(); }
    const T& value() const& { return std::get<0>(m_state); }
    T& value() & { return std::get<0>(m_state); }
    T&& value() && { return std::get<0>(std::move(m_state)); }
    const StoreError& error() const { return std::get<1>(m_state); }

private:
    std::variant<T, StoreError> m_state;
};

template <>
class [[nodiscard]] StoreResult<void> {
public:
    StoreResult() = default;
    StoreResult(StoreError error) : m_error(std::move(error)) {}

    bool ok() const { return !m_error.has_value(); }
    explicit operator bool() const { return ok(); }
    const StoreError& error() const { return *m_error; }

private:
    std::optional<StoreError> m_error;
};

} // namespace orvane::platform::firebase
