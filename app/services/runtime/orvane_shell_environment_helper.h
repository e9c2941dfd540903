#pragma once
// The environment in which the user's tools run: the user's real home, a
// PATH with the usual tool folders in front, and the tools' own usage reports
// and update checks switched off. Entries are neither tested for
// existence nor de-duplicated, and folders the user can write come first: the
// tools run as that same user, so this grants nothing they could not do.

#include <QMap>
#include <QString>

#include <QCoro/QCoroTask>

#include <optional>

using ProcessEnvironment = QMap<QString, QString>;

class OrvaneShellEnvironmentHelper {
public:
    // A new map built on `base` (the application's own environment when absent).
    static ProcessEnvironment augmentedShellEnvironment(const std::optional<ProcessEnvironment>& base = std::nullopt);
    // The documented switches that keep the tools the program starts from
    // reporting usage or asking for updates by themselves: Next.js's
    // telemetry, npm's update notifier and audit report, and the update
    // notifier of the npm-installed command lines (the Cloud SDK's own are
    // BundledGcloudHelper's). Set over whatever the environment held.
    static const ProcessEnvironment& toolTelemetrySwitches();
    // UserHome's (infra/file_system/user_home.h), which services below this
    // one read directly.
    static std::optional<QString> realUserHome();
    static std::optional<QString> realUsername();
    // The absolute path `which` finds for `command` in `environment`, or none
    // (no locator, a locator that does not answer within 5 s, a path that does
    // not exist).
    static QCoro::Task<std::optional<QString>> lookupOnPath(QString command,
                                                             std::optional<ProcessEnvironment> environment = std::nullopt);

    // The application's own environment as a map.
    static ProcessEnvironment applicationEnvironment();
    // PATH of `environment` with `entries` put in front (joined with ":").
    static ProcessEnvironment withPathPrefix(ProcessEnvironment environment, const QStringList& entries);

    // Test support: the program that locates commands (default /usr/bin/which,
    // else "which" on PATH).
    static void setLocatorForTesting(std::optional<QString> locator);

    OrvaneShellEnvironmentHelper() = delete;
};
