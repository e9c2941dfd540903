#pragma once
// Telling a browser that could not show the preview from one the user closed.
// A user who closes the browser ends it with exit code 0; a browser that
// refuses to start (a sandbox it cannot set up, no display) or crashes ends
// with another code, and says why on its output. Such an end is reported
// with that reason, and the preview keeps being served: only a closed
// browser stops the run.
//
// BrowserOutputTail follows both output streams of the browser from its
// start and keeps only their last lines, so a talkative browser holds no
// more than that.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <memory>

class OrvaneProcess;

class BrowserOutputTail {
public:
    static constexpr int keptLines = 20;

    // Listens to `process`'s output from now on (what it wrote before
    // included) for as long as the process object lives.
    static std::shared_ptr<BrowserOutputTail> follow(OrvaneProcess& process);

    void add(const QByteArray& chunk);
    // The complete lines kept, and a last line not yet ended.
    QStringList lines() const;
    // The line that says why: the last error line ("ERROR" or "FATAL" in it),
    // else the last line; without a Chromium log prefix
    // ("[1234:1234:0101/120000.000000:ERROR:file.cc(12)] "); empty when the
    // browser wrote nothing.
    QString reason() const;

private:
    QStringList m_lines;
    QByteArray m_partial;
};

namespace BrowserStartFailure {
// The browser ended with `exitCode`: it did not show the preview when the
// code is not 0.
bool failed(int exitCode);
// "<label> could not start (exit code <n>): <reason>" ("… (exit code <n>)."
// without a reason).
QString text(const QString& browserLabel, int exitCode, const QString& reason);
// "The preview is still served at <url>: open the address in a browser."
QString stillServedText(const QString& previewUrl);
} // namespace BrowserStartFailure
