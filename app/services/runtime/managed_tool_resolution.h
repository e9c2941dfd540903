#pragma once
// What the managed tools share once a tool is resolved: its folder as a PATH
// entry, the shell environment with that folder in front, and yes/no answers.

#include "services/runtime/orvane_shell_environment_helper.h"

#include <QHash>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <optional>

namespace ManagedToolResolution {
using Resolver = std::function<QCoro::Task<std::optional<QString>>()>;

// The resolved tool's folder as a one-item list; empty when nothing resolves.
QCoro::Task<QStringList> prefixEntries(Resolver resolve);
// The shell environment (on `base`) with the tool's folder first on PATH.
QCoro::Task<ProcessEnvironment> environmentWith(Resolver resolve, std::optional<ProcessEnvironment> base = std::nullopt);
QCoro::Task<bool> resolves(Resolver resolve);
using Probe = std::function<QCoro::Task<std::optional<QString>>(QString path)>;
// True when `path` is a file whose probed version is at least `minimum`.
QCoro::Task<bool> passes(QString path, Probe probe, QString minimum);
// The first candidate, in order, that passes; none when none does.
QCoro::Task<std::optional<QString>> firstPassing(QStringList candidates, Probe probe, QString minimum);
// The probed version of what `resolve` finds; none when nothing resolves.
QCoro::Task<std::optional<QString>> resolvedVersion(Resolver resolve, Probe probe);
// The tool's answer to "--version" (within `limit`, in the shell environment),
// read by `versionOf` and normalised; kept in `cache` when not empty. None
// when the tool fails, hangs or cannot run; nothing is cached then.
QCoro::Task<std::optional<QString>> probeVersion(QHash<QString, QString>* cache, QString path,
                                                 std::function<QString(const QString& output)> versionOf,
                                                 std::chrono::milliseconds limit = std::chrono::milliseconds(10000));
// A deployment setting, trimmed.
QString setting(const char* key);
} // namespace ManagedToolResolution
