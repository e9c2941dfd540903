#pragma once
// The Firebase command line's own credential file (its configuration store
// "firebase-tools.json" in ".config/configstore" of the user's home). It holds
// the user's tokens, so it is owner-only (0600, in a 0700 folder) and every
// write replaces it atomically; writes are synchronous on the one event loop,
// so two of them never interleave.

#include <QString>

#include <nlohmann/json.hpp>

#include <optional>

namespace FirebaseCliCredentialFile {

inline const QString locateFailureText = QStringLiteral("Could not locate Firebase credentials folder.");

// The file's path; none when the user's home is unknown.
std::optional<QString> path();
// The file's object; none when the home is unknown, the file is missing or it
// is not a JSON object.
std::optional<nlohmann::ordered_json> read();
// Replaces the file with the object (two-space indentation). Throws
// std::runtime_error with locateFailureText without a home, or the write's
// failure.
void write(const nlohmann::ordered_json& object);

} // namespace FirebaseCliCredentialFile
