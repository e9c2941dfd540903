#pragma once
// A temporary folder of fake tools (copied from tests/fixtures/bin) put in
// front of PATH for a test's lifetime; PATH and the variables set through
// setEnv are restored after. Fake flutter's dart goes where the SDK keeps
// its own (cache/dart-sdk/bin/dart beside flutter) when asked.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QString>
#include <QTemporaryDir>

#include <optional>
#include <utility>

class FakeToolBin {
public:
    FakeToolBin() : m_oldPath(qgetenv("PATH")) { qputenv("PATH", (folder() + ":").toLocal8Bit() + m_oldPath); }
    ~FakeToolBin()
    {
        for (const auto& [name, value] : m_saved) {
            if (value)
                qputenv(name.constData(), *value);
            else
                qunsetenv(name.constData());
        }
        qputenv("PATH", m_oldPath);
    }
    FakeToolBin(const FakeToolBin&) = delete;
    FakeToolBin& operator=(const FakeToolBin&) = delete;

    QString folder() const { return m_dir.path() + QStringLiteral("/bin"); }
    QString root() const { return m_dir.path(); }

    // Copies the fixture `tool` to `relative` below folder() (the tool's own
    // name when empty); answers the copy's path.
    QString add(const QString& tool, const QString& relative = {})
    {
        const QString to = folder() + QLatin1Char('/') + (relative.isEmpty() ? tool : relative);
        QDir().mkpath(QFileInfo(to).absolutePath());
        QFile::remove(to);
        QFile::copy(QStringLiteral(ORVANE_TEST_FIXTURES "/bin/") + tool, to);
        QFile::setPermissions(to, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        return to;
    }
    // Fake flutter with fake dart inside its SDK folder.
    void addFlutterSdk()
    {
        add(QStringLiteral("flutter"));
        add(QStringLiteral("dart"), QStringLiteral("cache/dart-sdk/bin/dart"));
    }
    void setEnv(const char* name, const QByteArray& value)
    {
        const QByteArray key(name);
        bool saved = false;
        for (const auto& entry : m_saved)
            saved = saved || entry.first == key;
        if (!saved)
            m_saved.append({key, qEnvironmentVariableIsSet(name) ? std::optional<QByteArray>(qgetenv(name)) : std::nullopt});
        qputenv(name, value);
    }

private:
    QTemporaryDir m_dir;
    QByteArray m_oldPath;
    QList<std::pair<QByteArray, std::optional<QByteArray>>> m_saved;
};
