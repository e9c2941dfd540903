#include "services/ai/core/ai_token_estimator.h"

#include "kernels/tokenizer/special_tokens_set.h"
#include "kernels/tokenizer/tiktoken.h"
#include "kernels/tokenizer/tiktoken_encoder.h"
#include "infra/locale/get_storage_helper.h"
#include "services/ai/models/ai_model_catalog.h"
#include "infra/json/json_variant.h"

#include <QCryptographicHash>
#include <QVariantMap>
#include <QtEndian>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>

AiTokenizerProfile AiTokenizerProfileResolver::forModelId(const std::optional<QString>& modelId)
{
    if (!modelId || modelId->trimmed().isEmpty())
        return AiTokenizerProfile::cl100k;
    const std::optional<AiModelOption> model = AiModelCatalog::findById(*modelId);
    if (model && (model->family == AiModelFamily::gpt || model->family == AiModelFamily::gptOss))
        return AiTokenizerProfile::o200k;
    return AiTokenizerProfile::cl100k;
}

// --- Calibration

void AiTokenCalibration::resetForTesting()
{
    m_loaded = false;
    m_factors.clear();
    m_sampleCounts.clear();
}

namespace {
// Stored values come back from JSON: a number is what JSON calls one (not a
// flag, not a numeric text).
bool isNumber(const QVariant& value)
{
    try {
        return JsonVariant::toJson(value).is_number();
    } catch (...) {
        return false;
    }
}
} // namespace

void AiTokenCalibration::ensureLoaded()
{
    if (m_loaded)
        return;
    if (!m_storage || !m_storage->isReady())
        return;
    m_loaded = true;
    const QVariant stored = m_storage->getByKey(QLatin1String(storageKey));
    if (stored.typeId() != QMetaType::QVariantMap)
        return;
    const QVariantMap map = stored.toMap();
    const QVariantMap factors = map.value(QStringLiteral("factors")).toMap();
    for (auto it = factors.begin(); it != factors.end(); ++it)
        if (isNumber(it.value()) && std::isfinite(it.value().toDouble()))
            m_factors.insert(it.key(), it.value().toDouble());
    const QVariantMap counts = map.value(QStringLiteral("sampleCounts")).toMap();
    for (auto it = counts.begin(); it != counts.end(); ++it)
        if (isNumber(it.value()) && std::isfinite(it.value().toDouble()))
            m_sampleCounts.insert(it.key(), int(std::lround(it.value().toDouble())));
}

void AiTokenCalibration::persist() const
{
    if (!m_storage || !m_storage->isReady())
        return;
    QVariantMap factors;
    for (auto it = m_factors.begin(); it != m_factors.end(); ++it)
        factors.insert(it.key(), it.value());
    QVariantMap counts;
    for (auto it = m_sampleCounts.begin(); it != m_sampleCounts.end(); ++it)
        counts.insert(it.key(), it.value());
    m_storage->setByKey(QLatin1String(storageKey),
                        QVariantMap{{QStringLiteral("factors"), factors}, {QStringLiteral("sampleCounts"), counts}});
}

double AiTokenCalibration::factorFor(const std::optional<QString>& modelId)
{
    ensureLoaded();
    const QString id = modelId.value_or(QString());
    if (const auto own = m_factors.constFind(id); own != m_factors.cend())
        return *own;
    return m_factors.value(QString(), 1.0);
}

int AiTokenCalibration::apply(int count, const std::optional<QString>& modelId)
{
    if (count <= 0)
        return 0;
    return int(std::lround(double(count) * factorFor(modelId)));
}

void AiTokenCalibration::recordSample(int actualTokens, int estimatedTokens, const std::optional<QString>& modelId)
{
    if (actualTokens <= 0 || estimatedTokens <= 0)
        return;
    ensureLoaded();
    const double ratio = std::clamp(double(actualTokens) / double(estimatedTokens), minRatio, maxRatio);
    QStringList ids{QString()};
    const QString model = modelId.value_or(QString()).trimmed();
    if (!model.isEmpty())
        ids.append(model);
    for (const QString& id : ids) {
        const double old = m_factors.value(id, 1.0);
        m_factors.insert(id, old + (ratio - old) * learningRate);
        m_sampleCounts.insert(id, m_sampleCounts.value(id) + 1);
    }
    persist();
}

// --- Estimator

int AiTokenEstimator::rawCount(const QString& text, AiTokenizerProfile profile)
{
    const TiktokenEncodingType type =
        profile == AiTokenizerProfile::o200k ? TiktokenEncodingType::o200k_base : TiktokenEncodingType::cl100k_base;
    const auto count = [&](QStringView piece) -> qsizetype {
        try {
            // No special token is allowed, so their texts count as ordinary text.
            return qsizetype(Tiktoken::getEncoder(type).coreBPE().encodeNative(piece, SpecialTokensSet::empty()).tokens.size());
        } catch (...) {
            return (piece.size() + 3) / 4;
        }
    };
    if (text.size() <= wholeTextLimit)
        return int(count(text));
    const qsizetype sampled = count(QStringView(text).left(sampleChars));
    return int(std::lround(double(sampled) * (double(text.size()) / double(sampleChars))));
}

int AiTokenEstimator::estimate(const QString& text, const std::optional<QString>& modelId)
{
    if (text.isEmpty())
        return 0;
    const AiTokenizerProfile profile = AiTokenizerProfileResolver::forModelId(modelId);
    const QByteArray digest = QCryptographicHash::hash(
        QByteArrayView(reinterpret_cast<const char*>(text.constData()), text.size() * qsizetype(sizeof(QChar))),
        QCryptographicHash::Blake2b_256);
    const Key key{qFromLittleEndian<quint64>(digest.constData()), text.size(), int(profile)};
    int raw = 0;
    if (const auto found = m_cache.find(key); found != m_cache.end()) {
        raw = found->second;
    } else {
        ++m_misses;
        raw = rawCount(text, profile);
        if (int(m_order.size()) >= cacheCapacity) {
            m_cache.erase(m_order.front());
            m_order.pop_front();
        }
        m_cache.emplace(key, raw);
        m_order.push_back(key);
    }
    return m_calibration.apply(raw, modelId);
}
