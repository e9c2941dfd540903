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

} // namespace OnDemandLibrary
} // namespace orvane::platform
