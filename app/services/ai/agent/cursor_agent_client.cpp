/*
 * Answers whether the agent can take a turn, fills the model catalog and works out the model
 * parameters of a send. validateApiKey gets the sidecar running, asks its health and, for a
 * personal account key, goes on to warmModelCatalog, which stores the fetched list through
 * CursorModelCatalogHelper. listModels hands a fetched list straight to its caller instead. Of the
 * two static functions, modelParamsFor gives a model's defaults and resolveSendModelParams lays
 * the turn's own parameters over them.
 */
#include "services/ai/agent/cursor_agent_client.h"

#include "infra/error/error_text.h"
#include "remote/cursor/cursor_grpc_client.h"
#include "services/ai/tools/cursor_api_key_resolver.h"
#include "services/ai/models/cursor_model_catalog_helper.h"
#include "services/ai/tools/cursor_sidecar_process.h"
#include "infra/clock/app_clock.h"
#include "infra/logging/log_categories.h"

#include <QDebug>
#include <QVariantMap>

CursorAgentClient::CursorAgentClient(CursorGrpcClient& grpc, CursorSidecarProcess& sidecar)
    : m_grpc(grpc)
    , m_sidecar(sidecar)
{
}

QCoro::Task<std::optional<QString>> CursorAgentClient::validateApiKey()
{
    try {
        auto running = m_sidecar.ensureRunning(true);
        co_await running;
        auto health = m_grpc.health();
        const CursorHealth answer = co_await health;
        // The call can succeed and still count as a failure: an answer with no version is reported
        // as unhealthy.
        if (answer.version.isEmpty())
            co_return QStringLiteral("sidecar_unhealthy");
        if (CursorApiKeyResolver::resolve().source == CursorApiKeySource::personalAccount) {
            // A listing that fails is logged in there and does not turn this check into a failure.
            auto warm = warmModelCatalog();
            co_await warm;
        }
        co_return std::nullopt;
    } catch (const std::exception& error) {
        co_return ErrorText::of(error);
    }
}

QCoro::Task<void> CursorAgentClient::warmModelCatalog()
{
    if (!CursorModelCatalogHelper::shouldRefresh())
        co_return;
    for (int attempt = 0; attempt < warmUpAttempts; ++attempt) {
        try {
            auto listing = m_grpc.listModels(QString());
            const QList<CursorModelDefinition> models = co_await listing;
            if (!models.isEmpty()) {
                CursorModelCatalogHelper::replaceCache(models);
                co_return;
            }
        } catch (const std::exception& error) {
            qCWarning(lcAgent).noquote() << QStringLiteral("CursorAgentClient.warmModelCatalog: ") + ErrorText::of(error);
        }
        // An empty list counts as a miss, as an exception does. With two attempts there is one
        // pause of 400 ms and none after the last; if both miss, replaceCache is not called.
        if (attempt + 1 < warmUpAttempts) {
            auto pause = AppClock::instance().delay(warmUpRetryDelay);
            co_await pause;
        }
    }
}

QCoro::Task<QList<CursorModelDefinition>> CursorAgentClient::listModels()
{
    auto running = m_sidecar.ensureRunning(true);
    co_await running;
    const CursorApiKeyResolution resolution = CursorApiKeyResolver::resolve();
    // A key from another source is not passed on; the listing then goes out with an empty key.
    const QString key = resolution.source == CursorApiKeySource::personalAccount ? resolution.key.value_or(QString()) : QString();
    auto listing = m_grpc.listModels(key);
    co_return co_await listing;
}

std::optional<QVariantList> CursorAgentClient::modelParamsFor(const QString& modelId)
{
    // Case matters: " composer-x" matches once trimmed, "Composer-x" does not.
    if (!modelId.trimmed().startsWith(QLatin1String("composer")))
        return std::nullopt;
    return QVariantList{QVariantMap{{QStringLiteral("id"), QStringLiteral("fast")}, {QStringLiteral("value"), QStringLiteral("false")}}};
}

std::optional<QVariantList> CursorAgentClient::resolveSendModelParams(const QString& modelId,
                                                                      const std::optional<AiCursorTurnModelParams>& turnParams)
{
    const QVariantList turn = turnParams ? turnParams->toSdkParams() : QVariantList();
    const std::optional<QVariantList> defaults = modelParamsFor(modelId);
    if (turn.isEmpty())
        return defaults;
    QStringList order;
    QHash<QString, QVariantMap> byId;
    const auto add = [&](const QVariantList& entries) {
        for (const QVariant& entry : entries) {
            const QVariantMap map = entry.toMap();
            const QString id = map.value(QStringLiteral("id")).toString().trimmed();
            if (id.isEmpty())
                continue;
            // An id seen again replaces the whole earlier map but keeps its place: defaults
            // [fast=false] with a turn of [effort=high, fast=true] give [fast=true, effort=high].
            if (!byId.contains(id))
                order.append(id);
            byId.insert(id, map);
        }
    };
    if (defaults)
        add(*defaults);
    add(turn);
    QVariantList merged;
    for (const QString& id : order)
        merged.append(byId.value(id));
    return merged;
}
