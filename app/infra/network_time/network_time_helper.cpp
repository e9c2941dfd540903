// The current time in UTC as a web server states it.
#include "infra/network_time/network_time_helper.h"

#include "infra/async/event_loop_yield.h"
#include "infra/clock/app_clock.h"
#include "infra/network/in_process_server.h"
#include "infra/settings/app_settings.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QRegularExpression>
#include <QScopeGuard>

#include <QCoro/QCoroNetworkReply>

#include <memory>
#include <stdexcept>

namespace {

int monthOf(const QString& name)
{
    static const QStringList months = {QStringLiteral("Jan"), QStringLiteral("Feb"), QStringLiteral("Mar"),
                                       QStringLiteral("Apr"), QStringLiteral("May"), QStringLiteral("Jun"),
                                       QStringLiteral("Jul"), QStringLiteral("Aug"), QStringLiteral("Sep"),
                                       QStringLiteral("Oct"), QStringLiteral("Nov"), QStringLiteral("Dec")};
    return int(months.indexOf(name)) + 1; // 0 when unknown
}

std::optional<QDateTime> makeUtc(int year, int month, int day, int hour, int minute, int second)
{
    const QDate date(year, month, day);
    const QTime time(hour, minute, second);
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    return QDateTime(date, time, Qt::UTC);
}

} // namespace

std::optional<QDateTime> NetworkTimeHelper::parseHttpDate(const QString& text)
{
    const QString value = text.trimmed();
    // Sun, 06 Nov 1994 08:49:37 GMT
    static const QRegularExpression imf(
        QStringLiteral("^[A-Za-z]{3}, (\\d{2}) ([A-Za-z]{3}) (\\d{4}) (\\d{2}):(\\d{2}):(\\d{2}) GMT$"));
    // Sunday, 06-Nov-94 08:49:37 GMT
    static const QRegularExpression rfc850(
        QStringLiteral("^[A-Za-z]+, (\\d{2})-([A-Za-z]{3})-(\\d{2}) (\\d{2}):(\\d{2}):(\\d{2}) GMT$"));
    // Sun Nov  6 08:49:37 1994
    static const QRegularExpression asctime(
        QStringLiteral("^[A-Za-z]{3} ([A-Za-z]{3}) +(\\d{1,2}) (\\d{2}):(\\d{2}):(\\d{2}) (\\d{4})$"));

    if (const auto m = imf.match(value); m.hasMatch()) {
        return makeUtc(m.captured(3).toInt(), monthOf(m.captured(2)), m.captured(1).toInt(), m.captured(4).toInt(),
                       m.captured(5).toInt(), m.captured(6).toInt());
    }
    if (const auto m = rfc850.match(value); m.hasMatch()) {
        // Two-digit years: the nearer century (RFC 9110 asks for no more than 50 years ahead).
        int year = m.captured(3).toInt() + 2000;
        if (year > QDate::currentDate().year() + 50)
            year -= 100;
        return makeUtc(year, monthOf(m.captured(2)), m.captured(1).toInt(), m.captured(4).toInt(),
                       m.captured(5).toInt(), m.captured(6).toInt());
    }
    if (const auto m = asctime.match(value); m.hasMatch()) {
        return makeUtc(m.captured(6).toInt(), monthOf(m.captured(1)), m.captured(2).toInt(), m.captured(3).toInt(),
                       m.captured(4).toInt(), m.captured(5).toInt());
    }
    return std::nullopt;
}

QCoro::Task<QDateTime> NetworkTimeHelper::nowUtc()
{
    const QString site = AppSettings::instance().value(QString::fromLatin1(SettingKey::networkTimeUrl)).trimmed();
    if (site.isEmpty())
        throw std::runtime_error("no time source is configured (setting networkTimeUrl)");
    auto nowUtcTask = nowUtc(QUrl(site));
    co_return co_await nowUtcTask;
}

QCoro::Task<QDateTime> NetworkTimeHelper::nowUtc(QUrl site)
{
    const QString scheme = site.scheme().toLower();
    if (!site.isValid() || site.host().isEmpty() || (scheme != QLatin1String("https") && scheme != QLatin1String("http")))
        throw std::runtime_error(("not a web address: " + site.toString()).toStdString());
    const QUrl root = InProcessServer::rootOf(site);
    if (const InProcessServer* served = InProcessServer::servingSite(root); served && served->statedNow) {
        // Like a reply, the answer comes from the event loop, never at once;
        // the time is read then, as the server reads it when it answers.
        const std::function<QDateTime()> statedNow = served->statedNow;
        co_await yieldToEventLoop();
        co_return statedNow().toUTC();
    }

    // One manager for every call (it keeps connections and the proxy set-up),
    // living as long as the process. The reply goes later, never here: it
    // resumes this coroutine from inside its own finished() or abort().
    static QNetworkAccessManager* const manager = new QNetworkAccessManager();
    QNetworkRequest request(root);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    QPointer<QNetworkReply> reply = manager->head(request);
    auto cleanUp = qScopeGuard([reply] {
        if (reply)
            reply->deleteLater();
    });

    bool timedOut = false;
    std::unique_ptr<AppTimer> timer = AppClock::instance().createTimer();
    timer->start(requestTimeout, false, [&timedOut, reply] {
        timedOut = true;
        if (reply)
            reply->abort();
    });
    co_await reply.data();
    timer->stop();

    if (timedOut)
        throw std::runtime_error(("no answer from " + root.toString() + " within 10 s").toStdString());
    // Any answer of the server carries its clock, whatever its status; only a
    // failed exchange has no status.
    if (!reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid())
        throw std::runtime_error(reply->errorString().toStdString());
    if (!reply->hasRawHeader("date"))
        throw std::runtime_error(("Missing Date header from " + root.toString()).toStdString());
    const QString header = QString::fromLatin1(reply->rawHeader("date"));
    const std::optional<QDateTime> date = parseHttpDate(header);
    if (!date)
        throw std::runtime_error(("Unreadable Date header from " + root.toString() + ": " + header).toStdString());
    co_return *date;
}
