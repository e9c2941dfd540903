/*
 * Keeps the last output lines of a browser process and words the message for one that ended with
 * an error. Both streams feed one shared tail through add, which cuts chunks into lines; reason
 * then picks the line to show, and text puts it behind the exit code.
 */
#include "services/preview/browser_start_failure.h"

#include "infra/process/orvane_process.h"

#include <QRegularExpression>

using namespace Qt::StringLiterals;

std::shared_ptr<BrowserOutputTail> BrowserOutputTail::follow(OrvaneProcess& process)
{
    auto tail = std::make_shared<BrowserOutputTail>();
    // Each listener holds the shared pointer, so the tail lives on even when the caller drops its
    // own.
    for (ProcessOutputStream* stream : {&process.standardOutput(), &process.standardError()})
        stream->listen(&process, [tail](const QByteArray& chunk) { tail->add(chunk); });
    return tail;
}

void BrowserOutputTail::add(const QByteArray& chunk)
{
    // Only whole lines are decoded, so a UTF-8 character split between two chunks survives:
    // "ab\ncd" adds "ab" and leaves "cd" for the next chunk.
    m_partial += chunk;
    qsizetype end = 0;
    while ((end = m_partial.indexOf('\n')) >= 0) {
        const QString line = QString::fromUtf8(m_partial.left(end)).trimmed();
        m_partial.remove(0, end + 1);
        if (line.isEmpty())
            continue;
        m_lines << line;
        if (m_lines.size() > keptLines)
            m_lines.removeFirst();
    }
    // A line that never ends is kept to its first part, as long as a line may be.
    constexpr qsizetype longestLine = 4096;
    if (m_partial.size() > longestLine)
        m_partial.truncate(longestLine);
}

QStringList BrowserOutputTail::lines() const
{
    QStringList all = m_lines;
    const QString last = QString::fromUtf8(m_partial).trimmed();
    if (!last.isEmpty())
        all << last;
    return all;
}

QString BrowserOutputTail::reason() const
{
    const QStringList all = lines();
    if (all.isEmpty())
        return {};
    QString chosen = all.last();
    // The search runs from the end, so the latest error wins over earlier ones.
    for (qsizetype i = all.size() - 1; i >= 0; --i) {
        if (all.at(i).contains(u"ERROR"_s) || all.at(i).contains(u"FATAL"_s)) {
            chosen = all.at(i);
            break;
        }
    }
    // The prefix goes only after the search, because it can hold the very word searched for:
    // "[12:ERROR:a.cc(5)] No display" gives "No display".
    static const QRegularExpression chromiumPrefix(u"^\\[[^\\]]*\\]\\s*"_s);
    return chosen.remove(chromiumPrefix).trimmed();
}

namespace BrowserStartFailure {

bool failed(int exitCode)
{
    return exitCode != 0;
}

QString text(const QString& browserLabel, int exitCode, const QString& reason)
{
    const QString head = browserLabel + u" could not start (exit code "_s + QString::number(exitCode) + u')';
    return reason.isEmpty() ? head + u'.' : head + u": "_s + reason;
}

QString stillServedText(const QString& previewUrl)
{
    return u"The preview is still served at "_s + previewUrl + u": open the address in a browser."_s;
}

} // namespace BrowserStartFailure
