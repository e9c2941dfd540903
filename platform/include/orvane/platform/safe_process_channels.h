#pragma once
// The names of the process channels: the host's process plugin serves them and
// the library's process layer calls them, so both read the names from here.

namespace orvane::platform {

inline constexpr const char* safeProcessMethodChannel = "orvane_builder/safe_process";
inline constexpr const char* safeProcessEventChannel = "orvane_builder/safe_process_events";

} // namespace orvane::platform
