#pragma once
// The temporary home of one Qt test program: every application folder below
// it (ORVANE_HOME) and Qt's runtime folder too, so that a test program leaves
// nothing behind in the temporary folder. Construct it before any Qt
// application object: the platform plugin reads the runtime folder on start.
// A program started again on the home of an earlier start of it (a restart
// after a kill) is given that home, and its runtime folder, by its starter.

#include <QDir>
#include <QTemporaryDir>

#include <optional>

class TestHome {
public:
    TestHome()
    {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        QByteArray home = qgetenv("ORVANE_TEST_GIVEN_HOME");
        if (home.isEmpty()) {
            m_dir.emplace(QDir::tempPath() + QStringLiteral("/orvane-test-home-XXXXXX"));
            home = m_dir->path().toUtf8();
        }
        qputenv("ORVANE_HOME", home);
        // Without one Qt makes <temp>/runtime-<user> and keeps it.
        if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR"))
            qputenv("XDG_RUNTIME_DIR", home);
    }

private:
    std::optional<QTemporaryDir> m_dir;
};
