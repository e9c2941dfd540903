#include "services/lsp/lsp_feature_types.h"

#include "services/lsp/lsp_workspace_edit.h"

#include <QVariantList>

namespace {

using namespace Qt::StringLiterals;

bool isMap(const QVariant& value) { return value.metaType().id() == QMetaType::QVariantMap; }

std::optional<int> integerAt(const QVariantMap& object, const QString& a, const QString& b, const QString& c)
{
    const QVariant value = object.value(a).toMap().value(b).toMap().value(c);
    if (value.metaType().id() == QMetaType::Double && value.toDouble() != double(qint64(value.toDouble())))
        return std::nullopt;
    return lspMapInt(value);
}

QString documentationText(const QVariant& value)
{
    return isMap(value) ? value.toMap().value(u"value"_s).toString() : value.toString();
}

} // namespace

std::optional<DocumentHighlight> DocumentHighlight::fromLsp(const QVariantMap& object)
{
    const auto sl = integerAt(object, u"range"_s, u"start"_s, u"line"_s);
    const auto sc = integerAt(object, u"range"_s, u"start"_s, u"character"_s);
    const auto el = integerAt(object, u"range"_s, u"end"_s, u"line"_s);
    const auto ec = integerAt(object, u"range"_s, u"end"_s, u"character"_s);
    if (!sl || !sc || !el || !ec)
        return std::nullopt;
    return DocumentHighlight{*sl, *sc, *el, *ec};
}

std::optional<InlayHint> InlayHint::fromLsp(const QVariantMap& object)
{
    const QVariantMap position = object.value(u"position"_s).toMap();
    const auto line = lspMapInt(position.value(u"line"_s));
    const auto character = lspMapInt(position.value(u"character"_s));
    if (!line || !character)
        return std::nullopt;
    InlayHint hint;
    hint.line = *line;
    hint.character = *character;
    const QVariant label = object.value(u"label"_s);
    if (label.metaType().id() == QMetaType::QVariantList) {
        for (const QVariant& part : label.toList())
            hint.label += isMap(part) ? part.toMap().value(u"value"_s).toString() : part.toString();
    } else {
        hint.label = label.toString();
    }
    hint.kind = lspMapInt(object.value(u"kind"_s)) == 2 ? Kind::parameter : Kind::type;
    hint.paddingLeft = object.value(u"paddingLeft"_s).toBool();
    hint.paddingRight = object.value(u"paddingRight"_s).toBool();
    return hint;
}

LspSignatureHelps LspSignatureHelps::fromResult(const QVariant& result)
{
    LspSignatureHelps help;
    if (!isMap(result))
        return help;
    const QVariantMap map = result.toMap();
    if (const auto active = lspMapInt(map.value(u"activeParameter"_s)))
        help.activeParameter = *active;
    const QVariantList signatures = map.value(u"signatures"_s).toList();
    if (signatures.isEmpty())
        return help;
    const QVariantMap first = signatures.first().toMap();
    help.label = first.value(u"label"_s).toString();
    help.documentation = documentationText(first.value(u"documentation"_s));
    for (const QVariant& parameter : first.value(u"parameters"_s).toList()) {
        if (parameter.metaType().id() == QMetaType::QString)
            help.parameters.append({{u"label"_s, parameter.toString()}});
        else if (isMap(parameter))
            help.parameters.append(parameter.toMap());
        else
            help.parameters.append({{u"label"_s, parameter.toString()}});
    }
    return help;
}
