#pragma once
// The editor core's start. Stand-in until the editor issue lands: the core
// counts as up.

#include <QString>

#include <optional>

class ScrivelBootstrapHelper {
public:
    static bool isInitialized();
    static std::optional<QString> lastError();

    ScrivelBootstrapHelper() = delete;
};
