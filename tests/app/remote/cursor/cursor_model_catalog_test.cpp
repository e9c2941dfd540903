/*
 * Checks how a wanted setting is matched to the values a model offers, how model lists are parsed
 * and cached, which parameters are sent with a turn, and when the catalog is fetched again. The
 * catalog cache is static and shared by the tests, so those that fill it clear it before and
 * after. Only the warm-up test needs the fake service and the manual clock; the others call the
 * helpers directly.
 */
#include "cursor_client_fixture.h"

#include "infra/json/cursor_json.h"
#include "services/ai/agent/cursor_agent_client.h"
#include "services/ai/models/cursor_model_catalog_helper.h"

namespace {
CursorModelParameter parameter(const QStringList& values)
{
    return {QStringLiteral("p"), values};
}

QVariant json(const char* text)
{
    return CursorJson::decode(QByteArray(text)).value();
}
} // namespace

TEST(CursorModelParameter, NearestValueLadder)
{
    const QStringList gemini = {"MINIMAL", "LOW", "MEDIUM", "HIGH"};
    const QStringList effort = {"low", "medium", "high", "max"};
    const QStringList thinking = {"false", "low", "medium", "high"};
    struct Row {
        QStringList values;
        const char* wanted;
        std::optional<QString> expected;
    };
    // Matching ignores case and outer spaces but returns the model's own spelling. A level that is
    // not offered moves to a near one: "max" gives HIGH, and "xhigh" goes up to max. "auto" picks
    // MEDIUM from levels but true from a switch. Unknown names serve only as a last resort: "min"
    // skips turbo for low, while turbo and warp alone give the first.
    const std::vector<Row> rows = {
        {gemini, "high", QStringLiteral("HIGH")},
        {gemini, "max", QStringLiteral("HIGH")},
        {effort, "xhigh", QStringLiteral("max")},
        {thinking, "true", QStringLiteral("high")},
        {{"medium", "high"}, "med", QStringLiteral("medium")},
        {gemini, "auto", QStringLiteral("MEDIUM")},
        {{"false", "true"}, "auto", QStringLiteral("true")},
        {{"false", "true"}, "off", QStringLiteral("false")},
        {{"turbo", "warp"}, "low", QStringLiteral("turbo")},
        {{"turbo", "low", "high"}, "min", QStringLiteral("low")},
        {{}, "low", std::nullopt},
        {gemini, "  Low ", QStringLiteral("LOW")},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.wanted);
        EXPECT_EQ(parameter(row.values).nearestValue(QLatin1String(row.wanted)), row.expected);
    }
    EXPECT_EQ(parameter(effort).lowestValue(), QStringLiteral("low"));
    EXPECT_EQ(parameter(effort).highestValue(), QStringLiteral("max"));
    EXPECT_FALSE(parameter({}).highestValue());
}

TEST(CursorModelCatalogHelper, ParsesListShapesAndFallsBackToTheBuiltInTable)
{
    CursorModelCatalogHelper::clearCache();
    // A list may stand under "items", but the same list under "data" is not read and gives no
    // models.
    EXPECT_EQ(CursorModelCatalogHelper::parseModelsResponse(json(R"({"items":[{"id":"m1"}]})")).size(), 1);
    EXPECT_EQ(CursorModelCatalogHelper::parseModelsResponse(json(R"({"data":[{"id":"m1"}]})")).size(), 0);
    EXPECT_EQ(CursorModelCatalogHelper::parseModelsResponse(json(R"("text")")).size(), 0);

    // Of four entries two survive: the bare 3 and the blank id are dropped, the numeric id 7
    // becomes "7", and " m2 " is trimmed.
    const auto models = CursorModelCatalogHelper::parseModelsResponse(json(R"([
        3, {"id":"  "}, {"id":7,"parameters":"none"},
        {"id":" m2 ","parameters":[{"id":"thinking_level","values":[{"value":" high "},"",{"value":null},5,{"x":1}]},
                                     {"id":" "}, "p", {"id":"fast","values":"true"}]}
    ])"));
    ASSERT_EQ(models.size(), 2);
    EXPECT_EQ(models[0].id, QStringLiteral("7"));
    EXPECT_TRUE(models[0].parameters.isEmpty());
    EXPECT_EQ(models[1].id, QStringLiteral("m2"));
    ASSERT_EQ(models[1].parameters.size(), 2);
    // Only " high " is kept, trimmed; the empty, null and bare number values and the object
    // without a "value" are dropped.
    EXPECT_EQ(models[1].parameters[0].values, QStringList{QStringLiteral("high")});
    // The values of "fast" are not a list, yet the parameter itself is kept, and that is enough to
    // support fast.
    EXPECT_TRUE(models[1].supportsFast());
    EXPECT_EQ(models[1].thinkingParameter()->id, QStringLiteral("thinking_level"));
    EXPECT_EQ(models[1].parameter(QStringLiteral(" THINKING_LEVEL "))->id, QStringLiteral("thinking_level"));

    // The cache is still empty, because parsing does not fill it, so this definition comes from
    // the built-in table.
    const auto opus = CursorModelCatalogHelper::definitionFor(QStringLiteral("  claude-opus-5 "));
    ASSERT_TRUE(opus);
    EXPECT_EQ(opus->thinkingParameter()->values, QStringList({"low", "medium", "high", "max"}));
    EXPECT_EQ(CursorModelCatalogHelper::builtInDefinitions().size(), 12);
    EXPECT_FALSE(CursorModelCatalogHelper::definitionFor(QStringLiteral(" ")));

    // A cached entry replaces the built-in one entirely, even when it has no parameters.
    CursorModelCatalogHelper::replaceCache({{QStringLiteral("claude-opus-5"), {}}});
    EXPECT_TRUE(CursorModelCatalogHelper::definitionFor(QStringLiteral("claude-opus-5"))->parameters.isEmpty());
    CursorModelCatalogHelper::clearCache();
}

