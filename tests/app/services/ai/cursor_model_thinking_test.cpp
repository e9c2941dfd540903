#include "services/ai/models/cursor_model_catalog_helper.h"
#include "services/ai/models/cursor_model_thinking_helper.h"
#include "services/ai/models/ai_model_catalog.h"

#include <gtest/gtest.h>

namespace {
QString s(const char* text)
{
    return QString::fromUtf8(text);
}

using E = AiModelEffort;

// One agent model "m" whose only parameter is the given thinking parameter,
// and "fm" with a fast switch beside it.
class CursorModelThinkingTest : public ::testing::Test {
protected:
    void TearDown() override { CursorModelCatalogHelper::clearCache(); }

    static void define(const QStringList& values, const QString& parameterId = QStringLiteral("thinking"))
    {
        CursorModelCatalogHelper::replaceCache({
            {s("m"), {{parameterId, values}}},
            {s("fm"), {{s("FAST"), {s("false"), s("true")}}, {parameterId, values}}},
        });
    }

    static CursorModelThinkingCapabilities capabilities() { return CursorModelThinkingHelper::capabilitiesForAgentModel(s("m")); }

    static AiCursorTurnModelParams resolve(bool thinkingOn, E effort = E::medium, bool maxMode = false, bool fast = false,
                                           const char* model = "m")
    {
        return AiCursorTurnModelParamsResolver::resolve(false, s("agent"), fast, maxMode, s(model), QString(), effort,
                                                        QString(), thinkingOn);
    }

    static std::optional<QString> sentValue(bool thinkingOn, E effort = E::medium, bool maxMode = false)
    {
        return resolve(thinkingOn, effort, maxMode).thinkingValue;
    }
};
} // namespace

TEST_F(CursorModelThinkingTest, CapabilitiesFromTheParameterValues)
{
    struct Row {
        QStringList values;
        CursorModelThinkingCapabilities expected;
    };
    const auto toggleOnly = CursorModelThinkingCapabilities::toggleOnly();
    const auto none = CursorModelThinkingCapabilities::none();
    const Row rows[] = {
        {{s("low"), s("medium"), s("high")}, {false, true, {E::low, E::medium, E::high}}},
        {{s("off"), s("low"), s("high")}, {true, false, {E::low, E::high}}},
        {{s("false"), s("true")}, toggleOnly},
        {{s("minimal"), s("high")}, toggleOnly},
        {{s("high")}, {false, true, {E::high}}},
        {{s("true")}, none},
        {{}, none},
        // Spellings fold onto one level, in first-seen order.
        {{s(" XHIGH "), s("Med"), s("extra_high"), s("medium"), s("None")}, {true, false, {E::extraHigh, E::medium}}},
    };
    for (const Row& row : rows) {
        define(row.values);
        EXPECT_EQ(capabilities(), row.expected) << row.values.join(u',').toStdString();
    }
    EXPECT_EQ(CursorModelThinkingHelper::capabilitiesForAgentModel(s("unknown")), none);

    // Any of the thinking parameter names counts; others do not.
    define({s("low"), s("high")}, s("Reasoning_Effort"));
    EXPECT_EQ(capabilities().effortLevels, QList<E>({E::low, E::high}));
    define({s("low"), s("high")}, s("temperature"));
    EXPECT_EQ(capabilities(), none);
}

TEST_F(CursorModelThinkingTest, OptionQueriesUseTheAgentModelId)
{
    CursorModelCatalogHelper::clearCache();
    const AiModelOption sonnet = *AiModelCatalog::findById(s("claude-sonnet-5"));
    EXPECT_TRUE(CursorModelThinkingHelper::supportsThinkingToggle(sonnet));
    EXPECT_TRUE(CursorModelThinkingHelper::supportsEffort(sonnet));
    const AiModelOption qwen = *AiModelCatalog::findById(s("qwen3-coder-maas"));
    EXPECT_EQ(CursorModelThinkingHelper::capabilitiesFor(qwen), CursorModelThinkingCapabilities::none());

    define({s("high")});
    AiModelOption single = sonnet;
    single.firebaseModelId = s("m");
    EXPECT_FALSE(CursorModelThinkingHelper::supportsEffort(single));
    EXPECT_FALSE(CursorModelThinkingHelper::supportsThinkingToggle(single));
}

