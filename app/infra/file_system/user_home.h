#pragma once
// Who the login user is and where their home folder lies, read from the user
// database rather than trusted from the environment: a program started from
// a sandbox or another tool may carry a HOME that is not the user's.

#include <QString>

#include <optional>

namespace UserHome {
// USER, or LOGNAME only when USER is absent; an empty name or one starting
// with "_" (a system account) is none.
std::optional<QString> realUsername();
// The home folder of the login user: the account's entry in the user
// database, else HOME; none when there is no login user or the folder does
// not exist.
std::optional<QString> realUserHome();
// ORVANE_HOME when it is set: then every folder of the application, its
// ".orvane" folder of transcripts, logs and worktrees included, lies below
// it (tests, benchmarks, a second installation on one machine); else none.
std::optional<QString> applicationHomeOverride();
} // namespace UserHome
