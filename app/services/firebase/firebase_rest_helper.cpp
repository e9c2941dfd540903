// The Google REST side of the Firebase services.
#include "services/firebase/firebase_rest_helper.h"

#include "infra/clock/app_clock.h"
#include "infra/error/error_text.h"
#include "infra/logging/log_categories.h"
#include "infra/settings/app_settings.h"
#include "remote/request/http_client.h"

#include <QRegularExpression>

namespace {

using Json = nlohmann::ordered_json;

std::shared_ptr<FirebaseRestNeighbours>& neighboursSlot()
{
    static std::shared_ptr<FirebaseRestNeighbours> slot;
    return slot;
}

QString trimmedSetting(const char* key)
{
    return AppSettings::instance().value(QString::fromLatin1(key)).trimmed();
}

QString trimmedBase(const char* key)
{
    QString base = trimmedSetting(key);
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    return base;
}

std::optional<Json> decodeObject(const QByteArray& text)
{
    const QByteArray trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    Json value = Json::parse(trimmed.constData(), trimmed.constData() + trimmed.size(), nullptr, false);
    if (value.is_discarded() || !value.is_object())
        return std::nullopt;
    return value;
}

QString textOf(const Json& object, const char* key)
{
    if (!object.is_object())
        return {};
    const auto it = object.find(key);
    if (it == object.end() || !it->is_string())
        return {};
    return QString::fromStdString(it->get<std::string>()).trimmed();
}

std::optional<QString> nestedBucketName(const QString& body)
{
    const auto object = decodeObject(body.toUtf8());
    if (!object)
        return std::nullopt;
    const auto it = object->find("bucket");
    if (it == object->end() || !it->is_object())
        return std::nullopt;
    const QString name = textOf(*it, "name");
    if (name.isEmpty())
        return std::nullopt;
    return FirebaseRestHelper::storageBucketNameFromResource(name);
}

qint64 nowMs()
{
    return AppClock::instance().nowUtc().toMSecsSinceEpoch();
}

QString formOf(const QList<QPair<QString, QString>>& fields)
{
    QStringList parts;
    for (const auto& [key, value] : fields)
        parts << key + QLatin1Char('=') + FirebaseRestHelper::encodeComponent(value);
    return parts.join(QLatin1Char('&'));
}

QUrl urlWithQuery(const QString& address, const QList<QPair<QString, QString>>& query)
{
    return QUrl(address + QLatin1Char('?') + formOf(query), QUrl::StrictMode);
}

QUrl plainUrl(const QString& address)
{
    return QUrl(address, QUrl::StrictMode);
}

// The default-bucket domains of Cloud Storage for Firebase (current and the
// older App Engine one).
const QString defaultBucketSuffix = QStringLiteral(".firebasestorage.app");
const QString legacyBucketSuffix = QStringLiteral(".appspot.com");

} // namespace

void FirebaseRestHelper::setNeighbours(std::shared_ptr<FirebaseRestNeighbours> neighbours)
{
    neighboursSlot() = std::move(neighbours);
}

std::shared_ptr<FirebaseRestNeighbours> FirebaseRestHelper::neighbours()
{
    return neighboursSlot();
}

QString FirebaseRestHelper::firebaseStorageApi() { return trimmedBase(SettingKey::googleFirebaseStorageApi); }
QString FirebaseRestHelper::cloudStorageApi() { return trimmedBase(SettingKey::googleCloudStorageApi); }
QString FirebaseRestHelper::serviceUsageApi() { return trimmedBase(SettingKey::googleServiceUsageApi); }
QString FirebaseRestHelper::resourceManagerApi() { return trimmedBase(SettingKey::googleResourceManagerApi); }
QString FirebaseRestHelper::oauthTokenUrl() { return trimmedSetting(SettingKey::googleOAuthTokenUrl); }
QString FirebaseRestHelper::firestoreApi() { return trimmedBase(SettingKey::googleFirestoreApi); }
QString FirebaseRestHelper::realtimeDatabaseApi() { return trimmedBase(SettingKey::googleRealtimeDatabaseApi); }
QString FirebaseRestHelper::computeApi() { return trimmedBase(SettingKey::googleComputeApi); }
QString FirebaseRestHelper::identityToolkitApi() { return trimmedBase(SettingKey::googleIdentityToolkitApi); }
QString FirebaseRestHelper::storageDownloadApi() { return trimmedBase(SettingKey::googleStorageDownloadApi); }

