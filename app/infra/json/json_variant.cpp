/*
 * Hands both conversions to the platform's JSON bridge, using its strict form towards JSON so that
 * unsupported values throw.
 */
#include "infra/json/json_variant.h"

#include <nlohmann/json.hpp>

namespace JsonVariant {

nlohmann::ordered_json toJson(const QVariant& value)
{
    return orvane::platform::variantToJsonStrict(value);
}

QVariant fromJson(const nlohmann::ordered_json& value)
{
    return orvane::platform::jsonToVariant(value);
}

} // namespace JsonVariant
