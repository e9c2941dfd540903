/*
 * Formats a moment in local time with the default locale, adding the year only when it differs
 * from the local year of `now`.
 */
#include "services/ai/ai_chat_timestamp_helper.h"

#include <QLocale>
#include <QRegularExpression>

QString AiChatTimestampHelper::formatLocalDateTime(const QDateTime& time, const QDateTime& now)
{
    const QDateTime local = time.toLocalTime();
    const QLocale locale;
    QString date = locale.toString(local.date(), QStringLiteral("MMM d"));
    if (local.date().year() != now.toLocalTime().date().year())
        date += QStringLiteral(", ") + QString::number(local.date().year());
    // Hours and minutes: some locales' short form carries seconds too.
    static const QRegularExpression seconds(QStringLiteral("[:.]s{1,2}"));
    // The separator is removed together with the seconds, so "h:mm:ss AP" becomes "h:mm AP" with
    // no stray colon.
    QString timeFormat = locale.timeFormat(QLocale::ShortFormat);
    timeFormat.remove(seconds);
    return date + QStringLiteral(", ") + locale.toString(local.time(), timeFormat);
}