TEST_F(CursorModelThinkingTest, ResolvedValues)
{
    define({s("low"), s("medium"), s("high")});
    // "xhigh" is asked for and the nearest offered value is sent.
    EXPECT_EQ(sentValue(true, E::extraHigh), s("high"));
    EXPECT_EQ(sentValue(true, E::low), s("low"));
    // An always-thinking model has no off word: its lowest value.
    EXPECT_EQ(sentValue(false), s("low"));

    define({s("off"), s("low"), s("high")});
    EXPECT_EQ(sentValue(false), s("off"));
    EXPECT_EQ(sentValue(true, E::medium), s("low"));

    define({s("false"), s("true")});
    EXPECT_EQ(sentValue(false), s("false"));
    EXPECT_EQ(sentValue(true, E::medium), s("true"));

    define({s("true"), s("minimal"), s("high")});
    EXPECT_EQ(sentValue(false), s("minimal"));

    // Every off word lands on "true": the lowest value instead.
    define({s("true"), s("max")});
    EXPECT_EQ(sentValue(false), s("true"));

    // MAX mode sends the last listed value whatever the effort.
    define({s("high"), s("low")});
    EXPECT_EQ(sentValue(false, E::low, true), s("low"));
    EXPECT_EQ(sentValue(true, E::low, true), s("low"));
}

TEST_F(CursorModelThinkingTest, ResolvedParameters)
{
    define({s("off"), s("low"), s("high")}, s("reasoning"));
    const AiCursorTurnModelParams fastAndThinking = resolve(true, E::high, false, true, "fm");
    EXPECT_TRUE(fastAndThinking.fast);
    EXPECT_EQ(fastAndThinking.thinkingParameterId, s("reasoning"));
    EXPECT_EQ(fastAndThinking.thinkingValue, s("high"));
    EXPECT_EQ(fastAndThinking.toSdkParams(),
              QVariantList({QVariantMap{{s("id"), s("fast")}, {s("value"), s("true")}},
                            QVariantMap{{s("id"), s("reasoning")}, {s("value"), s("high")}}}));
    // MAX mode never asks for the fast variant; no fast switch, no fast.
    EXPECT_FALSE(resolve(true, E::high, true, true, "fm").fast);
    EXPECT_FALSE(resolve(true, E::high, false, true, "m").fast);

    // No definition: the empty parameters.
    const AiCursorTurnModelParams none = resolve(true, E::high, false, true, "unknown");
    EXPECT_EQ(none, AiCursorTurnModelParams());
    EXPECT_TRUE(none.isEmpty());
    EXPECT_TRUE(none.toSdkParams().isEmpty());

    // A fast switch alone.
    CursorModelCatalogHelper::clearCache();
    const AiCursorTurnModelParams composer = resolve(true, E::high, false, true, "composer-2.5");
    EXPECT_EQ(composer, (AiCursorTurnModelParams{true, std::nullopt, std::nullopt}));
    EXPECT_FALSE(composer.isEmpty());
}

TEST(AiCursorTurnModelParams, SdkParamsAreTrimmedAndSkipBlanks)
{
    EXPECT_TRUE((AiCursorTurnModelParams{false, s("thinking"), s("   ")}).toSdkParams().isEmpty());
    EXPECT_TRUE((AiCursorTurnModelParams{false, s(" "), s("high")}).toSdkParams().isEmpty());
    EXPECT_TRUE((AiCursorTurnModelParams{false, std::nullopt, s("high")}).toSdkParams().isEmpty());
    EXPECT_FALSE((AiCursorTurnModelParams{false, std::nullopt, s("high")}).isEmpty());
    EXPECT_EQ((AiCursorTurnModelParams{false, s(" thinking "), s(" high ")}).toSdkParams(),
              QVariantList({QVariantMap{{s("id"), s("thinking")}, {s("value"), s("high")}}}));
}
