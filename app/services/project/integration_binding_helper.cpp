// A project's bindings to integration providers' resources, the providers' registry and what the agent may act on.
#include "services/project/integration_binding_helper.h"

#include "infra/clock/app_clock.h"
#include "infra/file_system/atomic_file_writer.h"
#include "infra/json/json_variant.h"
#include "services/project/firebase_project_setup_helper.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <nlohmann/json.hpp>

#include <stdexcept>

using ordered_json = nlohmann::ordered_json;

namespace {

QString jsonText(const ordered_json& value)
{
    if (value.is_string())
        return QString::fromStdString(value.get<std::string>());
    if (value.is_null())
        return QString();
    return QString::fromStdString(value.dump());
}

std::optional<QString> optionalText(const ordered_json& object, const char* key)
{
    const auto found = object.find(key);
    if (found == object.end() || found->is_null())
        return std::nullopt;
    return jsonText(*found);
}

std::optional<QDateTime> isoTimeOf(const ordered_json& object, const char* key)
{
    const auto found = object.find(key);
    if (found == object.end() || !found->is_string())
        return std::nullopt;
    const QDateTime time = QDateTime::fromString(QString::fromStdString(found->get<std::string>()), Qt::ISODateWithMs);
    if (!time.isValid())
        return std::nullopt;
    return time.toUTC();
}

QString isoText(const QDateTime& time)
{
    return time.toUTC().toString(Qt::ISODateWithMs);
}

IntegrationBindingModel bindingOf(const ordered_json& object)
{
    IntegrationBindingModel binding;
    binding.providerId = object.contains("providerId") ? jsonText(object["providerId"]) : QString();
    binding.resourceId = object.contains("resourceId") ? jsonText(object["resourceId"]) : QString();
    binding.resourceName = optionalText(object, "resourceName");
    binding.identityId = optionalText(object, "identityId");
    binding.regionId = optionalText(object, "regionId");
    if (object.contains("extra") && object["extra"].is_object())
        binding.extra = JsonVariant::fromJson(object["extra"]).toMap();
    binding.updatedAt = isoTimeOf(object, "updatedAt");
    return binding;
}

ordered_json objectOf(const IntegrationBindingModel& binding)
{
    ordered_json object = ordered_json::object();
    object["providerId"] = binding.providerId.toStdString();
    object["resourceId"] = binding.resourceId.toStdString();
    const auto put = [&object](const char* key, const std::optional<QString>& value) {
        if (value && !value->isEmpty())
            object[key] = value->toStdString();
    };
    put("resourceName", binding.resourceName);
    put("identityId", binding.identityId);
    put("regionId", binding.regionId);
    if (!binding.extra.isEmpty())
        object["extra"] = JsonVariant::toJson(binding.extra);
    if (binding.updatedAt)
        object["updatedAt"] = isoText(*binding.updatedAt).toStdString();
    return object;
}

std::optional<QString> nonBlankTrimmed(const QString& text)
{
    const QString trimmed = text.trimmed();
    return trimmed.isEmpty() ? std::nullopt : std::optional<QString>(trimmed);
}

IntegrationBindingModel bindingFromConfig(const FirebaseConfigModel& config, const std::optional<QString>& identity,
                                          const QDateTime& updated)
{
    IntegrationBindingModel binding;
    binding.providerId = IntegrationBindingHelper::googleProviderId;
    binding.resourceId = config.firebaseProjectId.trimmed();
    binding.resourceName = nonBlankTrimmed(config.firebaseProjectName);
    binding.identityId = identity;
    binding.updatedAt = updated;
    return binding;
}

// The link document's "identityId" member of its app ids, as text.
std::optional<QString> identityOf(const FirebaseConfigModel& config)
{
    const QVariant identity = config.appIds.value(QStringLiteral("identityId"));
    if (!identity.isValid() || identity.isNull())
        return std::nullopt;
    return identity.toString();
}

} // namespace

IntegrationBindingModel IntegrationBindingModel::copyWith(std::optional<QString> identity,
                                                          std::optional<QDateTime> updated) const
{
    IntegrationBindingModel copy = *this;
    if (identity)
        copy.identityId = std::move(identity);
    if (updated)
        copy.updatedAt = std::move(updated);
    return copy;
}

std::optional<IntegrationBindingModel> IntegrationBindingsCacheModel::forProvider(const QString& providerId) const
{
    const QString id = providerId.trimmed();
    for (const auto& [key, binding] : bindings)
        if (key == id)
            return binding;
    return std::nullopt;
}

