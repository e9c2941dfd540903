#pragma once
// Token estimates of texts as the assistant budgets with them: the count of
// the encoding that fits the model, cached per text and scaled by a factor
// learned from the usage the agent reports after its runs.
//
// The program holds one estimator with its calibration (the skills' runtime,
// OrvaneSkillRuntime) and hands it to what counts; a test makes its own.
//
// The estimator never throws: text that spells a special token of the
// encoding is counted as ordinary text. The cache holds 512 counts, keyed by
// a 64-bit cryptographic digest of the text together with its length and the
// encoding, so two different texts never share a count in practice.

#include <QHash>
#include <QString>

#include <deque>
#include <optional>
#include <unordered_map>

enum class AiTokenizerProfile { cl100k, o200k };

namespace AiTokenizerProfileResolver {
// o200k for catalog models of the gpt and gptOss families; cl100k otherwise.
AiTokenizerProfile forModelId(const std::optional<QString>& modelId);
} // namespace AiTokenizerProfileResolver

class GetStorageHelper;

class AiTokenCalibration {
public:
    static constexpr const char* storageKey = "ai_token_calibration_v1";
    static constexpr double minRatio = 0.55;
    static constexpr double maxRatio = 2.4;
    static constexpr double learningRate = 0.15;

    // Reads the stored factors on first use.
    AiTokenCalibration() = default;
    AiTokenCalibration(const AiTokenCalibration&) = delete;
    AiTokenCalibration& operator=(const AiTokenCalibration&) = delete;

    // The local store the factors are kept in; the program hands over its own
    // at start. Without one (or before it is open) nothing is read or kept.
    void setStorage(GetStorageHelper* storage) { m_storage = storage; }

    // 0 for counts of 0 or less; else the count times the factor, rounded.
    int apply(int count, const std::optional<QString>& modelId);
    // The model's own factor, else the overall one, else 1.0.
    double factorFor(const std::optional<QString>& modelId);
    void recordSample(int actualTokens, int estimatedTokens, const std::optional<QString>& modelId);

    // Forgets the learned state and reads the store again on next use (tests).
    void resetForTesting();

private:
    void ensureLoaded();
    void persist() const;

    GetStorageHelper* m_storage = nullptr;
    bool m_loaded = false;
    QHash<QString, double> m_factors;
    QHash<QString, int> m_sampleCounts;
};

class AiTokenEstimator {
public:
    static constexpr int cacheCapacity = 512;
    static constexpr qsizetype wholeTextLimit = 120000;
    static constexpr qsizetype sampleChars = 24000;

    AiTokenEstimator() = default;
    AiTokenEstimator(const AiTokenEstimator&) = delete;
    AiTokenEstimator& operator=(const AiTokenEstimator&) = delete;

    // The factors every estimate is scaled by; the assistant's budget records
    // the usage the agent reports into them.
    AiTokenCalibration& calibration() { return m_calibration; }

    // 0 for an empty text.
    int estimate(const QString& text, const std::optional<QString>& modelId = std::nullopt);
    // The count before calibration; never throws.
    static int rawCount(const QString& text, AiTokenizerProfile profile);

    // Cache introspection for tests.
    int cachedCount() const { return int(m_order.size()); }
    int misses() const { return m_misses; }

private:
    struct Key {
        quint64 digest = 0;
        qsizetype length = 0;
        int profile = 0;
        bool operator==(const Key&) const = default;
    };
    struct KeyHash {
        std::size_t operator()(const Key& key) const noexcept { return std::size_t(key.digest); }
    };

    AiTokenCalibration m_calibration;
    std::unordered_map<Key, int, KeyHash> m_cache;
    std::deque<Key> m_order;
    int m_misses = 0;
};
