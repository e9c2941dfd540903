/*
 * Checks how the values a Cursor model lists for its thinking parameter become capabilities, and
 * which parameters a turn then sends. The fixture's define() writes two models into the static
 * catalog cache, and the helper and resolver calls read them back by model id, so it must run
 * before the checks that depend on it. The cache outlives each fixture object and is cleared after
 * every fixture test. The closing test builds parameter structs by hand and needs no cache.
 */
#include "services/ai/models/cursor_model_catalog_helper.h"
#include "services/ai/models/cursor_model_thinking_helper.h"
#include "services/ai/models/ai_model_catalog.h"

#include <gtest/gtest.h>

namespace {
QString u8(const char* text)
{
    return QString::fromUtf8(text);
}

using E = AiModelEffort;

// One agent model "m" whose only parameter is the given thinking parameter,
// and "fm" with a fast switch beside it.
class CursorModelThinkingTest : public ::testing::Test {
protected:
    // The cache is static, so without this the models "m" and "fm" would still be there for
    // whichever test runs next in the process.
    void TearDown() override { CursorModelCatalogHelper::clearCache(); }

    // Replaces the whole cache, so a second call in one test drops the values of the first. The
    // switch is spelled "FAST" here although the resolver's output says "fast", which also covers
    // matching in any case.
    static void define(const QStringList& values, const QString& parameterId = QStringLiteral("thinking"))
    {
        CursorModelCatalogHelper::replaceCache({
            {u8("m"), {{parameterId, values}}},
            {u8("fm"), {{u8("FAST"), {u8("false"), u8("true")}}, {parameterId, values}}},
        });
    }

    static CursorModelThinkingCapabilities capabilities() { return CursorModelThinkingHelper::capabilitiesForAgentModel(u8("m")); }

    static AiCursorTurnModelParams resolve(bool thinkingOn, E effort = E::medium, bool maxMode = false, bool fast = false,
                                           const char* model = "m")
    {
        // The mode and the empty strings stay fixed, so a change in the result comes from
        // thinking, effort, fast, MAX mode or the model id.
        return AiCursorTurnModelParamsResolver::resolve(false, u8("agent"), fast, maxMode, u8(model), QString(), effort,
                                                        QString(), thinkingOn);
    }

    // An empty optional compares unequal to any string, so a check against a value also fails when
    // no thinking value was resolved.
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
    // In the rows written out in braces, the first flag is true when the list has an off word, the
    // second when it has levels but no off word. In the last row " XHIGH " and "extra_high" both
    // give extraHigh, "Med" and "medium" both give medium, and "None" is the off word, so five
    // values leave two levels.
    const Row rows[] = {
        {{u8("low"), u8("medium"), u8("high")}, {false, true, {E::low, E::medium, E::high}}},
        {{u8("off"), u8("low"), u8("high")}, {true, false, {E::low, E::high}}},
        {{u8("false"), u8("true")}, toggleOnly},
        {{u8("minimal"), u8("high")}, toggleOnly},
        {{u8("high")}, {false, true, {E::high}}},
        {{u8("true")}, none},
        {{}, none},
        // Spellings fold onto one level, in first-seen order.
        {{u8(" XHIGH "), u8("Med"), u8("extra_high"), u8("medium"), u8("None")}, {true, false, {E::extraHigh, E::medium}}},
    };
    for (const Row& row : rows) {
        define(row.values);
        EXPECT_EQ(capabilities(), row.expected) << row.values.join(u',').toStdString();
    }
    EXPECT_EQ(CursorModelThinkingHelper::capabilitiesForAgentModel(u8("unknown")), none);

