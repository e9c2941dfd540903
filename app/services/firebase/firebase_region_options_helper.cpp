// Where the user's Cloud Firestore database, Realtime Database instance and Storage bucket live.
#include "services/firebase/firebase_region_options_helper.h"

#include "infra/error/error_text.h"
#include "infra/logging/log_categories.h"
#include "remote/request/http_client.h"
#include "services/firebase/firebase_rest_helper.h"

#include <algorithm>

namespace {

using Json = nlohmann::ordered_json;

std::optional<Json> decodeJsonObject(const QString& text)
{
    const QByteArray bytes = text.trimmed().toUtf8();
    if (bytes.isEmpty())
        return std::nullopt;
    Json value = Json::parse(bytes.constData(), bytes.constData() + bytes.size(), nullptr, false);
    if (value.is_discarded() || !value.is_object())
        return std::nullopt;
    return value;
}

QString trimmedStringMember(const Json& object, const char* key)
{
    const auto it = object.find(key);
    if (it == object.end() || !it->is_string())
        return {};
    return QString::fromStdString(it->get<std::string>()).trimmed();
}

std::optional<QString> lastPathSegment(const QString& text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    const QString last = trimmed.split(QLatin1Char('/')).last().trimmed();
    if (last.isEmpty() || last == QLatin1String("-"))
        return std::nullopt;
    return last;
}

std::optional<QString> locationIdFrom(const Json& element)
{
    for (const char* key : {"locationId", "location", "id", "region"}) {
        const QString value = trimmedStringMember(element, key);
        if (!value.isEmpty() && value != QLatin1String("-"))
            return lastPathSegment(value).value_or(value);
    }
    return lastPathSegment(trimmedStringMember(element, "name"));
}

const QList<FirebaseRegionChoice>& labelTable()
{
    static const QList<FirebaseRegionChoice> table = [] {
        QList<FirebaseRegionChoice> all = FirebaseRegionOptionsHelper::firestoreFallback();
        all += FirebaseRegionOptionsHelper::realtimeDatabaseFallback();
        all += FirebaseRegionOptionsHelper::storageMultiRegions();
        return all;
    }();
    return table;
}

QString encode(const QString& text)
{
    return FirebaseRestHelper::encodeComponent(text);
}

// The body of a successful GET, else empty.
QCoro::Task<QString> getBody(QString address, QString token)
{
    try {
        auto call = FirebaseRestHelper::httpJson("GET", token, QUrl(address, QUrl::StrictMode));
        const FirebaseCliResult result = co_await call;
        co_return result.exitCode == 0 ? result.stdoutText : QString();
    } catch (const std::exception& error) {
        qCWarning(lcRemote).noquote() << "FirebaseRegionOptionsHelper._getBody:" << ErrorText::of(error);
        co_return QString();
    }
}

QCoro::Task<QList<FirebaseRegionChoice>> loadFirestore(QString projectId, std::optional<QString> token)
{
    if (token) {
        auto get = getBody(FirebaseRestHelper::firestoreApi() + QStringLiteral("/v1/projects/") + encode(projectId)
                               + QStringLiteral("/locations"),
                           *token);
        const auto list = FirebaseRegionOptionsHelper::parseLocationsResourceJson(co_await get);
        if (!list.isEmpty())
            co_return list;
    }
    const auto n = FirebaseRestHelper::neighbours();
    if (!n)
        co_return {};
    try {
        auto run = n->runFirebase({QStringLiteral("firestore:locations"), QStringLiteral("--json"),
                                   QStringLiteral("--project"), projectId},
                                  std::chrono::milliseconds(45000));
        const FirebaseCliResult result = co_await run;
        if (result.exitCode != 0)
            co_return {};
        co_return FirebaseRegionOptionsHelper::parseLocationsResourceJson(result.stdoutText);
    } catch (const std::exception& error) {
        qCWarning(lcRemote).noquote() << "FirebaseRegionOptionsHelper._loadFirestore:" << ErrorText::of(error);
        co_return {};
    }
}

QCoro::Task<QList<FirebaseRegionChoice>> loadRealtimeDatabase(QString projectId, std::optional<QString> token)
{
    if (!token)
        co_return {};
    auto get = getBody(FirebaseRestHelper::realtimeDatabaseApi() + QStringLiteral("/v1beta/projects/") + encode(projectId)
                           + QStringLiteral("/locations"),
                       *token);
    co_return FirebaseRegionOptionsHelper::parseLocationsResourceJson(co_await get);
}

QCoro::Task<QList<FirebaseRegionChoice>> loadStorage(QString projectId, std::optional<QString> token)
{
    if (!token)
        co_return {};
    auto get = getBody(FirebaseRestHelper::computeApi() + QStringLiteral("/compute/v1/projects/") + encode(projectId)
                           + QStringLiteral("/regions"),
                       *token);
    const auto regions = FirebaseRegionOptionsHelper::parseComputeRegionsJson(co_await get);
    if (regions.isEmpty())
        co_return {};
    co_return FirebaseRegionOptionsHelper::uniqueSorted(FirebaseRegionOptionsHelper::storageMultiRegions() + regions);
}

} // namespace

