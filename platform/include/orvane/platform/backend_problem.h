#pragma once
// Why the embedded backend is not serving, for the user: what is wrong and what
// to do. The host registers it with the PluginRegistry in place of the
// backend's plugins when the backend cannot start; screens that need the
// backend show it instead of their own failure text.

#include <QString>

namespace orvane::platform {

struct BackendProblem {
    QString message;
};

} // namespace orvane::platform
