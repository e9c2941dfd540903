#pragma once
// A temporary HOME with the run-log folder, for tests of the run-log reader
// (the application's home, ORVANE_HOME, is hidden meanwhile).

#include "remote/cursor/ai_cursor_run_log_reader.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

class TemporaryHome {
public:
    TemporaryHome()
        : m_previous(qgetenv("HOME")), m_application(qgetenv("ORVANE_HOME"))
    {
        qputenv("HOME", m_dir.path().toUtf8());
        qunsetenv("ORVANE_HOME");
    }
    ~TemporaryHome()
    {
        qputenv("HOME", m_previous);
        qputenv("ORVANE_HOME", m_application);
    }

    QString path() const { return m_dir.path(); }

    // Writes a run's log with exactly these bytes.
    void writeLog(const QString& runId, const QByteArray& bytes) const
    {
        const QString file = AiCursorRunLogReader::logFileFor(runId).value();
        QDir().mkpath(QFileInfo(file).absolutePath());
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(bytes);
    }

private:
    QTemporaryDir m_dir;
    QByteArray m_previous;
    QByteArray m_application;
};
