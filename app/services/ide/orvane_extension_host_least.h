#pragma once
// The extension host's side of the command palette, until local extensions
// are built: no extension has run, so none has left a message for the user.

#include <QString>

#include <optional>

class OrvaneExtensionHost {
public:
    // The message the last extension command left for the user, taken once.
    static std::optional<QString> consumeLastUserMessage();

    OrvaneExtensionHost() = delete;
};
