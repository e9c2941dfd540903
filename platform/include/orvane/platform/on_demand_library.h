#pragma once
// Libraries of the program that are loaded when first used rather than at
// start: the ones that bring large dependencies (the gRPC stack, the
// phone-number metadata) into a process that may never need them. Each is a
// `lib<name>.so` in the folder of the platform library and exports one entry
// function with C linkage.
//
// A library is loaded once (never unloaded) with its symbols kept to itself;
// any thread may ask. A missing or broken library, or a missing entry, throws
// OnDemandLibraryError naming the file and what the loader said.

#include "orvane/platform/export.h"

#include <QString>

#include <stdexcept>

namespace orvane::platform {

class ORVANE_PLATFORM_EXPORT OnDemandLibraryError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

namespace OnDemandLibrary {

// The full path of `lib<name>.so` beside the platform library.
ORVANE_PLATFORM_EXPORT QString pathOf(const char* name);
// The address of `symbol` in `lib<name>.so`, loading it first when needed.
ORVANE_PLATFORM_EXPORT void* symbol(const char* name, const char* symbol);

// The entry `symbol` of `lib<name>.so` as a function of type `Function`.
template <class Function>
Function* entry(const char* name, const char* symbolName)
{
    return reinterpret_cast<Function*>(symbol(name, symbolName));
}

// Logs `unavailable` followed by what the loader said.
ORVANE_PLATFORM_EXPORT void reportUnavailable(const char* unavailable, const OnDemandLibraryError& error);

// The table of calls that the entry `symbol` of `lib<name>.so` answers, or
// none when the library cannot be loaded (said with `unavailable`, see
// reportUnavailable).
template <class Calls>
const Calls* callsOrNone(const char* name, const char* symbolName, const char* unavailable)
{
    try {
        return entry<const Calls*()>(name, symbolName)();
    } catch (const OnDemandLibraryError& error) {
        reportUnavailable(unavailable, error);
        return nullptr;
    }
}

} // namespace OnDemandLibrary
} // namespace orvane::platform