QString IntegrationBindingHelper::filePath(const QString& projectRoot)
{
    const QString root = QString(projectRoot).replace(QLatin1Char('\\'), QLatin1Char('/')).trimmed();
    if (root.isEmpty())
        return QString();
    return QDir(root).filePath(relativePath);
}

IntegrationBindingsCacheModel IntegrationBindingHelper::parse(const QByteArray& content)
{
    IntegrationBindingsCacheModel cache;
    ordered_json root;
    try {
        root = ordered_json::parse(content.toStdString());
    } catch (const std::exception&) {
        return cache;
    }
    if (!root.is_object())
        return cache;
    const auto bindings = root.find("bindings");
    if (bindings != root.end() && bindings->is_object())
        for (auto it = bindings->begin(); it != bindings->end(); ++it)
            if (it.value().is_object())
                cache.bindings.append({QString::fromStdString(it.key()), bindingOf(it.value())});
    cache.updatedAt = isoTimeOf(root, "updatedAt");
    return cache;
}

IntegrationBindingsCacheModel IntegrationBindingHelper::readCacheSync(const QString& projectRoot)
{
    const QString path = filePath(projectRoot);
    if (path.isEmpty())
        return {};
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return parse(file.readAll());
}

QByteArray IntegrationBindingHelper::encode(const IntegrationBindingsCacheModel& cache, const QDateTime& now)
{
    ordered_json bindings = ordered_json::object();
    for (const auto& [key, binding] : cache.bindings)
        bindings[key.toStdString()] = objectOf(binding);
    ordered_json root = ordered_json::object();
    root["bindings"] = bindings;
    root["updatedAt"] = isoText(now).toStdString();
    return QByteArray::fromStdString(root.dump()) + '\n';
}

void IntegrationBindingHelper::writeCache(const IntegrationBindingsCacheModel& cache, const QString& projectRoot)
{
    const QString path = filePath(projectRoot);
    if (path.isEmpty())
        return;
    if (!QDir().mkpath(QFileInfo(path).path()))
        throw std::runtime_error("Could not create the folder of " + path.toStdString());
    AtomicFileWriter::replaceKeepingAttributes(path, encode(cache, AppClock::instance().nowUtc()));
}

void IntegrationBindingHelper::upsertBinding(IntegrationBindingModel binding, const QString& projectRoot)
{
    IntegrationBindingsCacheModel cache = readCacheSync(projectRoot);
    binding.updatedAt = AppClock::instance().nowUtc();
    for (auto& [key, existing] : cache.bindings)
        if (key == binding.providerId) {
            existing = binding;
            writeCache(cache, projectRoot);
            return;
        }
    cache.bindings.append({binding.providerId, binding});
    writeCache(cache, projectRoot);
}

void IntegrationBindingHelper::removeBinding(const QString& providerId, const QString& projectRoot)
{
    const QString id = providerId.trimmed();
    if (id.isEmpty())
        return;
    IntegrationBindingsCacheModel cache = readCacheSync(projectRoot);
    const qsizetype before = cache.bindings.size();
    cache.bindings.removeIf([&id](const auto& entry) { return entry.first == id; });
    if (cache.bindings.size() != before)
        writeCache(cache, projectRoot);
}

std::optional<IntegrationBindingModel> IntegrationBindingHelper::linkedFirebaseBindingSync(const QString& projectRoot)
{
    std::optional<IntegrationBindingModel> binding = readCacheSync(projectRoot).forProvider(googleProviderId);
    if (binding && binding->isLinked())
        return binding;
    return std::nullopt;
}

QCoro::Task<std::optional<IntegrationBindingModel>> IntegrationBindingHelper::linkedFirebaseBinding(QString projectId,
                                                                                                  QString projectRoot)
{
    auto loading = FirebaseProjectSetupHelper::loadConfig(projectId);
    const std::optional<FirebaseConfigModel> config = co_await loading;
    if (!config)
        co_return linkedFirebaseBindingSync(projectRoot);
    if (!FirebaseProjectSetupHelper::isConfigConnected(config))
        co_return std::nullopt;
    co_return bindingFromConfig(*config, identityOf(*config), config->updatedAt);
}