const QList<FirebaseRegionChoice>& FirebaseRegionOptionsHelper::firestoreFallback()
{
    static const QList<FirebaseRegionChoice> list{
        {QStringLiteral("nam5"), QStringLiteral("United States (nam5)")},
        {QStringLiteral("eur3"), QStringLiteral("Europe (eur3)")},
        {QStringLiteral("us-central1"), QStringLiteral("Iowa (us-central1)")},
        {QStringLiteral("us-east1"), QStringLiteral("South Carolina (us-east1)")},
        {QStringLiteral("europe-west1"), QStringLiteral("Belgium (europe-west1)")},
        {QStringLiteral("europe-west4"), QStringLiteral("Netherlands (europe-west4)")},
        {QStringLiteral("australia-southeast1"), QStringLiteral("Sydney (australia-southeast1)")},
        {QStringLiteral("asia-south1"), QStringLiteral("Mumbai (asia-south1)")},
        {QStringLiteral("asia-southeast1"), QStringLiteral("Singapore (asia-southeast1)")},
    };
    return list;
}

const QList<FirebaseRegionChoice>& FirebaseRegionOptionsHelper::realtimeDatabaseFallback()
{
    static const QList<FirebaseRegionChoice> list{
        {QStringLiteral("us-central1"), QStringLiteral("Iowa (us-central1)")},
        {QStringLiteral("us-east1"), QStringLiteral("South Carolina (us-east1)")},
        {QStringLiteral("europe-west1"), QStringLiteral("Belgium (europe-west1)")},
        {QStringLiteral("europe-west4"), QStringLiteral("Netherlands (europe-west4)")},
        {QStringLiteral("australia-southeast1"), QStringLiteral("Sydney (australia-southeast1)")},
        {QStringLiteral("asia-southeast1"), QStringLiteral("Singapore (asia-southeast1)")},
        {QStringLiteral("asia-south1"), QStringLiteral("Mumbai (asia-south1)")},
    };
    return list;
}

const QList<FirebaseRegionChoice>& FirebaseRegionOptionsHelper::storageMultiRegions()
{
    static const QList<FirebaseRegionChoice> list{
        {QStringLiteral("US"), QStringLiteral("United States (multi-region)")},
        {QStringLiteral("EU"), QStringLiteral("Europe (multi-region)")},
        {QStringLiteral("ASIA"), QStringLiteral("Asia (multi-region)")},
    };
    return list;
}

QList<FirebaseRegionChoice> FirebaseRegionOptionsHelper::storageFallback()
{
    return storageMultiRegions() + realtimeDatabaseFallback();
}

FirebaseServiceRegionOptions FirebaseRegionOptionsHelper::fallback(FirebaseRegionServices services)
{
    FirebaseServiceRegionOptions options;
    if (services.firestore)
        options.firestore = firestoreFallback();
    if (services.realtimeDatabase)
        options.realtimeDatabase = realtimeDatabaseFallback();
    if (services.storage)
        options.storage = storageFallback();
    return options;
}

