/*
 * Checks the token estimator against the real cl100k tokenizer. A text is counted raw, whole or by
 * a sample of its start, the raw count is cached, and a learned factor per model scales it on the
 * way out. The factors live in a key-value store, which the fixture opens in a temporary folder
 * and hands to the calibration before a test body runs. Until a sample is recorded the factor is
 * 1.0, which is why the first tests can compare estimates with plain tokenizer counts.
 */
#include "services/ai/core/ai_token_estimator.h"

#include "controller/app_controllers/app_controllers.h"
#include "kernels/tokenizer/special_tokens_set.h"
#include "kernels/tokenizer/tiktoken.h"
#include "kernels/tokenizer/tiktoken_encoder.h"
#include "infra/locale/get_storage_helper.h"
#include "support/coro_test.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>

namespace {

// The reference count. It uses the plain encode, which throws on special-token text, so pass it
// ordinary text only.
int cl100k(const QString& text)
{
    return int(Tiktoken::getEncoder(TiktokenEncodingType::cl100k_base).encode(text).size());
}

// Member order matters. The storage takes its path from the folder, so the folder is declared
// first, and the estimator, which is given a pointer to the storage, comes last and is destroyed
// first.
class TokenEstimation : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The store must be loaded before the calibration gets it. If it is not ready, the fatal
        // assert ends the setup and GoogleTest skips the test body.
        runTask(storage.init());
        ASSERT_TRUE(storage.isReady());
        estimator.calibration().setStorage(&storage);
    }

    // The store the factors are kept in, in a folder of its own.
    QTemporaryDir storeFolder;
    GetStorageHelper storage{storeFolder.path()};
    AiTokenEstimator estimator;
};

} // namespace

TEST_F(TokenEstimation, CountsWithTheExactTokenizerAndNeverThrowsOnSpecialTokenText)
{
    const int cachedBefore = estimator.cachedCount();
    EXPECT_EQ(estimator.estimate(QString()), 0);
    EXPECT_EQ(estimator.cachedCount(), cachedBefore) << "an empty text never reaches the cache";

    const QString code = QStringLiteral("int main() {\n    return std::printf(\"h\u00e9llo %d\\n\", 42);\n}\n");
    EXPECT_EQ(estimator.estimate(code), cl100k(code));
    EXPECT_EQ(estimator.estimate(code, QStringLiteral("claude-sonnet-5")), cl100k(code));
    EXPECT_EQ(AiTokenizerProfileResolver::forModelId(QStringLiteral("claude-sonnet-5")), AiTokenizerProfile::cl100k);
    EXPECT_EQ(AiTokenizerProfileResolver::forModelId(std::nullopt), AiTokenizerProfile::cl100k);

    // The tokenizer refuses special-token text; the estimate counts it as ordinary text.
    const QString special = QStringLiteral("before <|endoftext|> after <|fim_prefix|>");
    EXPECT_THROW(Tiktoken::getEncoder(TiktokenEncodingType::cl100k_base).encode(special), std::exception);
    // This must return a count where the encode above threw. The expected value comes from
    // encoding with an empty set of special tokens, which treats both markers as plain characters.
    const int count = estimator.estimate(special);
    const auto ordinary = Tiktoken::getEncoder(TiktokenEncodingType::cl100k_base)
                              .coreBPE()
                              .encodeNative(special, SpecialTokensSet::empty())
                              .tokens.size();
    EXPECT_EQ(count, int(ordinary));
    EXPECT_GT(count, 8) << "special-token text is split like ordinary text, not one id";
}

TEST_F(TokenEstimation, LongTextsAreSampledAboveTheLimit)
{
    // The first 24000 characters are dense; the rest is sparse, so a sampled
    // count differs clearly from a whole one.
    const QString head = QString::fromUtf8("\u4e2d\u6587 ").repeated(8000);
    // Three UTF-16 units repeated 8000 times fill the sampled part exactly; the size checks keep
    // the numbers below honest if the text is changed.
    ASSERT_EQ(head.size(), 24000);
    const QString whole = head + QString(120000 - 24000, u'a');
    // Exactly 120000 characters is still counted whole; the limit itself is included.
    ASSERT_EQ(whole.size(), AiTokenEstimator::wholeTextLimit);
    EXPECT_EQ(AiTokenEstimator::rawCount(whole, AiTokenizerProfile::cl100k), cl100k(whole));

    // One character more switches to sampling: the count of the first 24000 characters is scaled
    // by 120001 / 24000, about 5.00004, and rounded.
    const QString sampled = whole + QStringLiteral("a");
    const int headTokens = cl100k(head);
    EXPECT_EQ(AiTokenEstimator::rawCount(sampled, AiTokenizerProfile::cl100k),
              int(std::lround(headTokens * (120001.0 / 24000.0))));
    EXPECT_NE(AiTokenEstimator::rawCount(sampled, AiTokenizerProfile::cl100k), cl100k(sampled));
}

