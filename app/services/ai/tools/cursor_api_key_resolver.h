#pragma once
// Which agent key the client side uses: the signed-in user's personal key,
// else the host environment's CURSOR_API_KEY. The host key never reaches the
// sidecar's environment.

#include <QMap>
#include <QProcessEnvironment>
#include <QString>

#include <memory>
#include <optional>

// The signed-in user's personal key, asked at every resolve. The account
// controller's side implements it (AccountPersonalKeySource).
class CursorPersonalKeySource {
public:
    virtual ~CursorPersonalKeySource() = default;
    // None when nobody is signed in or the user has no key.
    virtual std::optional<QString> personalKey() = 0;
};

enum class CursorApiKeySource { personalAccount, environment, missing };

struct CursorApiKeyResolution {
    CursorApiKeySource source = CursorApiKeySource::missing;
    std::optional<QString> key;
};

namespace CursorApiKeyResolver {
inline constexpr const char* hostKeyVariable = "CURSOR_API_KEY";

// The application installs its source at start; without one there is no
// personal key.
void setPersonalKeySource(std::shared_ptr<CursorPersonalKeySource> source);
CursorApiKeyResolution resolve();
CursorApiKeyResolution resolveFrom(bool personalKeySet, const QString& hostKey, const std::optional<QString>& personalKey);
QProcessEnvironment withoutHostApiKey(QProcessEnvironment environment);
QMap<QString, QString> withoutHostApiKey(QMap<QString, QString> environment);
} // namespace CursorApiKeyResolver