QCoro::Task<FirebaseServiceRegionOptions> FirebaseRegionOptionsHelper::load(QString projectId,
                                                                            FirebaseRegionServices services)
{
    const QString id = projectId.trimmed();
    if (id.isEmpty())
        co_return fallback(services);
    auto tokenTask = FirebaseRestHelper::accessToken();
    const std::optional<QString> token = co_await tokenTask;
    FirebaseServiceRegionOptions options;
    if (services.firestore) {
        auto task = loadFirestore(id, token);
        options.firestore = co_await task;
        if (options.firestore.isEmpty())
            options.firestore = firestoreFallback();
    }
    if (services.realtimeDatabase) {
        auto task = loadRealtimeDatabase(id, token);
        options.realtimeDatabase = co_await task;
        if (options.realtimeDatabase.isEmpty())
            options.realtimeDatabase = realtimeDatabaseFallback();
    }
    if (services.storage) {
        auto task = loadStorage(id, token);
        options.storage = co_await task;
        if (options.storage.isEmpty())
            options.storage = storageFallback();
    }
    co_return options;
}

QList<FirebaseRegionChoice> FirebaseRegionOptionsHelper::parseLocationsResourceJson(const QString& text)
{
    const auto object = decodeJsonObject(text);
    if (!object)
        return {};
    const auto locations = object->find("locations");
    if (locations == object->end() || !locations->is_array())
        return {};
    QList<FirebaseRegionChoice> choices;
    for (const Json& element : *locations) {
        if (!element.is_object())
            continue;
        const auto id = locationIdFrom(element);
        if (!id)
            continue;
        choices.append({*id, labelFor(*id, trimmedStringMember(element, "displayName"))});
    }
    return uniqueSorted(choices);
}

QList<FirebaseRegionChoice> FirebaseRegionOptionsHelper::parseComputeRegionsJson(const QString& text)
{
    const auto object = decodeJsonObject(text);
    if (!object)
        return {};
    const auto items = object->find("items");
    if (items == object->end() || !items->is_array())
        return {};
    QList<FirebaseRegionChoice> choices;
    for (const Json& element : *items) {
        if (!element.is_object())
            continue;
        const QString status = trimmedStringMember(element, "status").toUpper();
        if (!status.isEmpty() && status != QLatin1String("UP"))
            continue;
        auto id = locationIdFrom(element);
        if (!id)
            id = lastPathSegment(trimmedStringMember(element, "name"));
        if (!id)
            continue;
        choices.append({*id, labelFor(*id)});
    }
    return uniqueSorted(choices);
}

QString FirebaseRegionOptionsHelper::labelFor(const QString& locationId, const QString& displayName)
{
    const QString id = locationId.trimmed();
    for (const FirebaseRegionChoice& entry : labelTable())
        if (entry.id.compare(id, Qt::CaseInsensitive) == 0)
            return entry.label;
    const QString display = displayName.trimmed();
    if (display.isEmpty() || display.contains(QStringLiteral("/locations/")) || display.contains(QStringLiteral("/regions/"))
        || display.compare(id, Qt::CaseInsensitive) == 0)
        return id;
    return display + QStringLiteral(" (") + id + QLatin1Char(')');
}

int FirebaseRegionOptionsHelper::rankOf(const QString& locationId)
{
    const QString upper = locationId.toUpper();
    if (upper == QLatin1String("US") || upper == QLatin1String("NAM5"))
        return 0;
    if (upper == QLatin1String("EU") || upper == QLatin1String("EUR3"))
        return 1;
    if (upper == QLatin1String("ASIA"))
        return 2;
    return 10;
}

QList<FirebaseRegionChoice> FirebaseRegionOptionsHelper::uniqueSorted(const QList<FirebaseRegionChoice>& choices)
{
    QList<FirebaseRegionChoice> unique;
    QStringList seen;
    for (const FirebaseRegionChoice& choice : choices) {
        const QString key = choice.id.toLower();
        if (seen.contains(key))
            continue;
        seen << key;
        unique << choice;
    }
    std::stable_sort(unique.begin(), unique.end(), [](const FirebaseRegionChoice& a, const FirebaseRegionChoice& b) {
        const int ra = rankOf(a.id);
        const int rb = rankOf(b.id);
        if (ra != rb)
            return ra < rb;
        return a.label.toLower() < b.label.toLower();
    });
    return unique;
}