QCoro::Task<std::optional<IntegrationBindingModel>> IntegrationBindingHelper::firebaseBinding(QString projectId,
                                                                                            QString projectRoot)
{
    std::optional<IntegrationBindingModel> fromFile = readCacheSync(projectRoot).forProvider(googleProviderId);
    if (fromFile && fromFile->isLinked())
        co_return fromFile;
    auto loading = FirebaseProjectSetupHelper::loadConfig(projectId);
    const std::optional<FirebaseConfigModel> config = co_await loading;
    if (config && FirebaseProjectSetupHelper::isConfigConnected(config) && !config->firebaseProjectId.trimmed().isEmpty())
        co_return bindingFromConfig(*config, identityOf(*config), config->updatedAt);
    const QString local = FirebaseProjectSetupHelper::readLocalFirebaseProjectId(projectRoot).value_or(QString()).trimmed();
    if (local.isEmpty())
        co_return std::nullopt;
    IntegrationBindingModel binding;
    binding.providerId = googleProviderId;
    binding.resourceId = local;
    co_return binding;
}

void IntegrationBindingHelper::syncFirebaseBindingFromConfig(const FirebaseConfigModel& config,
                                                             const std::optional<QString>& identityId,
                                                             const QString& projectRoot)
{
    if (!FirebaseProjectSetupHelper::isConfigConnected(config))
        return;
    upsertBinding(bindingFromConfig(config, identityId, AppClock::instance().nowUtc()), projectRoot);
}

FirebaseBridgeProjectResolution IntegrationBindingHelper::resolveBridgeProject(
    const std::optional<IntegrationBindingModel>& binding, const std::optional<QString>& requestedProjectId)
{
    FirebaseBridgeProjectResolution resolution;
    if (!binding || !binding->isLinked()) {
        resolution.blockReason = FirebaseBridgeProjectBlockReason::notLinked;
        return resolution;
    }
    const QString linked = binding->resourceId.trimmed();
    const QString requested = requestedProjectId.value_or(QString()).trimmed();
    if (!requested.isEmpty() && requested != linked) {
        resolution.blockReason = FirebaseBridgeProjectBlockReason::crossProject;
        resolution.boundProjectId = linked;
        return resolution;
    }
    resolution.projectId = linked;
    return resolution;
}

const QList<IntegrationSpecModel>& IntegrationRegistryHelper::all()
{
    static const QList<IntegrationSpecModel> registry{
        {QStringLiteral("google"),
         QStringLiteral("Google (Firebase)"),
         true,
         false,
         QStringLiteral("orvane-firebase"),
         48,
         {
             {QStringLiteral("firestore_delete_database"), QStringLiteral("Destructive — not allowed from Orvane agent.")},
             {QStringLiteral("auth_update_user"), QStringLiteral("Auth user mutation — use Connect Firebase or console.")},
             {QStringLiteral("messaging_send_message"), QStringLiteral("FCM send — not allowed from Orvane agent.")},
             {QStringLiteral("firebase_logout"), QStringLiteral("Use Integrations to sign out of Firebase.")},
             {QStringLiteral("firebase_list_projects"),
              QStringLiteral("Orvane binds one Firebase project per app — do not browse other projects.")},
             {QStringLiteral("firebase_create_project"),
              QStringLiteral("Use Orvane Connect Firebase to create or link a project.")},
             {QStringLiteral("firebase_init"),
              QStringLiteral("Use orvane_firebase_services — firebase_init skips the region picker.")},
             {QStringLiteral("firebase_get_project"),
              QStringLiteral("Orvane binds one Firebase project per app — use Connect binding, not MCP env.")},
             {QStringLiteral("firebase_get_environment"),
              QStringLiteral("Can leak another app active project from shared CLI configstore.")},
             {QStringLiteral("firebase_update_environment"),
              QStringLiteral("Must not switch Firebase MCP to another project from the agent.")},
         }},
        {QStringLiteral("github"), QStringLiteral("GitHub"), false, true, std::nullopt, 0, {}},
    };
    return registry;
}

QList<IntegrationSpecModel> IntegrationRegistryHelper::activeSpecs()
{
    QList<IntegrationSpecModel> active;
    for (const IntegrationSpecModel& entry : all())
        if (entry.enabled)
            active << entry;
    return active;
}

std::optional<IntegrationSpecModel> IntegrationRegistryHelper::specFor(const QString& providerId)
{
    const QString id = providerId.trimmed().toLower();
    for (const IntegrationSpecModel& entry : all())
        if (entry.id == id)
            return entry;
    return std::nullopt;
}

QStringList IntegrationRegistryHelper::deniedToolNamesFor(const IntegrationSpecModel& entry)
{
    QStringList names;
    for (const IntegrationToolPolicyRule& rule : entry.deniedTools)
        names << rule.toolName;
    return names;
}
