#include "services/ai/tools/cursor_api_key_resolver.h"

#include "model/account/user_model.h"

namespace {

std::shared_ptr<CursorPersonalKeySource>& personalKeySource()
{
    static std::shared_ptr<CursorPersonalKeySource> source;
    return source;
}

} // namespace

namespace CursorApiKeyResolver {

void setPersonalKeySource(std::shared_ptr<CursorPersonalKeySource> source)
{
    personalKeySource() = std::move(source);
}

CursorApiKeyResolution resolveFrom(bool personalKeySet, const QString& hostKey, const std::optional<QString>& personalKey)
{
    const QString personal = personalKey.value_or(QString()).trimmed();
    if (personalKeySet && !personal.isEmpty())
        return {CursorApiKeySource::personalAccount, personal};
    const QString host = hostKey.trimmed();
    if (!host.isEmpty())
        return {CursorApiKeySource::environment, host};
    return {};
}

CursorApiKeyResolution resolve()
{
    const std::shared_ptr<CursorPersonalKeySource> source = personalKeySource();
    const std::optional<QString> personal = source ? source->personalKey() : std::nullopt;
    return resolveFrom(personalCursorApiKeyIsSet(personal), qEnvironmentVariable(hostKeyVariable), personal);
}

QProcessEnvironment withoutHostApiKey(QProcessEnvironment environment)
{
    environment.remove(QLatin1String(hostKeyVariable));
    return environment;
}

QMap<QString, QString> withoutHostApiKey(QMap<QString, QString> environment)
{
    environment.remove(QLatin1String(hostKeyVariable));
    return environment;
}

} // namespace CursorApiKeyResolver