const QList<FirebaseBasicRegionOption>& FirebaseRegionCatalogHelper::basicRegions()
{
    static const QList<FirebaseBasicRegionOption> list{
        {QStringLiteral("us"), QStringLiteral("United States (multi-region)"), QStringLiteral("nam5"),
         QStringLiteral("us-central1"), QStringLiteral("us-central1")},
        {QStringLiteral("eu"), QStringLiteral("Europe (multi-region)"), QStringLiteral("eur3"),
         QStringLiteral("europe-west1"), QStringLiteral("europe-west1")},
        {QStringLiteral("au"), QStringLiteral("Australia"), QStringLiteral("australia-southeast1"),
         QStringLiteral("australia-southeast1"), QStringLiteral("australia-southeast1")},
    };
    return list;
}

std::optional<FirebaseBasicRegionOption> FirebaseRegionCatalogHelper::basicById(const std::optional<QString>& id)
{
    if (!id)
        return std::nullopt;
    const QString trimmed = id->trimmed();
    for (const FirebaseBasicRegionOption& option : basicRegions())
        if (option.id == trimmed)
            return option;
    return std::nullopt;
}

nlohmann::ordered_json FirebaseAuthProvidersHelper::buildAppleIdpConfig(const QString& projectId, const QString& bundleId)
{
    Json config;
    config["name"] = (QStringLiteral("projects/") + projectId + QStringLiteral("/defaultSupportedIdpConfigs/")
                      + appleProviderId)
                         .toStdString();
    config["enabled"] = true;
    Json apple = Json::object();
    if (!bundleId.trimmed().isEmpty())
        apple["bundleIds"] = Json::array({bundleId.trimmed().toStdString()});
    config["appleSignInConfig"] = apple;
    return config;
}

QCoro::Task<bool> FirebaseAuthProvidersHelper::enableAppleSignIn(QString projectId, QString bundleId)
{
    auto tokenTask = FirebaseRestHelper::accessToken();
    const auto token = co_await tokenTask;
    if (!token) {
        qCInfo(lcRemote) << "FirebaseAuthProvidersHelper: skip Apple — Firebase sign-in required.";
        co_return false;
    }
    const QString id = projectId.trimmed();
    if (id.isEmpty())
        co_return false;
    const QByteArray body = QByteArray::fromStdString(buildAppleIdpConfig(id, bundleId).dump());
    const QString base = FirebaseRestHelper::identityToolkitApi() + QStringLiteral("/v2/projects/") + encode(id)
                         + QStringLiteral("/defaultSupportedIdpConfigs");
    const auto send = [&](QByteArray method, QString address) {
        return FirebaseRestHelper::httpBytes(method, *token, QUrl(address, QUrl::StrictMode), body, "application/json",
                                             FirebaseRestHelper::requestTimeout, id);
    };
    auto post = send("POST", base + QStringLiteral("?idpId=") + encode(appleProviderId));
    const FirebaseCliResult created = co_await post;
    if (created.exitCode == 0)
        co_return true;
    if (created.exitCode == 409) {
        auto patch = send("PATCH", base + QLatin1Char('/') + encode(appleProviderId));
        const FirebaseCliResult patched = co_await patch;
        if (patched.exitCode == 0)
            co_return true;
        qCWarning(lcRemote).noquote() << QStringLiteral("FirebaseAuthProvidersHelper: Apple PATCH failed (%1) %2")
                                             .arg(patched.exitCode)
                                             .arg(patched.stdoutText);
        co_return false;
    }
    qCWarning(lcRemote).noquote() << QStringLiteral("FirebaseAuthProvidersHelper: Apple POST failed (%1) %2")
                                         .arg(created.exitCode)
                                         .arg(created.stdoutText.isEmpty() ? created.stderrText : created.stdoutText);
    co_return false;
}
