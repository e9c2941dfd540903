/*
 * Builds process environments in which the folder of a resolved tool comes first on the PATH, and
 * answers whether a tool resolves at all. The resolver is taken by value so that the coroutine
 * owns it while suspended.
 */
#include "utils/helper/runtime/managed_tool_resolution.h"

#include "utils/settings/app_settings.h"

#include <QFileInfo>

QCoro::Task<QStringList> ManagedToolResolution::prefixEntries(Resolver resolve)
{
    auto resolving = resolve();
    const std::optional<QString> tool = co_await resolving;
    // An unresolved tool is not an error: the empty list adds no folder to the PATH.
    if (!tool)
        co_return QStringList{};
    co_return QStringList{QFileInfo(*tool).absolutePath()};
}

QCoro::Task<ProcessEnvironment> ManagedToolResolution::environmentWith(Resolver resolve, std::optional<ProcessEnvironment> base)
{
    ProcessEnvironment environment = OrvaneShellEnvironmentHelper::augmentedShellEnvironment(base);
    auto entries = prefixEntries(std::move(resolve));
    const QStringList prefix = co_await entries;
    co_return OrvaneShellEnvironmentHelper::withPathPrefix(std::move(environment), prefix);
}

QCoro::Task<bool> ManagedToolResolution::resolves(Resolver resolve)
{
    auto resolving = resolve();
    co_return (co_await resolving).has_value();
}

QString ManagedToolResolution::setting(const char* key)
{
    // Trimmed, so a setting of blanks only reads as empty.
    return AppSettings::instance().value(QString::fromLatin1(key)).trimmed();
}
