/*
 * Checks which key the resolver picks, the personal one from a replaceable source or the host's
 * environment variable, and that blanks around either are dropped. Both inputs are process-wide
 * state, so each case sets them before it resolves.
 */
#include "services/ai/tools/cursor_api_key_resolver.h"

#include "support/ai/cursor_fakes.h"
#include "support/qt_printers.h"

#include <gtest/gtest.h>

namespace {

// Sets the host's key for one test and puts the one before back.
class HostKey {
public:
    explicit HostKey(const QByteArray& value)
        : m_had(qEnvironmentVariableIsSet(CursorApiKeyResolver::hostKeyVariable))
        , m_before(qgetenv(CursorApiKeyResolver::hostKeyVariable))
    {
        // The initializers have already saved the old value by the time this overwrites it.
        qputenv(CursorApiKeyResolver::hostKeyVariable, value);
    }
    ~HostKey()
    {
        if (m_had)
            qputenv(CursorApiKeyResolver::hostKeyVariable, m_before);
        else
            qunsetenv(CursorApiKeyResolver::hostKeyVariable);
    }

private:
    // Tells an unset variable from one set to empty, since qgetenv returns an empty array for
    // both.
    bool m_had;
    QByteArray m_before;
};

} // namespace

TEST(CursorApiKeyResolver, ThePersonalKeyWinsOverTheHostKeyWhenItIsSet)
{
    auto source = std::make_shared<FakeCursorPersonalKeySource>();
    CursorApiKeyResolver::setPersonalKeySource(source);
    struct Row {
        const char* name;
        std::optional<QString> personal;
        QByteArray host;
        CursorApiKeySource expected;
        std::optional<QString> key;
    };
    // A blank host key counts as none: " " in the last row gives missing and nullopt, not an empty
    // string.
    const QList<Row> rows = {
        {"the personal key, trimmed", QStringLiteral(" own "), " host ", CursorApiKeySource::personalAccount,
         QStringLiteral("own")},
        {"a blank personal key falls back", QStringLiteral("   "), " host ", CursorApiKeySource::environment,
         QStringLiteral("host")},
        {"no personal key", std::nullopt, "host", CursorApiKeySource::environment, QStringLiteral("host")},
        {"no key at all", std::nullopt, " ", CursorApiKeySource::missing, std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Named so that it lives until the iteration ends; a temporary would restore the old key
        // before resolve() runs.
        const HostKey host(row.host);
        source->key = row.personal;
        const CursorApiKeyResolution resolved = CursorApiKeyResolver::resolve();
        EXPECT_EQ(resolved.source, row.expected);
        EXPECT_EQ(resolved.key, row.key);
    }

    // The last row left this at nullopt; with a usable key here, only removing the source can
    // explain the environment result.
    source->key = QStringLiteral("own");
    CursorApiKeyResolver::setPersonalKeySource(nullptr);
    const HostKey host("host");
    EXPECT_EQ(CursorApiKeyResolver::resolve().source, CursorApiKeySource::environment) << "no source, no personal key";
}
