// Chat and message times.
#include "services/ai/conversations/ai_chat_timestamp_helper.h"

#include "infra/clock/app_clock.h"

#include <unicode/dtptngen.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>

#include <map>
#include <memory>
#include <string>

namespace AiChatTimestampHelper {

namespace {

const icu::Locale& textLocale()
{
    static const icu::Locale locale("en", "US");
    return locale;
}

// One formatter per skeleton, made on first use. It formats in GMT: callers
// hand it the local wall-clock time as if it were GMT.
icu::SimpleDateFormat* formatterFor(const char* skeleton)
{
    // The map owns the formatters and drops none, so the returned raw pointers stay valid between
    // calls. A failure below returns before the insertion, so it is not remembered and the next
    // call tries again.
    static std::map<std::string, std::unique_ptr<icu::SimpleDateFormat>> formatters;
    auto found = formatters.find(skeleton);
    if (found != formatters.end())
        return found->second.get();
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::DateTimePatternGenerator> generator(
        icu::DateTimePatternGenerator::createInstance(textLocale(), status));
    if (U_FAILURE(status) || !generator)
        return nullptr;
    const icu::UnicodeString pattern = generator->getBestPattern(icu::UnicodeString(skeleton), status);
    if (U_FAILURE(status))
        return nullptr;
    auto formatter = std::make_unique<icu::SimpleDateFormat>(pattern, textLocale(), status);
    if (U_FAILURE(status))
        return nullptr;
    formatter->adoptTimeZone(icu::TimeZone::createTimeZone(icu::UnicodeString("GMT")));
    // The pointer is taken before the move, which leaves `formatter` empty.
    icu::SimpleDateFormat* made = formatter.get();
    formatters.emplace(skeleton, std::move(formatter));
    return made;
}

QString format(const char* skeleton, const QDateTime& local)
{
    // Relabels the local date and time as UTC without converting them. For example, 15:07 in a
    // zone two hours ahead becomes 15:07 UTC, and the GMT formatter prints it as 3:07 PM;
    // converting instead would print 1:07 PM.
    const QDateTime wallClock(local.date(), local.time(), Qt::UTC);
    icu::SimpleDateFormat* formatter = formatterFor(skeleton);
    if (!formatter)
        return wallClock.toString(Qt::ISODate);
    icu::UnicodeString out;
    formatter->format(static_cast<UDate>(wallClock.toMSecsSinceEpoch()), out);
    std::string utf8;
    out.toUTF8String(utf8);
    return QString::fromStdString(utf8);
}

} // namespace

QString formatCompactLocalDate(const QDateTime& time, const QDateTime& now, const QTimeZone& zone)
{
    // Both times move into `zone` before their dates are compared, so "today" is the calendar day
    // there. Two hours ahead of UTC, 21:30 and 22:30 UTC are 23:30 and 00:30 of the next day, so
    // the earlier one shows as a date although only an hour has passed.
    const QDateTime local = time.toTimeZone(zone);
    const QDate today = now.toTimeZone(zone).date();
    if (local.date() == today)
        return format("jm", local);
    return format(local.date().year() == today.year() ? "MMMd" : "yMMMd", local);
}

QString formatCompactLocalDate(const QDateTime& time)
{
    return formatCompactLocalDate(time, AppClock::instance().nowUtc(), QTimeZone::systemTimeZone());
}

QString formatLocalDateTime(const QDateTime& time, const QDateTime& now, const QTimeZone& zone)
{
    const QDateTime local = time.toTimeZone(zone);
    // The year is also compared in `zone`, since around New Year it can differ from the UTC year.
    const bool thisYear = local.date().year() == now.toTimeZone(zone).date().year();
    return format(thisYear ? "MMMd" : "yMMMd", local) + QStringLiteral(", ") + format("jm", local);
}

QString formatLocalDateTime(const QDateTime& time)
{
    return formatLocalDateTime(time, AppClock::instance().nowUtc(), QTimeZone::systemTimeZone());
}

} // namespace AiChatTimestampHelper
