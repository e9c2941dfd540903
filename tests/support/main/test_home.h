#pragma once
// The temporary home of one Qt test program: every application folder below
// it (ORVANE_HOME) and Qt's runtime folder too, so that a test program leaves
// nothing behind in the temporary folder. Construct it before any Qt
// application object: the platform plugin reads the runtime folder on start.

#include <QDir>
#include <QTemporaryDir>

class TestHome {
public:
    TestHome()
        : m_dir(QDir::tempPath() + QStringLiteral("/orvane-test-home-XXXXXX"))
    {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        // A program started again on the home of an earlier start of it
        // (a restart after a kill) is given that home.
        const QByteArray given = qgetenv("ORVANE_TEST_GIVEN_HOME");
        qputenv("ORVANE_HOME", given.isEmpty() ? m_dir.path().toUtf8() : given);
        // Without one Qt makes <temp>/runtime-<user> and keeps it.
        if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR"))
            qputenv("XDG_RUNTIME_DIR", m_dir.path().toUtf8());
    }

private:
    QTemporaryDir m_dir;
};
