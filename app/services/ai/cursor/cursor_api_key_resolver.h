#pragma once
// Which agent key the client side uses: the signed-in user's personal key,
// else the host environment's CURSOR_API_KEY. The host key never reaches the
// sidecar's environment.

#include <QMap>
#include <QProcessEnvironment>
#include <QString>

#include <optional>

enum class CursorApiKeySource { personalAccount, environment, missing };

struct CursorApiKeyResolution {
    CursorApiKeySource source = CursorApiKeySource::missing;
    std::optional<QString> key;
};

namespace CursorApiKeyResolver {
inline constexpr const char* hostKeyVariable = "CURSOR_API_KEY";

CursorApiKeyResolution resolve();
CursorApiKeyResolution resolveFrom(bool personalKeySet, const QString& hostKey, const std::optional<QString>& personalKey);
QProcessEnvironment withoutHostApiKey(QProcessEnvironment environment);
QMap<QString, QString> withoutHostApiKey(QMap<QString, QString> environment);
} // namespace CursorApiKeyResolver
