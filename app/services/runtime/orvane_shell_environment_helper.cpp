// The environment in which the user's tools run.
#include "services/runtime/orvane_shell_environment_helper.h"

#include "infra/file_system/user_home.h"
#include "infra/process/safe_process_helper.h"

#include <QDir>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QStringList>

#include <chrono>

namespace {
constexpr std::chrono::milliseconds lookupLimit{5000};

// Returned by reference, so what setLocatorForTesting stores here is what lookupOnPath reads. An
// empty optional means the usual choice of locator applies.
std::optional<QString>& locatorOverride()
{
    static std::optional<QString> locator;
    return locator;
}
} // namespace

ProcessEnvironment OrvaneShellEnvironmentHelper::applicationEnvironment()
{
    ProcessEnvironment map;
    const QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    const QStringList keys = env.keys();
    for (const QString& key : keys)
        map.insert(key, env.value(key));
    return map;
}

std::optional<QString> OrvaneShellEnvironmentHelper::realUsername()
{
    return UserHome::realUsername();
}

std::optional<QString> OrvaneShellEnvironmentHelper::realUserHome()
{
    return UserHome::realUserHome();
}

void OrvaneShellEnvironmentHelper::setLocatorForTesting(std::optional<QString> locator)
{
    locatorOverride() = std::move(locator);
}

// Works on its own copy, so the caller's map stays as it was. The entries keep their order: {"/a",
// "/b"} before a PATH of "/usr/bin" gives "/a:/b:/usr/bin".
ProcessEnvironment OrvaneShellEnvironmentHelper::withPathPrefix(ProcessEnvironment environment, const QStringList& entries)
{
    if (entries.isEmpty())
        return environment;
    QStringList path = entries;
    const QString previous = environment.value(QStringLiteral("PATH"));
    // An absent or empty PATH adds no piece. Joining an empty one would leave a trailing ":",
    // which a POSIX lookup reads as the current directory.
    if (environment.contains(QStringLiteral("PATH")) && !previous.isEmpty())
        path << previous;
    environment.insert(QStringLiteral("PATH"), path.join(QLatin1Char(':')));
    return environment;
}

const ProcessEnvironment& OrvaneShellEnvironmentHelper::toolTelemetrySwitches()
{
    static const ProcessEnvironment switches{
        {QStringLiteral("NEXT_TELEMETRY_DISABLED"), QStringLiteral("1")},
        {QStringLiteral("npm_config_update_notifier"), QStringLiteral("false")},
        {QStringLiteral("npm_config_audit"), QStringLiteral("false")},
        {QStringLiteral("npm_config_fund"), QStringLiteral("false")},
        {QStringLiteral("NO_UPDATE_NOTIFIER"), QStringLiteral("1")},
        // The Flutter tool's own switch, the environment's form of its
        // --suppress-analytics option, for every flutter the program starts.
        {QStringLiteral("FLUTTER_SUPPRESS_ANALYTICS"), QStringLiteral("true")},
    };
    return switches;
}

// Later steps win over earlier ones: the base map first, then the telemetry switches, then HOME,
// and last the folders put in front of whatever PATH the base had.
ProcessEnvironment OrvaneShellEnvironmentHelper::augmentedShellEnvironment(const std::optional<ProcessEnvironment>& base)
{
    ProcessEnvironment environment = base ? *base : applicationEnvironment();
    const ProcessEnvironment& switches = toolTelemetrySwitches();
    for (auto it = switches.cbegin(); it != switches.cend(); ++it)
        environment.insert(it.key(), it.value());
    const std::optional<QString> home = realUserHome();
    QStringList front;
    // Without a known home, HOME stays as the base had it and just the fixed system folders below
    // go in front.
    if (home && !home->isEmpty()) {
        environment.insert(QStringLiteral("HOME"), *home);
        for (const char* sub : {"/.pub-cache/bin", "/flutter/bin", "/development/flutter/bin", "/Documents/flutter/bin",
                                "/Documents/Github/flutter/bin", "/fvm/default/bin", "/fvm/versions/stable/bin"})
            front << *home + QLatin1String(sub);
    }
    // These follow the folders of the user's home, so a Flutter kept in the home is found before
    // one from Homebrew.
    front << QStringLiteral("/opt/homebrew/bin") << QStringLiteral("/usr/local/bin")
          << QStringLiteral("/opt/homebrew/Caskroom/flutter/latest/flutter/bin")
          << QStringLiteral("/usr/local/Caskroom/flutter/latest/flutter/bin");
    return withPathPrefix(std::move(environment), front);
}

QCoro::Task<std::optional<QString>> OrvaneShellEnvironmentHelper::lookupOnPath(QString command,
                                                                               std::optional<ProcessEnvironment> environment)
{
    // An environment given by the caller is used as it is, without the switches or the extra
    // folders; only an absent one is replaced by the augmented one.
    const ProcessEnvironment env = environment ? *environment : augmentedShellEnvironment();
    const QString locator = locatorOverride()                                  ? *locatorOverride()
        : QFileInfo::exists(QStringLiteral("/usr/bin/which")) ? QStringLiteral("/usr/bin/which")
                                                              : QStringLiteral("which");
    try {
        ProcessOptions options;
        options.environment = env;
        auto run = SafeProcessHelper::runWithTimeout(locator, {command}, lookupLimit, options);
        const ProcessResult result = co_await run;
        // `which` exits with a non-zero code when it finds nothing.
        if (result.exitCode != 0)
            co_return std::nullopt;
        const QString path = result.standardOutput.trimmed();
        // The locator's answer is checked against the disk: a folder or a link whose target is
        // gone counts as not found.
        if (path.isEmpty() || !QFileInfo(path).isFile())
            co_return std::nullopt;
        co_return path;
    } catch (...) {
        // Whatever is thrown on the way becomes the same empty answer, so a caller has one
        // negative case to handle.
        co_return std::nullopt;
    }
}
