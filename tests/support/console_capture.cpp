/*
 * Swaps Qt's process-wide message handler for one that stores each message, with one list shared
 * by nested captures: the outermost constructor clears the list and installs the handler, and the
 * outermost destructor puts the previous one back.
 */
#include "support/console_capture.h"

#include <QLoggingCategory>
#include <QtGlobal>

namespace {
QStringList g_lines;
QtMessageHandler g_previous = nullptr;
int g_depth = 0;
bool g_allLevels = false;

void capture(QtMsgType, const QMessageLogContext&, const QString& message)
{
    g_lines.append(message);
}
} // namespace

ConsoleCapture::ConsoleCapture(Levels levels)
{
    // Only the outermost capture acts, so a nested one's `levels` is ignored and it sees the lines
    // gathered before it.
    if (g_depth++ == 0) {
        g_lines.clear();
        g_previous = qInstallMessageHandler(capture);
        g_allLevels = levels == Levels::all;
        if (g_allLevels)
            QLoggingCategory::setFilterRules(QStringLiteral("orvane.*=true"));
    }
}

ConsoleCapture::~ConsoleCapture()
{
    if (--g_depth == 0) {
        qInstallMessageHandler(g_previous);
        if (g_allLevels)
            QLoggingCategory::setFilterRules(QString());
    }
}

const QStringList& ConsoleCapture::lines() const
{
    return g_lines;
}

bool ConsoleCapture::contains(const QString& fragment) const
{
    return count(fragment) > 0;
}

int ConsoleCapture::count(const QString& fragment) const
{
    int n = 0;
    for (const QString& line : g_lines)
        if (line.contains(fragment))
            ++n;
    return n;
}

void ConsoleCapture::clear()
{
    g_lines.clear();
}
