#pragma once
// Captures the lines the code prints (Qt's message output) while in scope.
// By default it also turns on the program's quiet traces (the debug and info
// messages of the orvane.* logging categories), so a test sees every line the
// code says; `asConfigured` captures only what a user's console would show.

#include <QString>
#include <QStringList>

class ConsoleCapture {
public:
    enum class Levels { all, asConfigured };
    explicit ConsoleCapture(Levels levels = Levels::all);
    ~ConsoleCapture();
    ConsoleCapture(const ConsoleCapture&) = delete;
    ConsoleCapture& operator=(const ConsoleCapture&) = delete;

    const QStringList& lines() const;
    bool contains(const QString& fragment) const;
    int count(const QString& fragment) const;
    void clear();
};