TEST_F(TokenEstimation, TheCacheHolds512AndEvictsTheOldest)
{
    const auto text = [](int i) { return QStringLiteral("cache probe text number %1").arg(i); };
    // The loop includes the capacity itself, so it feeds 513 different texts, one more than fits.
    for (int i = 0; i <= AiTokenEstimator::cacheCapacity; ++i)
        estimator.estimate(text(i));
    EXPECT_EQ(estimator.cachedCount(), AiTokenEstimator::cacheCapacity);
    // The newest text is probed first because looking up text 0 is a miss that puts a new entry
    // into the full cache.
    int misses = estimator.misses();
    estimator.estimate(text(AiTokenEstimator::cacheCapacity));
    EXPECT_EQ(estimator.misses(), misses) << "the newest text is still cached";
    estimator.estimate(text(0));
    EXPECT_EQ(estimator.misses(), misses + 1) << "the 513th text evicted the first";
}

TEST_F(TokenEstimation, CalibrationLearnsClampsAndPersists)
{
    AiTokenCalibration& calibration = estimator.calibration();
    EXPECT_DOUBLE_EQ(calibration.factorFor(QStringLiteral("claude-sonnet-5")), 1.0);
    const QString text = QStringLiteral("calibrated text for the estimate");
    const int raw = cl100k(text);
    EXPECT_EQ(estimator.estimate(text, QStringLiteral("claude-sonnet-5")), raw);

    // The ratio 1200 / 1000 = 1.2 moves the factor only 15% of the way: 1.0 + 0.15 * 0.2 = 1.03.
    // The spaces around the id are trimmed, and the sample also moves the factor used when no
    // model is given.
    calibration.recordSample(1200, 1000, QStringLiteral(" claude-sonnet-5 "));
    EXPECT_DOUBLE_EQ(calibration.factorFor(QStringLiteral("claude-sonnet-5")), 1.03);
    EXPECT_DOUBLE_EQ(calibration.factorFor(std::nullopt), 1.03);
    EXPECT_EQ(calibration.apply(1000, QStringLiteral("claude-sonnet-5")), 1030);
    EXPECT_EQ(estimator.estimate(text, QStringLiteral("claude-sonnet-5")), int(std::lround(raw * 1.03)))
        << "a cached text gets the new factor at once";

    // The ratio 5 is cut to 2.4, giving 1.0 + 0.15 * 1.4 = 1.21. A model's first sample therefore
    // starts from 1.0, not from the shared 1.03.
    calibration.recordSample(5000, 1000, QStringLiteral("gpt-x"));
    EXPECT_DOUBLE_EQ(calibration.factorFor(QStringLiteral("gpt-x")), 1.21) << "the ratio is clamped to 2.4";
    EXPECT_DOUBLE_EQ(calibration.factorFor(QStringLiteral("unseen")), calibration.factorFor(std::nullopt));
    calibration.recordSample(0, 1000, QStringLiteral("gpt-x"));
    calibration.recordSample(1000, -1, QStringLiteral("gpt-x"));
    EXPECT_DOUBLE_EQ(calibration.factorFor(QStringLiteral("gpt-x")), 1.21) << "samples without both counts are ignored";
    EXPECT_EQ(calibration.apply(0, std::nullopt), 0);

    // The empty key holds the shared entry. It counts 2, one for each model's valid sample; the
    // two ignored samples left no trace.
    const QVariantMap stored = storage.getByKey(AiTokenCalibration::storageKey).toMap();
    EXPECT_EQ(stored.value("sampleCounts").toMap().value(""), 2);
    EXPECT_EQ(stored.value("sampleCounts").toMap().value("claude-sonnet-5"), 1);

    calibration.resetForTesting();
    EXPECT_DOUBLE_EQ(calibration.factorFor(QStringLiteral("gpt-x")), 1.21) << "the factors survive a restart";

    // The reset makes the next lookup read the store again. The text "2" is not taken as a number,
    // so the shared factor falls back to 1.0, and a sampleCounts of the wrong type does not cost
    // the valid factor of "m".
    storage.setByKey(AiTokenCalibration::storageKey,
                                          QVariantMap{{"factors", QVariantMap{{"", "2"}, {"m", 1.5}}}, {"sampleCounts", 3}});
    calibration.resetForTesting();
    EXPECT_DOUBLE_EQ(calibration.factorFor(std::nullopt), 1.0) << "entries that are not numbers are skipped";
    EXPECT_DOUBLE_EQ(calibration.factorFor(QStringLiteral("m")), 1.5);
    storage.setByKey(AiTokenCalibration::storageKey, QStringLiteral("junk"));
    calibration.resetForTesting();
    EXPECT_DOUBLE_EQ(calibration.factorFor(QStringLiteral("m")), 1.0);
}
