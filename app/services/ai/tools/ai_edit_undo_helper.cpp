// The text a file had before the agent's replace edit, worked back from the text after it.
#include "services/ai/tools/ai_edit_undo_helper.h"

#include "infra/json/json_variant.h"

#include <nlohmann/json.hpp>

#include <QVariantMap>

namespace {

// Parsing runs with exceptions off, so malformed JSON gives a value that is not an object and ends
// as an empty map, which the caller then turns down for its missing strings.
QVariantMap mapOf(const QVariant& args)
{
    if (args.typeId() == QMetaType::QVariantMap)
        return args.toMap();
    if (args.typeId() == QMetaType::QString || args.typeId() == QMetaType::QByteArray) {
        const nlohmann::ordered_json document =
            nlohmann::ordered_json::parse(args.toString().toStdString(), nullptr, false);
        if (document.is_object())
            return JsonVariant::fromJson(document).toMap();
    }
    return {};
}

} // namespace

std::optional<QString> AiEditUndoHelper::textBeforeReplacement(const QVariant& args, const QString& textAfter)
{
    const QVariantMap map = mapOf(args);
    const QVariant oldValue = map.value(QStringLiteral("old_string"));
    const QVariant newValue = map.value(QStringLiteral("new_string"));
    // A missing key yields an invalid variant, so this one test covers both absent and non-string
    // values.
    if (oldValue.typeId() != QMetaType::QString || newValue.typeId() != QMetaType::QString)
        return std::nullopt;
    if (map.value(QStringLiteral("replace_all")).toBool())
        return std::nullopt;
    const QString oldText = oldValue.toString();
    const QString newText = newValue.toString();
    if (oldText.isEmpty() || newText.isEmpty() || oldText == newText)
        return std::nullopt;
    const qsizetype at = textAfter.indexOf(newText);
    // The second search starts one character on, not after the match, so overlapping finds count
    // too: "aa" in "aaa" is found at 0 and at 1, and the edit's place stays undecided.
    if (at < 0 || textAfter.indexOf(newText, at + 1) >= 0)
        return std::nullopt;
    QString before = textAfter;
    before.replace(at, newText.size(), oldText);
    return before;
}
