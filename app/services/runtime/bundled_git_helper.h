#pragma once
// Finds a git of at least AppConstant::gitMinVersion. The system never installs
// git; it only finds it, and removes a managed copy when asked. The resolved
// path is remembered for the process and tested again before each reuse; the
// version of a file is probed once per (path, modification time, size).

#include "services/runtime/orvane_shell_environment_helper.h"

#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <optional>

class BundledGitHelper {
public:
    static QCoro::Task<std::optional<QString>> resolveGitExecutable();
    // The git last resolved in this process, without probing; none before.
    static std::optional<QString> lastResolvedExecutable();
    static std::optional<QString> parseVersionFromOutput(const QString& output);
    static QCoro::Task<QStringList> pathPrefixEntries();
    static QCoro::Task<ProcessEnvironment> augmentEnvironment();
    static QCoro::Task<bool> isAvailable();
    static QCoro::Task<bool> needsSetup();
    static QCoro::Task<std::optional<QString>> installedVersion();
    // Fails with "Git is required to save versions. …" when no git resolves.
    static QCoro::Task<void> ensureInstalled();
    static QCoro::Task<void> warmResolvedExecutable();
    static QCoro::Task<void> clearManagedRuntime();

    static QString managedRoot();
    static QString gitExecutablePath(const QString& root);

    // Test support: the fixed candidates after the PATH lookup (default the
    // usual install folders), and forgetting what was probed.
    static void setFixedCandidatesForTesting(std::optional<QStringList> paths);
    static void resetForTesting();
    // How many times git has been run to read a version (tests).
    static int versionProbeCount();

    BundledGitHelper() = delete;

private:
    static QCoro::Task<QStringList> candidateExecutables();
    static QCoro::Task<std::optional<QString>> readVersionFromGit(QString path);
};