    // Any of the thinking parameter names counts; others do not.
    define({u8("low"), u8("high")}, u8("Reasoning_Effort"));
    EXPECT_EQ(capabilities().effortLevels, QList<E>({E::low, E::high}));
    define({u8("low"), u8("high")}, u8("temperature"));
    EXPECT_EQ(capabilities(), none);
}

TEST_F(CursorModelThinkingTest, OptionQueriesUseTheAgentModelId)
{
    // Without defined models the lookups below still find thinking support for the catalog's
    // sonnet entry, so this part must start from a cleared cache.
    CursorModelCatalogHelper::clearCache();
    const AiModelOption sonnet = *AiModelCatalog::findById(u8("claude-sonnet-5"));
    EXPECT_TRUE(CursorModelThinkingHelper::supportsThinkingToggle(sonnet));
    EXPECT_TRUE(CursorModelThinkingHelper::supportsEffort(sonnet));
    const AiModelOption qwen = *AiModelCatalog::findById(u8("qwen3-coder-maas"));
    EXPECT_EQ(CursorModelThinkingHelper::capabilitiesFor(qwen), CursorModelThinkingCapabilities::none());

    define({u8("high")});
    AiModelOption single = sonnet;
    // The copy differs from sonnet in this id alone, yet both answers turn from true to false: the
    // lookup goes by this field.
    single.firebaseModelId = u8("m");
    // A single level is listed in the capabilities but leaves nothing to choose, so effort is not
    // offered.
    EXPECT_FALSE(CursorModelThinkingHelper::supportsEffort(single));
    EXPECT_FALSE(CursorModelThinkingHelper::supportsThinkingToggle(single));
}

TEST_F(CursorModelThinkingTest, ResolvedValues)
{
    define({u8("low"), u8("medium"), u8("high")});
    // "xhigh" is asked for and the nearest offered value is sent.
    EXPECT_EQ(sentValue(true, E::extraHigh), u8("high"));
    EXPECT_EQ(sentValue(true, E::low), u8("low"));
    // An always-thinking model has no off word: its lowest value.
    EXPECT_EQ(sentValue(false), u8("low"));

    define({u8("off"), u8("low"), u8("high")});
    EXPECT_EQ(sentValue(false), u8("off"));
    // Medium is not offered here, and of its neighbours low and high the lower one is sent.
    EXPECT_EQ(sentValue(true, E::medium), u8("low"));

    define({u8("false"), u8("true")});
    EXPECT_EQ(sentValue(false), u8("false"));
    EXPECT_EQ(sentValue(true, E::medium), u8("true"));

    define({u8("true"), u8("minimal"), u8("high")});
    // With no "false" or "off" in the list, "minimal" serves as the off value.
    EXPECT_EQ(sentValue(false), u8("minimal"));

    // Every off word lands on "true": the lowest value instead.
    define({u8("true"), u8("max")});
    EXPECT_EQ(sentValue(false), u8("true"));

    // MAX mode sends the last listed value whatever the effort.
    define({u8("high"), u8("low")});
    // Listing high first keeps "last listed" apart from "highest": both calls send "low", even the
    // one with thinking on.
    EXPECT_EQ(sentValue(false, E::low, true), u8("low"));
    EXPECT_EQ(sentValue(true, E::low, true), u8("low"));
}

TEST_F(CursorModelThinkingTest, ResolvedParameters)
{
    define({u8("off"), u8("low"), u8("high")}, u8("reasoning"));
    const AiCursorTurnModelParams fastAndThinking = resolve(true, E::high, false, true, "fm");
    EXPECT_TRUE(fastAndThinking.fast);
    EXPECT_EQ(fastAndThinking.thinkingParameterId, u8("reasoning"));
    EXPECT_EQ(fastAndThinking.thinkingValue, u8("high"));
    // List equality depends on order, so the fast entry has to come before the thinking entry.
    // Both values are strings, "true" included.
    EXPECT_EQ(fastAndThinking.toSdkParams(),
              QVariantList({QVariantMap{{u8("id"), u8("fast")}, {u8("value"), u8("true")}},
                            QVariantMap{{u8("id"), u8("reasoning")}, {u8("value"), u8("high")}}}));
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
    // Thinking is on with high effort, but this model has no thinking parameter, so both optionals
    // stay empty.
    EXPECT_EQ(composer, (AiCursorTurnModelParams{true, std::nullopt, std::nullopt}));
    EXPECT_FALSE(composer.isEmpty());
}

TEST(AiCursorTurnModelParams, SdkParamsAreTrimmedAndSkipBlanks)
{
    EXPECT_TRUE((AiCursorTurnModelParams{false, u8("thinking"), u8("   ")}).toSdkParams().isEmpty());
    EXPECT_TRUE((AiCursorTurnModelParams{false, u8(" "), u8("high")}).toSdkParams().isEmpty());
    EXPECT_TRUE((AiCursorTurnModelParams{false, std::nullopt, u8("high")}).toSdkParams().isEmpty());
    // isEmpty() looks at the fields as they are, while toSdkParams() needs an id and a value that
    // are not blank. A value without an id is therefore not empty and still yields no parameters.
    EXPECT_FALSE((AiCursorTurnModelParams{false, std::nullopt, u8("high")}).isEmpty());
    EXPECT_EQ((AiCursorTurnModelParams{false, u8(" thinking "), u8(" high ")}).toSdkParams(),
              QVariantList({QVariantMap{{u8("id"), u8("thinking")}, {u8("value"), u8("high")}}}));
}
