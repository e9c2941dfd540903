#include "services/ai/tools/ai_edit_undo_helper.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QVariantMap>

namespace {

QVariantMap mapOf(const QVariant& args)
{
    if (args.typeId() == QMetaType::QVariantMap)
        return args.toMap();
    if (args.typeId() == QMetaType::QString || args.typeId() == QMetaType::QByteArray) {
        const QJsonDocument document = QJsonDocument::fromJson(args.toString().toUtf8());
        if (document.isObject())
            return document.object().toVariantMap();
    }
    return {};
}

} // namespace

std::optional<QString> AiEditUndoHelper::textBeforeReplacement(const QVariant& args, const QString& textAfter)
{
    const QVariantMap map = mapOf(args);
    const QVariant oldValue = map.value(QStringLiteral("old_string"));
    const QVariant newValue = map.value(QStringLiteral("new_string"));
    if (oldValue.typeId() != QMetaType::QString || newValue.typeId() != QMetaType::QString)
        return std::nullopt;
    if (map.value(QStringLiteral("replace_all")).toBool())
        return std::nullopt;
    const QString oldText = oldValue.toString();
    const QString newText = newValue.toString();
    if (oldText.isEmpty() || newText.isEmpty() || oldText == newText)
        return std::nullopt;
    const qsizetype at = textAfter.indexOf(newText);
    if (at < 0 || textAfter.indexOf(newText, at + 1) >= 0)
        return std::nullopt;
    QString before = textAfter;
    before.replace(at, newText.size(), oldText);
    return before;
}
