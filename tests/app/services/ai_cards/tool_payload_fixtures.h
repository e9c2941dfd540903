/*
 * Loads one JSON fixture by file name and returns its top-level array as a list; a failed open or
 * parse is reported as a test failure without stopping the caller.
 */
#pragma once
// Tool-call payloads of the fixture corpus (tests/fixtures/ai_tool_payloads).

#include "kernels/js/js_json.h"
#include "infra/json/json_variant.h"

#include <nlohmann/json.hpp>

#include <QFile>
#include <QVariant>

#include <gtest/gtest.h>

inline QVariantList toolPayloadFixture(const char* name)
{
    QFile file(QStringLiteral(ORVANE_TEST_FIXTURES "/ai_tool_payloads/") + QLatin1StringView(name));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name;
    const auto json = JsJson::parse(QString::fromUtf8(file.readAll()));
    EXPECT_FALSE(json.is_discarded()) << name;
    return JsonVariant::fromJson(json).toList();
}