TEST(CursorAgentClient, SendParameters)
{
    EXPECT_EQ(CursorAgentClient::modelParamsFor(QStringLiteral(" composer-2.5")),
              QVariantList({QVariantMap{{"id", "fast"}, {"value", "false"}}}));
    EXPECT_FALSE(CursorAgentClient::modelParamsFor(QStringLiteral("claude-opus-5")));

    AiCursorTurnModelParams fast;
    fast.fast = true;
    // The turn's choice replaces the model's default for fast; without turn parameters the default
    // false is sent.
    EXPECT_EQ(CursorAgentClient::resolveSendModelParams(QStringLiteral("composer-2.5"), fast),
              QVariantList({QVariantMap{{"id", "fast"}, {"value", "true"}}}));
    EXPECT_EQ(CursorAgentClient::resolveSendModelParams(QStringLiteral("composer-2.5"), std::nullopt),
              QVariantList({QVariantMap{{"id", "fast"}, {"value", "false"}}}));

    AiCursorTurnModelParams effort;
    effort.thinkingParameterId = QStringLiteral("reasoning_effort");
    effort.thinkingValue = QStringLiteral("high");
    // fast was left unset in this turn, so its default is still sent, ahead of the effort
    // parameter.
    EXPECT_EQ(CursorAgentClient::resolveSendModelParams(QStringLiteral("composer-2.5"), effort),
              QVariantList({QVariantMap{{"id", "fast"}, {"value", "false"}}, QVariantMap{{"id", "reasoning_effort"}, {"value", "high"}}}));
    // Without defaults or choices the result is no value at all, not an empty list.
    EXPECT_FALSE(CursorAgentClient::resolveSendModelParams(QStringLiteral("gpt"), AiCursorTurnModelParams{}));
}

using CursorModelCatalogWarmUp = CursorClientTest;

TEST_F(CursorModelCatalogWarmUp, TwoTriesFourHundredMillisecondsApartThenSixHoursOfRest)
{
    CursorModelCatalogHelper::clearCache();
    std::atomic<int> listed{0};
    // "data" is not a key the parser reads, so each answer counts as empty and a second try
    // follows.
    service.on(QStringLiteral("ListModels"), [&listed](const QVariantMap&) {
        ++listed;
        return QVariantMap{{QStringLiteral("modelsJson"), QStringLiteral(R"({"data":[]})")}};
    });
    const qint64 start = clock.monotonicMs();
    run(agent.client().warmModelCatalog());
    EXPECT_EQ(listed.load(), 2);
    // One pause lies between the two tries; the margin allows for the clock's 10 ms steps.
    EXPECT_GE(clock.monotonicMs() - start, 400);
    EXPECT_LT(clock.monotonicMs() - start, 450);
    EXPECT_TRUE(CursorModelCatalogHelper::shouldRefresh()) << "an empty answer leaves the cache as it was";

    service.on(QStringLiteral("ListModels"), [&listed](const QVariantMap&) {
        ++listed;
        return QVariantMap{{QStringLiteral("modelsJson"), QStringLiteral(R"({"models":[{"id":"m","parameters":[]}]})")}};
    });
    run(agent.client().warmModelCatalog());
    // A usable answer needs no second try, so the count rises from 2 to 3.
    EXPECT_EQ(listed.load(), 3);
    EXPECT_TRUE(CursorModelCatalogHelper::definitionFor(QStringLiteral("m")));
    EXPECT_FALSE(CursorModelCatalogHelper::shouldRefresh());

    run(agent.client().warmModelCatalog());
    EXPECT_EQ(listed.load(), 3);
    // Nothing waits on a timer here, so the test moves the clock itself: one second short of six
    // hours the cache still counts as fresh, and at six hours it is due.
    clock.advance(std::chrono::hours(6) - std::chrono::seconds(1));
    EXPECT_FALSE(CursorModelCatalogHelper::shouldRefresh());
    clock.advance(std::chrono::seconds(1));
    EXPECT_TRUE(CursorModelCatalogHelper::shouldRefresh());
    CursorModelCatalogHelper::clearCache();
}
