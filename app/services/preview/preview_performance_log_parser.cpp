/*
 * Classifies single lines of a preview build's log with case-insensitive regular expressions:
 * readiness, request latency and compile time. Each public method works on its own line and keeps
 * nothing between calls, so a line may be offered to all three in any order. Durations from
 * compile lines pass through toMilliseconds, which settles their unit, while request latencies are
 * matched in milliseconds only.
 */
#include "services/preview/preview_performance_log_parser.h"

#include <QRegularExpression>

#include <cmath>

namespace {

// The pattern is decoded as UTF-8 because one of them contains the "✓" sign, which a Latin-1
// reading would turn into other characters.
QRegularExpression caseless(const char* pattern)
{
    return QRegularExpression(QString::fromUtf8(pattern), QRegularExpression::CaseInsensitiveOption);
}

// Any unit other than "ms" or "milliseconds" counts as seconds, so callers must pass only units
// their pattern has let through: "1,234" with "ms" gives 1234, "2.5" with "s" gives 2500.
std::optional<double> toMilliseconds(QString number, const QString& unit)
{
    number.remove(QLatin1Char(','));
    bool ok = false;
    const double value = number.toDouble(&ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    const QString lower = unit.toLower();
    return lower == QLatin1String("ms") || lower == QLatin1String("milliseconds") ? value : value * 1000;
}

} // namespace

bool PreviewPerformanceLogParser::indicatesReady(const QString& line)
{
    static const QRegularExpression ready =
        caseless("Ready in \\d|✓\\s*Ready|ready - started server|Debug ready at");
    return ready.match(line).hasMatch();
}

std::optional<double> PreviewPerformanceLogParser::requestLatencyMs(const QString& line)
{
    // Latency is read only when stated in ms; a request line ending "in 1.2s" yields none.
    static const QRegularExpression request =
        caseless("(?:GET|POST|PUT|PATCH|DELETE)\\s+\\S+\\s+\\d{3}\\s+in\\s+(\\d+(?:\\.\\d+)?)\\s*ms");
    const QRegularExpressionMatch match = request.match(line);
    if (!match.hasMatch())
        return std::nullopt;
    bool ok = false;
    const double value = match.captured(1).toDouble(&ok);
    return ok ? std::optional<double>(value) : std::nullopt;
}

std::optional<double> PreviewPerformanceLogParser::compileTimeMs(const QString& line)
{
    // The word boundaries around "built" keep "rebuilt" from counting as a hint.
    static const QRegularExpression hint = caseless("compil(?:ed|ing)|reloaded|restarted application|\\bbuilt\\b");
    static const QRegularExpression afterIn = caseless(
        "\\bin\\s+(\\d{1,3}(?:,\\d{3})+(?:\\.\\d+)?|\\d+(?:\\.\\d+)?)\\s*(ms|milliseconds|s|sec|secs|seconds)\\b");
    // The comma-grouped alternative makes "1,234 ms" one number; without it the search would
    // settle on "234 ms". The boundary after the unit stops "3 steps" from being read as 3
    // seconds.
    static const QRegularExpression anyDuration =
        caseless("(\\d{1,3}(?:,\\d{3})+(?:\\.\\d+)?|\\d+(?:\\.\\d+)?)\\s*(ms|milliseconds|s|sec|secs|seconds)\\b");
    const QString trimmed = line.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    const QString lower = trimmed.toLower();
    if (lower.contains(QLatin1String("ready in")) || lower.contains(QLatin1String("failed to compile")))
        return std::nullopt;
    if (!hint.match(trimmed).hasMatch())
        return std::nullopt;
    QRegularExpressionMatch match = afterIn.match(trimmed);
    if (!match.hasMatch()) {
        // Walking all matches leaves the last one in `match`: "built: parse 40ms, total 1.2s"
        // gives 1200. With no match at all, `match` stays failed and the check below returns none.
        QRegularExpressionMatchIterator all = anyDuration.globalMatch(trimmed);
        while (all.hasNext())
            match = all.next();
    }
    if (!match.hasMatch())
        return std::nullopt;
    return toMilliseconds(match.captured(1), match.captured(2));
}