QString FirebaseRestHelper::encodeComponent(const QString& text)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(text, "-_.!~*'()"));
}

bool FirebaseRestHelper::isValidProjectId(const QString& projectId)
{
    static const QRegularExpression pattern(QStringLiteral("^[a-z][a-z0-9-]{4,28}[a-z0-9]$"));
    return pattern.match(projectId).hasMatch();
}

// ---------------------------------------------------------------- tokens

std::optional<nlohmann::ordered_json> FirebaseRestHelper::readFirebaseCredentialTokens()
{
    const auto n = neighbours();
    if (!n)
        return std::nullopt;
    try {
        const auto file = n->readCredentialFile();
        if (!file || !file->is_object())
            return std::nullopt;
        const auto it = file->find("tokens");
        if (it == file->end() || !it->is_object())
            return std::nullopt;
        return *it;
    } catch (const std::exception& error) {
        qCWarning(lcRemote).noquote() << "FirebaseRestHelper.readFirebaseCredentialTokens:" << ErrorText::of(error);
        return std::nullopt;
    }
}

std::optional<QString> FirebaseRestHelper::credentialAccount()
{
    const auto n = neighbours();
    if (!n)
        return std::nullopt;
    try {
        const auto file = n->readCredentialFile();
        if (!file || !file->is_object())
            return std::nullopt;
        const auto user = file->find("user");
        if (user == file->end())
            return std::nullopt;
        const QString email = textOf(*user, "email");
        if (email.isEmpty())
            return std::nullopt;
        return email;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

void FirebaseRestHelper::updateFirebaseAccessToken(const QString& accessToken, const nlohmann::ordered_json& expiresIn)
{
    const auto n = neighbours();
    if (!n)
        return;
    try {
        auto file = n->readCredentialFile();
        if (!file || !file->is_object())
            return;
        auto it = file->find("tokens");
        if (it == file->end() || !it->is_object())
            return;
        const qint64 seconds = expiresIn.is_number() ? qint64(expiresIn.get<double>()) : 3600;
        (*it)["access_token"] = accessToken.toStdString();
        (*it)["expiry_date"] = nowMs() + seconds * 1000;
        if (!n->writeCredentialFile(*file))
            qCWarning(lcRemote) << "FirebaseRestHelper.updateFirebaseAccessToken: the credential file was not rewritten";
    } catch (const std::exception& error) {
        qCWarning(lcRemote).noquote() << "FirebaseRestHelper.updateFirebaseAccessToken:" << ErrorText::of(error);
    }
}

QCoro::Task<std::optional<QString>> FirebaseRestHelper::accessTokenFromFirebaseCredentials()
{
    const auto tokens = readFirebaseCredentialTokens();
    if (!tokens)
        co_return std::nullopt;
    const QString access = textOf(*tokens, "access_token");
    const auto expiry = tokens->find("expiry_date");
    if (!access.isEmpty() && expiry != tokens->end() && expiry->is_number()
        && double(nowMs()) < expiry->get<double>() - double(expiryMarginMs))
        co_return access;
    const QString refresh = textOf(*tokens, "refresh_token");
    if (refresh.isEmpty())
        co_return std::nullopt;
    const QString clientId = trimmedSetting(SettingKey::firebaseCliOAuthClientId);
    const QString clientSecret = trimmedSetting(SettingKey::firebaseCliOAuthClientSecret);
    const QUrl tokenUrl(oauthTokenUrl());
    if (clientId.isEmpty() || !isHttpAddress(tokenUrl)) {
        qCWarning(lcRemote) << "FirebaseRestHelper.accessTokenFromFirebaseCredentials: no OAuth client is configured";
        co_return std::nullopt;
    }
    const QString form = formOf({{QStringLiteral("client_id"), clientId},
                                 {QStringLiteral("client_secret"), clientSecret},
                                 {QStringLiteral("refresh_token"), refresh},
                                 {QStringLiteral("grant_type"), QStringLiteral("refresh_token")}});
    const HttpHeaders headers{{"Content-Type", "application/x-www-form-urlencoded"}};
    try {
        auto request = sendHttpRequest("POST", tokenUrl, headers, form.toUtf8(),
                                       refreshTimeout, maxAnswerBytes);
        const HttpResponse response = co_await request;
        if (response.statusCode != 200)
            co_return std::nullopt;
        const auto object = decodeObject(response.body);
        if (!object)
            co_return std::nullopt;
        const QString fresh = textOf(*object, "access_token");
        if (fresh.isEmpty())
            co_return std::nullopt;
        const auto expiresIn = object->find("expires_in");
        updateFirebaseAccessToken(fresh, expiresIn == object->end() ? Json() : *expiresIn);
        co_return fresh;
    } catch (const std::exception& error) {
        // The error's text names the address only; the form stays unprinted.
        qCWarning(lcRemote).noquote() << "FirebaseRestHelper.accessTokenFromFirebaseCredentials:" << ErrorText::of(error);
        co_return std::nullopt;
    }
}

QCoro::Task<std::optional<QString>> FirebaseRestHelper::accessToken()
{
    auto stored = accessTokenFromFirebaseCredentials();
    const auto token = co_await stored;
    if (token)
        co_return token;
    const auto n = neighbours();
    if (!n)
        co_return std::nullopt;
    try {
        auto fromGcloud = n->gcloudAccessToken();
        const auto gcloudToken = co_await fromGcloud;
        if (!gcloudToken || gcloudToken->trimmed().isEmpty())
            co_return std::nullopt;
        const auto chosen = credentialAccount();
        auto accountTask = n->gcloudAccount();
        const auto gcloudAccount = co_await accountTask;
        if (chosen && gcloudAccount && chosen->compare(*gcloudAccount, Qt::CaseInsensitive) != 0)
            qCWarning(lcRemote).noquote() << "FirebaseRestHelper.accessToken: Google Cloud CLI account" << *gcloudAccount
                                          << "differs from the chosen Firebase identity" << *chosen;
        co_return gcloudToken->trimmed();
    } catch (const std::exception& error) {
        qCWarning(lcRemote).noquote() << "FirebaseRestHelper.accessToken:" << ErrorText::of(error);
        co_return std::nullopt;
    }
}

// ---------------------------------------------------------------- requests

std::optional<QString> FirebaseRestHelper::googleErrorMessage(const QByteArray& body)
{
    const auto object = decodeObject(body);
    if (!object)
        return std::nullopt;
    const auto it = object->find("error");
    if (it == object->end())
        return std::nullopt;
    if (it->is_object()) {
        const QString message = textOf(*it, "message");
        if (!message.isEmpty())
            return message;
        return std::nullopt;
    }
    if (it->is_string()) {
        const QString text = QString::fromStdString(it->get<std::string>()).trimmed();
        if (!text.isEmpty())
            return text;
    }
    return std::nullopt;
}

QCoro::Task<FirebaseCliResult> FirebaseRestHelper::httpBytes(QByteArray method, QString accessToken, QUrl address,
                                                             QByteArray body, QByteArray contentType,
                                                             std::chrono::milliseconds timeout, QString userProject)
{
    if (!isHttpAddress(address))
        co_return FirebaseCliResult{1, {}, QStringLiteral("Google API address is not configured.")};
    HttpHeaders headers{{"Authorization", "Bearer " + accessToken.toUtf8()}};
    if (!contentType.isEmpty())
        headers.append({"Content-Type", contentType});
    if (!userProject.isEmpty())
        headers.append({"X-Goog-User-Project", userProject.toUtf8()});
    try {
        auto request = sendHttpRequest(method, address, headers, body, timeout, maxAnswerBytes);
        const HttpResponse response = co_await request;
        const QString text = QString::fromUtf8(response.body);
        if (response.statusCode >= 200 && response.statusCode <= 299)
            co_return FirebaseCliResult{0, text, {}};
        const QString message = googleErrorMessage(response.body)
                                    .value_or(QStringLiteral("HTTP %1").arg(response.statusCode));
        co_return FirebaseCliResult{response.statusCode, text, message};
    } catch (const std::exception& error) {
        qCWarning(lcRemote).noquote() << "FirebaseRestHelper.httpJson:" << QString::fromLatin1(method)
                                      << printableUrl(address) << ErrorText::of(error);
        co_return FirebaseCliResult{1, {}, ErrorText::of(error)};
    }
}

QCoro::Task<FirebaseCliResult> FirebaseRestHelper::httpJson(QByteArray method, QString accessToken, QUrl address,
                                                            std::optional<nlohmann::ordered_json> body,
                                                            std::chrono::milliseconds timeout)
{
    QByteArray bytes;
    QByteArray contentType;
    if (body) {
        bytes = QByteArray::fromStdString(body->dump());
        contentType = "application/json";
    }
    auto call = httpBytes(method, accessToken, address, bytes, contentType, timeout);
    co_return co_await call;
}

// ---------------------------------------------------------------- buckets

QString FirebaseRestHelper::defaultBucketName(const QString& projectId)
{
    return projectId.trimmed() + defaultBucketSuffix;
}

QString FirebaseRestHelper::legacyBucketName(const QString& projectId)
{
    return projectId.trimmed() + legacyBucketSuffix;
}

std::optional<QString> FirebaseRestHelper::storageBucketNameFromResource(const QString& resource)
{
    const QString text = resource.trimmed();
    if (text.isEmpty())
        return std::nullopt;
    const qsizetype at = text.lastIndexOf(QStringLiteral("/buckets/"));
    if (at < 0)
        return text;
    const QString name = text.mid(at + 9).trimmed();
    if (name.isEmpty())
        return std::nullopt;
    return name;
}

std::optional<QString> FirebaseRestHelper::storageBucketNameFromCreateOutput(const QString& text)
{
    static const QRegularExpression created(QStringLiteral("(?:Created|Linked existing) Storage bucket ([a-z0-9._-]+)"),
                                            QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression exists(QStringLiteral("Storage bucket already exists \\(([^)]+)\\)"),
                                           QRegularExpression::CaseInsensitiveOption);
    const auto match = created.match(text);
    if (match.hasMatch()) {
        QString name = match.captured(1).trimmed();
        while (name.endsWith(QLatin1Char('.')))
            name.chop(1);
        if (!name.isEmpty())
            return name;
    }
    const auto other = exists.match(text);
    if (other.hasMatch() && !other.captured(1).trimmed().isEmpty())
        return other.captured(1).trimmed();
    return std::nullopt;
}

std::optional<QString> FirebaseRestHelper::storageBucketFromProjectsDescribe(const QString& output)
{
    const auto object = decodeObject(output.toUtf8());
    if (object) {
        const auto pick = [](const Json& from) -> QString {
            for (const char* key : {"storageBucket", "storage_bucket", "defaultBucket"}) {
                const QString value = textOf(from, key);
                if (!value.isEmpty())
                    return value;
            }
            return {};
        };
        const auto result = object->find("result");
        if (result != object->end() && result->is_object()) {
            const QString value = pick(*result);
            if (!value.isEmpty())
                return value;
        }
        const QString value = pick(*object);
        if (!value.isEmpty())
            return value;
    }
    static const QRegularExpression pattern(QStringLiteral("storageBucket[\"\\s:]+([a-z0-9._-]+)"),
                                            QRegularExpression::CaseInsensitiveOption);
    const auto match = pattern.match(output);
    if (match.hasMatch() && !match.captured(1).trimmed().isEmpty())
        return match.captured(1).trimmed();
    return std::nullopt;
}

bool FirebaseRestHelper::isDomainOwnershipStorageError(const QString& text)
{
    const QString lower = text.toLower();
    return lower.contains(QStringLiteral("domain ownership")) || lower.contains(QStringLiteral("domain name owned by another"))
           || (lower.contains(QStringLiteral("domain name")) && lower.contains(QStringLiteral("owned")));
}

bool FirebaseRestHelper::isBillingRequiredStorageError(const QString& text)
{
    const QString lower = text.toLower();
    return lower.contains(QStringLiteral("blaze")) || lower.contains(QStringLiteral("billing account"))
           || lower.contains(QStringLiteral("billing is not enabled")) || lower.contains(QStringLiteral("billing must be enabled"))
           || (lower.contains(QStringLiteral("failedprecondition")) && lower.contains(QStringLiteral("billing")));
}

bool FirebaseRestHelper::isAlreadyExistsStorageResult(const FirebaseCliResult& result)
{
    const QString combined = result.combinedOutput();
    if (isDomainOwnershipStorageError(combined))
        return false;
    if (result.exitCode == 409)
        return true;
    const QString lower = combined.toLower();
    return lower.contains(QStringLiteral("already exists")) || lower.contains(QStringLiteral("already_exists"))
           || lower.contains(QStringLiteral("alreadyexist"));
}

QString FirebaseRestHelper::friendlyStorageSetupError(const QString& text)
{
    if (isDomainOwnershipStorageError(text))
        return QStringLiteral("Google blocked the default *") + defaultBucketSuffix
               + QStringLiteral(" bucket name. Retry orvane_firebase_storage_upload — Orvane will use a project Storage bucket instead.");
    if (isBillingRequiredStorageError(text))
        return QStringLiteral("Google requires Blaze billing on this Firebase project before Storage can be created. "
                              "Open the Firebase button to check billing, then retry orvane_firebase_storage_upload.");
    const QString trimmed = text.trimmed();
    if (!trimmed.isEmpty())
        return QStringLiteral("Could not create a Storage bucket: ") + trimmed
               + QStringLiteral(". Retry orvane_firebase_storage_upload.");
    return QStringLiteral("Could not create a Storage bucket. Retry orvane_firebase_storage_upload.");
}

std::optional<QString> FirebaseRestHelper::pickPreferredStorageBucket(const QStringList& names, const QString& projectId)
{
    QStringList listed;
    for (const QString& name : names)
        if (!name.trimmed().isEmpty())
            listed << name.trimmed();
    if (listed.isEmpty())
        return std::nullopt;
    const QString id = projectId.trimmed();
    for (const QString& candidate : {defaultBucketName(id), legacyBucketName(id), id, id + QStringLiteral("-storage")})
        for (const QString& name : listed)
            if (name.toLower() == candidate.toLower())
                return name;
    return listed.first();
}

bool FirebaseRestHelper::isValidNonDomainStorageBucketName(const QString& name)
{
    static const QRegularExpression pattern(QStringLiteral("^[a-z0-9][a-z0-9\\-]*[a-z0-9]$"));
    const QString lower = name.trimmed().toLower();
    return lower.size() >= 3 && lower.size() <= 63 && !lower.contains(QLatin1Char('.')) && pattern.match(lower).hasMatch();
}

QStringList FirebaseRestHelper::fallbackStorageBucketNames(const QString& projectId)
{
    const QString id = projectId.trimmed().toLower();
    QStringList names;
    for (const QString& name : {id, id + QStringLiteral("-storage")})
        if (isValidNonDomainStorageBucketName(name))
            names << name;
    return names;
}

nlohmann::ordered_json FirebaseRestHelper::storageBucketInsertBody(const QString& name, const QString& region)
{
    Json body;
    body["name"] = name.trimmed().toStdString();
    body["location"] = region.trimmed().toStdString();
    body["storageClass"] = "STANDARD";
    body["iamConfiguration"]["uniformBucketLevelAccess"]["enabled"] = true;
    return body;
}

QCoro::Task<FirebaseBucketListing> FirebaseRestHelper::listProjectStorageBuckets(QString projectId, QString token)
{
    FirebaseBucketListing listing;
    const auto add = [&listing](const QString& name) {
        if (!name.isEmpty() && !listing.names.contains(name))
            listing.names << name;
    };
    const QString project = encodeComponent(projectId);
    auto firebaseList = httpJson("GET", token,
                                 plainUrl(firebaseStorageApi() + QStringLiteral("/v1beta/projects/") + project
                                          + QStringLiteral("/buckets")));
    const FirebaseCliResult first = co_await firebaseList;
    if (first.exitCode == 0) {
        listing.reachedGoogle = true;
        if (const auto object = decodeObject(first.stdoutText.toUtf8())) {
            const auto buckets = object->find("buckets");
            if (buckets != object->end() && buckets->is_array())
                for (const Json& bucket : *buckets)
                    if (const auto name = storageBucketNameFromResource(textOf(bucket, "name")))
                        add(*name);
        }
    }
    auto storageList = httpJson("GET", token,
                                urlWithQuery(cloudStorageApi() + QStringLiteral("/storage/v1/b"),
                                             {{QStringLiteral("project"), projectId}}));
    const FirebaseCliResult second = co_await storageList;
    if (second.exitCode == 0) {
        listing.reachedGoogle = true;
        if (const auto object = decodeObject(second.stdoutText.toUtf8())) {
            const auto items = object->find("items");
            if (items != object->end() && items->is_array())
                for (const Json& item : *items)
                    add(textOf(item, "name"));
        }
    }
    co_return listing;
}

QCoro::Task<FirebaseBucketLookup> FirebaseRestHelper::resolveStorageBucketViaApis(QString projectId, QString token)
{
    auto lookup = httpJson("GET", token,
                           plainUrl(firebaseStorageApi() + QStringLiteral("/v1alpha/projects/")
                                    + encodeComponent(projectId) + QStringLiteral("/defaultBucket")));
    const FirebaseCliResult result = co_await lookup;
    if (result.exitCode == 0)
        if (const auto name = nestedBucketName(result.stdoutText); name && !name->isEmpty())
            co_return FirebaseBucketLookup{name, false};
    auto listTask = listProjectStorageBuckets(projectId, token);
    const FirebaseBucketListing listing = co_await listTask;
    if (const auto pick = pickPreferredStorageBucket(listing.names, projectId))
        co_return FirebaseBucketLookup{pick, false};
    co_return FirebaseBucketLookup{std::nullopt, listing.reachedGoogle};
}

QCoro::Task<std::optional<QString>> FirebaseRestHelper::resolveDefaultStorageBucket(QString projectId)
{
    const QString id = projectId.trimmed();
    if (id.isEmpty())
        co_return std::nullopt;
    auto tokenTask = accessToken();
    const auto token = co_await tokenTask;
    if (token) {
        auto viaApis = resolveStorageBucketViaApis(id, *token);
        const FirebaseBucketLookup lookup = co_await viaApis;
        if (lookup.bucket && !lookup.bucket->isEmpty())
            co_return lookup.bucket;
        if (lookup.confirmedEmpty)
            co_return std::nullopt;
    }
    const auto n = neighbours();
    if (!n)
        co_return std::nullopt;
    for (const QStringList& args : {QStringList{QStringLiteral("projects:describe"), id, QStringLiteral("--json")},
                                    QStringList{QStringLiteral("projects:describe"), id}}) {
        try {
            auto run = n->runFirebase(args, describeTimeout);
            const FirebaseCliResult result = co_await run;
            if (result.exitCode == 0)
                if (const auto bucket = storageBucketFromProjectsDescribe(result.stdoutText); bucket && !bucket->isEmpty())
                    co_return bucket;
        } catch (const std::exception& error) {
            qCWarning(lcRemote).noquote() << "FirebaseRestHelper.resolveDefaultStorageBucket:" << ErrorText::of(error);
        }
    }
    co_return std::nullopt;
}

QCoro::Task<bool> FirebaseRestHelper::defaultStorageBucketExists(QString projectId)
{
    auto resolve = resolveDefaultStorageBucket(projectId);
    const auto bucket = co_await resolve;
    co_return bucket && !bucket->isEmpty();
}

QCoro::Task<void> FirebaseRestHelper::enableStorageApis(QString projectId, QString token)
{
    for (const QString& service : {QStringLiteral("firebasestorage.googleapis.com"), QStringLiteral("storage.googleapis.com")}) {
        auto call = httpJson("POST", token,
                             plainUrl(serviceUsageApi() + QStringLiteral("/v1/projects/") + encodeComponent(projectId)
                                      + QStringLiteral("/services/") + encodeComponent(service) + QStringLiteral(":enable")),
                             Json::object());
        co_await call;
    }
}

QCoro::Task<FirebaseCliResult> FirebaseRestHelper::createDefaultStorageBucket(QString projectId, QString region)
{
    const QString id = projectId.trimmed();
    const QString location = region.trimmed();
    if (id.isEmpty())
        co_return FirebaseCliResult{1, {}, noProjectText};
    if (location.isEmpty())
        co_return FirebaseCliResult{1, {}, regionRequiredText};
    auto tokenTask = accessToken();
    const auto token = co_await tokenTask;
    if (!token)
        co_return FirebaseCliResult{1, {}, notSignedInText};

    auto enable = enableStorageApis(id, *token);
    co_await enable;

    auto existing = resolveStorageBucketViaApis(id, *token);
    const FirebaseBucketLookup found = co_await existing;
    if (found.bucket && !found.bucket->isEmpty())
        co_return FirebaseCliResult{0, QStringLiteral("Storage bucket already exists (%1).").arg(*found.bucket), {}};

    const QString project = encodeComponent(id);
    Json createBody;
    createBody["location"] = location.toStdString();
    auto create = httpJson("POST", *token,
                           plainUrl(firebaseStorageApi() + QStringLiteral("/v1alpha/projects/") + project
                                    + QStringLiteral("/defaultBucket")),
                           createBody);
    const FirebaseCliResult created = co_await create;
    if (created.exitCode == 0 || isAlreadyExistsStorageResult(created)) {
        const QString name = nestedBucketName(created.stdoutText).value_or(defaultBucketName(id));
        co_return FirebaseCliResult{0, QStringLiteral("Created Storage bucket %1 in %2.").arg(name, location), {}};
    }

    const auto addFirebase = [&](const QString& bucket) {
        return httpJson("POST", *token,
                        plainUrl(firebaseStorageApi() + QStringLiteral("/v1beta/projects/") + project
                                 + QStringLiteral("/buckets/") + encodeComponent(bucket) + QStringLiteral(":addFirebase")),
                        Json::object());
    };

    auto listTask = listProjectStorageBuckets(id, *token);
    const FirebaseBucketListing listing = co_await listTask;
    if (const auto pick = pickPreferredStorageBucket(listing.names, id)) {
        auto link = addFirebase(*pick);
        const FirebaseCliResult linked = co_await link;
        if (linked.exitCode == 0 || isAlreadyExistsStorageResult(linked))
            co_return FirebaseCliResult{0, QStringLiteral("Linked existing Storage bucket %1.").arg(*pick), {}};
    }

    FirebaseCliResult last = created;
    for (const QString& name : fallbackStorageBucketNames(id)) {
        auto insert = httpJson("POST", *token,
                               urlWithQuery(cloudStorageApi() + QStringLiteral("/storage/v1/b"),
                                            {{QStringLiteral("project"), id}}),
                               storageBucketInsertBody(name, location));
        const FirebaseCliResult inserted = co_await insert;
        last = inserted;
        if (inserted.exitCode != 0 && !isAlreadyExistsStorageResult(inserted))
            continue;
        auto link = addFirebase(name);
        const FirebaseCliResult linked = co_await link;
        last = linked;
        if (linked.exitCode == 0 || isAlreadyExistsStorageResult(linked))
            co_return FirebaseCliResult{0, QStringLiteral("Created Storage bucket %1 in %2.").arg(name, location), {}};
    }
    co_return FirebaseCliResult{last.exitCode == 0 ? 1 : last.exitCode, last.stdoutText,
                                friendlyStorageSetupError(last.combinedOutput())};
}

// ---------------------------------------------------------------- project deletion

QCoro::Task<FirebaseCliResult> FirebaseRestHelper::deleteGoogleCloudProject(QString projectId)
{
    const QString id = projectId.trimmed();
    if (!isValidProjectId(id))
        co_return FirebaseCliResult{1, {}, invalidProjectIdText};
    const auto n = neighbours();
    if (n)
        n->showProgress(QStringLiteral("Removing linked Firebase project…"));
    auto tokenTask = accessTokenFromFirebaseCredentials();
    const auto token = co_await tokenTask;
    if (token) {
        auto call = httpJson("DELETE", *token,
                             plainUrl(resourceManagerApi() + QStringLiteral("/v1/projects/") + encodeComponent(id)));
        const FirebaseCliResult result = co_await call;
        if (result.exitCode == 0)
            co_return FirebaseCliResult{0, {}, {}};
    }
    if (n) {
        try {
            auto gcloudToken = n->gcloudAccessToken();
            const auto signedIn = co_await gcloudToken;
            if (signedIn) {
                auto run = n->runGcloud({QStringLiteral("projects"), QStringLiteral("delete"), id, QStringLiteral("--quiet")},
                                        gcloudDeleteTimeout);
                const FirebaseCliResult deleted = co_await run;
                if (deleted.exitCode == 0)
                    co_return deleted;
            }
        } catch (const std::exception& error) {
            qCWarning(lcRemote).noquote() << "FirebaseRestHelper.deleteGoogleCloudProject:" << ErrorText::of(error);
        }
    }
    co_return FirebaseCliResult{1, {}, token ? deleteFailedText : deleteSignInText};
}

bool FirebaseRestHelper::firebaseJsonResultHasEntries(const QString& stdoutText)
{
    const auto object = decodeObject(stdoutText.toUtf8());
    if (!object)
        return false;
    const auto result = object->find("result");
    if (result == object->end())
        return false;
    if (result->is_array())
        return !result->empty();
    if (result->is_object())
        for (const Json& value : *result)
            if (value.is_array() && !value.empty())
                return true;
    return false;
}

namespace {

QCoro::Task<FirebaseCliResult> runListing(QStringList args)
{
    const auto n = FirebaseRestHelper::neighbours();
    if (!n)
        co_return FirebaseCliResult{1, {}, {}};
    try {
        auto run = n->runFirebase(args, FirebaseRestHelper::listingTimeout);
        co_return co_await run;
    } catch (const std::exception& error) {
        qCWarning(lcRemote).noquote() << "FirebaseRestHelper.listing:" << ErrorText::of(error);
        co_return FirebaseCliResult{1, {}, ErrorText::of(error)};
    }
}

} // namespace

QCoro::Task<bool> FirebaseRestHelper::realtimeDatabaseInstanceExists(QString projectId)
{
    const QString id = projectId.trimmed();
    const QStringList base{QStringLiteral("database:instances:list"), QStringLiteral("--project"), id};
    auto json = runListing(base + QStringList{QStringLiteral("--json")});
    const FirebaseCliResult listed = co_await json;
    if (listed.exitCode == 0 && firebaseJsonResultHasEntries(listed.stdoutText))
        co_return true;
    auto plain = runListing(base);
    const FirebaseCliResult result = co_await plain;
    if (result.exitCode != 0)
        co_return false;
    const QString lower = result.combinedOutput().toLower();
    if (lower.contains(QStringLiteral("no database instances")))
        co_return false;
    if (lower.contains(QStringLiteral(".firebaseio.com")) || lower.contains(QStringLiteral(".firebasedatabase.app")))
        co_return true;
    const QRegularExpression word(QStringLiteral("\\b") + QRegularExpression::escape(id.toLower()) + QStringLiteral("\\b"));
    co_return word.match(lower).hasMatch();
}

QCoro::Task<bool> FirebaseRestHelper::firestoreDatabaseExists(QString projectId)
{
    const QString id = projectId.trimmed();
    const QStringList base{QStringLiteral("firestore:databases:list"), QStringLiteral("--project"), id};
    auto json = runListing(base + QStringList{QStringLiteral("--json")});
    const FirebaseCliResult listed = co_await json;
    if (listed.exitCode == 0 && firebaseJsonResultHasEntries(listed.stdoutText))
        co_return true;
    auto plain = runListing(base);
    const FirebaseCliResult result = co_await plain;
    if (result.exitCode != 0)
        co_return false;
    co_return result.combinedOutput().toLower().contains(QStringLiteral("(default)"));
}

// ---------------------------------------------------------------- objects

std::chrono::milliseconds FirebaseRestHelper::uploadTimeout(qint64 bytes)
{
    const qint64 mebibytes = (bytes + 1024 * 1024 - 1) / (1024 * 1024);
    return requestTimeout + std::chrono::milliseconds(10000 * mebibytes);
}

std::optional<QString> FirebaseRestHelper::publicStorageObjectUrl(const QString& bucket, const QString& objectPath)
{
    const QString name = bucket.trimmed();
    if (name.isEmpty() || objectPath.isEmpty())
        return std::nullopt;
    QString object = encodeComponent(objectPath);
    object.replace(QStringLiteral("%2F"), QStringLiteral("/"));
    return storageDownloadApi() + QStringLiteral("/v0/b/") + name + QStringLiteral("/o/") + object
           + QStringLiteral("?alt=media");
}

QCoro::Task<FirebaseCliResult> FirebaseRestHelper::uploadStorageObject(QString bucket, QByteArray bytes,
                                                                       QString contentType, QString objectPath)
{
    const QString name = bucket.trimmed();
    const QString object = QString(objectPath).replace(QLatin1Char('\\'), QLatin1Char('/')).trimmed();
    if (name.isEmpty() || object.isEmpty() || bytes.isEmpty())
        co_return FirebaseCliResult{1, {}, QStringLiteral("Missing bucket, object path, or file bytes.")};
    auto tokenTask = accessTokenFromFirebaseCredentials();
    const auto token = co_await tokenTask;
    if (!token)
        co_return FirebaseCliResult{1, {}, notSignedInText};
    const QUrl address = urlWithQuery(cloudStorageApi() + QStringLiteral("/upload/storage/v1/b/") + encodeComponent(name)
                                          + QStringLiteral("/o"),
                                      {{QStringLiteral("uploadType"), QStringLiteral("media")},
                                       {QStringLiteral("name"), object}});
    auto call = httpBytes("POST", *token, address, bytes, contentType.toUtf8(), uploadTimeout(bytes.size()));
    FirebaseCliResult result = co_await call;
    if (result.exitCode != 0 && result.exitCode != 1)
        result.stderrText = QStringLiteral("HTTP %1").arg(result.exitCode);
    co_return result;
}
