/*
 * Turns each event into a JSON line and appends it to the file, which is opened anew for every
 * event. The setters only change state in memory, which append() combines with the event's own
 * parameters at the time of logging. Failures to open or write are thrown as AnalyticsError.
 */
#include "firebase/analytics/local_analytics.h"
#include "firebase/common/private_files.h"

#include "orvane/platform/firebase/store_clock.h"

#include "orvane/platform/json_value.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <nlohmann/json.hpp>

namespace orvane::platform::firebase {

namespace {
using Json = nlohmann::ordered_json;
} // namespace

LocalAnalytics::LocalAnalytics(QString filePath, std::shared_ptr<StoreClock> clock)
    : m_filePath(std::move(filePath)), m_clock(clock ? std::move(clock) : systemStoreClock())
{
}

QCoro::Task<void> LocalAnalytics::setAnalyticsCollectionEnabled(bool enabled)
{
    m_enabled = enabled;
    co_return;
}

QCoro::Task<void> LocalAnalytics::setDefaultEventParameters(QVariantMap parameters)
{
    m_defaults = std::move(parameters);
    co_return;
}

QCoro::Task<void> LocalAnalytics::logEvent(QString name, std::optional<QVariantMap> parameters)
{
    // Checked before append() looks at the enabled flag, so an empty name is an error even while
    // collection is off.
    if (name.isEmpty())
        throw AnalyticsError("an event needs a name");
    append(name, parameters.value_or(QVariantMap()));
    co_return;
}

QCoro::Task<void> LocalAnalytics::logScreenView(QString screenName)
{
    append(QStringLiteral("screen_view"), {{QStringLiteral("screen_name"), screenName}});
    co_return;
}

QCoro::Task<void> LocalAnalytics::setUserId(std::optional<QString> userId)
{
    m_userId = std::move(userId);
    co_return;
}

void LocalAnalytics::append(const QString& name, const QVariantMap& parameters)
{
    // While collection is off, events are dropped, not queued, and the file is not touched;
    // defaults and user id are kept.
    if (!m_enabled)
        return;
    // The event's own values win: defaults {a:1, b:2} with parameters {b:3} give {a:1, b:3}. A
    // null value for b removes it from the line, default included, as nulls are skipped below.
    QVariantMap merged = m_defaults;
    for (auto it = parameters.cbegin(); it != parameters.cend(); ++it)
        merged.insert(it.key(), it.value());

    Json line = Json::object();
    line["at"] = m_clock->nowUtc().toUTC().toString(Qt::ISODateWithMs).toStdString();
    line["event"] = name.toStdString();
    Json params = Json::object();
    for (auto it = merged.cbegin(); it != merged.cend(); ++it)
        if (!it.value().isNull())
            params[it.key().toStdString()] = platform::variantToJson(it.value());
    line["parameters"] = std::move(params);
    if (m_userId)
        line["userId"] = m_userId->toStdString();
    const QByteArray bytes = QByteArray::fromStdString(line.dump() + "\n");

    orvane::platform::firebase::ensurePrivateFolder(QFileInfo(m_filePath).absolutePath());
    QFile file(m_filePath);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append))
        throw AnalyticsError(("cannot open " + m_filePath + ": " + file.errorString()).toStdString());
    // Permissions are narrowed before the event is written.
    orvane::platform::firebase::makeOwnerOnly(file);
    // QFile buffers writes, so without the flush a failure such as a full disk could go unnoticed
    // here.
    if (file.write(bytes) != bytes.size() || !file.flush())
        throw AnalyticsError(("cannot write " + m_filePath + ": " + file.errorString()).toStdString());
}

} // namespace orvane::platform::firebase
