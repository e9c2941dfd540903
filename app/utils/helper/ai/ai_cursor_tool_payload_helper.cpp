/*
 * Finds a tool's name by trying the payload's keys from the most to the least direct, where a
 * blank or non-text value counts as absent and lets the next key have its turn.
 */
#include "utils/helper/ai/ai_cursor_tool_payload_helper.h"

namespace AiCursorToolPayloadHelper {
namespace {
// The type is checked first because toString would also turn a number into text.
std::optional<QString> nonBlankText(const QVariant& value)
{
    if (value.typeId() != QMetaType::QString)
        return std::nullopt;
    const QString text = value.toString().trimmed();
    if (text.isEmpty())
        return std::nullopt;
    return text;
}
} // namespace

std::optional<QString> readToolName(const QVariantMap& payload)
{
    if (auto name = nonBlankText(payload.value(QStringLiteral("name"))))
        return name;
    const QVariant call = payload.value(QStringLiteral("tool_call"));
    // A "tool_call" that holds anything but a map is passed over, and "tool_type" decides.
    if (call.typeId() == QMetaType::QVariantMap) {
        const QVariantMap callMap = call.toMap();
        if (auto name = nonBlankText(callMap.value(QStringLiteral("name"))))
            return name;
        if (auto type = nonBlankText(callMap.value(QStringLiteral("type"))))
            return type;
    }
    return nonBlankText(payload.value(QStringLiteral("tool_type")));
}

} // namespace AiCursorToolPayloadHelper
