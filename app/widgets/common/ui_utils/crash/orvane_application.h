#pragma once
// The application object the host creates. Event delivery runs inside a
// handler: an exception that escapes an event handler, a slot called through
// a queued connection or a timer's callback is the UI framework's error
// (AppCrashReportHelper::onFrameworkError, code 44990 once the hooks are
// installed) and the event loop goes on with the next event.

#include <QApplication>

class OrvaneApplication : public QApplication {
    Q_OBJECT
public:
    OrvaneApplication(int& argc, char** argv);
    // Waits for the font loads still running on workers (FontDatabaseWorkers).
    ~OrvaneApplication() override;

    bool notify(QObject* receiver, QEvent* event) override;
};
