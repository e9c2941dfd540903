#include "services/ai/ai_chat_timestamp_helper.h"

#include <QLocale>

QString AiChatTimestampHelper::formatLocalDateTime(const QDateTime& time, const QDateTime& now)
{
    const QDateTime local = time.toLocalTime();
    const QLocale locale;
    QString date = locale.toString(local.date(), QStringLiteral("MMM d"));
    if (local.date().year() != now.toLocalTime().date().year())
        date += QStringLiteral(", ") + QString::number(local.date().year());
    return date + QStringLiteral(", ") + locale.toString(local.time(), QLocale::ShortFormat);
}
