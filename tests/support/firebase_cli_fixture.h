#pragma once
// A Firebase command line for tests of the code that runs it: a temporary
// home, the fake `firebase` (tests/fixtures/bin/firebase) as the installed
// command line, ready and signed in as ada@example.com, its calls logged, and
// replies per argument pattern; the REST side reads the same home.

#include "orvane/platform/plugin_registry.h"
#include "orvane/platform/secure_storage.h"
#include "secure_storage/file_secure_storage.h"
#include "services/firebase/firebase_rest_helper.h"
#include "services/runtime/firebase_cli_helper.h"
#include "services/runtime/firebase_rest_cli_neighbours.h"
#include "support/fake_tool_bin.h"

#include <QFile>
#include <QTemporaryDir>

class FirebaseCliFixture {
public:
    class FixedUid final : public FirebaseCliNeighbours {
    public:
        std::optional<QString> currentOrvaneUid() const override { return QStringLiteral("user-1"); }
        void showProgressChunk(const QString&) override {}
    };

    FirebaseCliFixture()
    {
        m_tools.setEnv("HOME", m_home.path().toUtf8());
        m_tools.setEnv("USER", "orvane-test-no-such-user");
        m_tools.setEnv("FAKE_FIREBASE_LOG", log().toUtf8());
        m_tools.setEnv("FAKE_FIREBASE_REPLIES", m_home.filePath(QStringLiteral("replies.txt")).toUtf8());
        m_tools.setEnv("FAKE_FIREBASE_ACCOUNT", "ada@example.com");
        m_tools.add(QStringLiteral("firebase"));
        // No Google Cloud sign-in: REST calls find no token and nothing leaves the machine.
        m_tools.add(QStringLiteral("gcloud"));
        m_tools.setEnv("FAKE_GCLOUD_SIGNED_OUT", "1");
        FirebaseCliHelper::setInstallFoldersForTesting(QStringList{m_tools.folder()});
        orvane::platform::PluginRegistry::instance().registerService<orvane::platform::SecureStorage>(
            std::make_shared<orvane::secure_storage::FileSecureStorage>(m_home.filePath(QStringLiteral("secure.json"))));
        FirebaseCliHelper::setNeighbours(std::make_shared<FixedUid>());
        FirebaseRestHelper::setNeighbours(std::make_shared<FirebaseRestCliNeighbours>());
        FirebaseCliHelper::writeMarker(QStringLiteral("15.37.0"), true);
        clearReplies();
    }
    ~FirebaseCliFixture()
    {
        FirebaseRestHelper::setNeighbours(nullptr);
        FirebaseCliHelper::setNeighbours(nullptr);
        FirebaseCliHelper::setInstallFoldersForTesting(std::nullopt);
    }

    // Calls whose joined arguments match `pattern` exit with `code` and print
    // `output` (one line); earlier replies win.
    void reply(const QString& pattern, int code, const QString& output = {})
    {
        QFile file(m_home.filePath(QStringLiteral("replies.txt")));
        file.open(QIODevice::Append);
        file.write((pattern + QLatin1Char('|') + QString::number(code) + QLatin1Char('|') + output + QLatin1Char('\n')).toUtf8());
    }
    // Back to the signed-in state's replies only.
    void clearReplies()
    {
        QFile::remove(m_home.filePath(QStringLiteral("replies.txt")));
        reply(QStringLiteral("projects:list*"), 0, QStringLiteral(R"({"status":"success","result":[]})"));
    }
    void signOut() { qunsetenv("FAKE_FIREBASE_ACCOUNT"); }
    QString log() const { return m_home.filePath(QStringLiteral("firebase.log")); }
    // Each call's arguments, one a line, without the sign-in checks.
    QStringList calls() const
    {
        QFile file(log());
        if (!file.open(QIODevice::ReadOnly))
            return {};
        QStringList out;
        for (const QString& line : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts))
            if (!line.startsWith(QStringLiteral("login:list")) && !line.startsWith(QStringLiteral("projects:list"))
                && !line.startsWith(QStringLiteral("--version")))
                out << line;
        return out;
    }
    void clearLog() { QFile::remove(log()); }
    FakeToolBin& tools() { return m_tools; }
    QString home() const { return m_home.path(); }

private:
    QTemporaryDir m_home;
    FakeToolBin m_tools;
};
