/*
 * Turns the answer to a signature help request into the editor's LspSignatureHelps. An answer that
 * is not an object yields the default value, and of several signatures only the first is kept.
 */
#include "services/lsp/lsp_feature_types.h"

#include "services/lsp/lsp_workspace_edit.h"

#include <QVariantList>

namespace {

using namespace Qt::StringLiterals;

bool isObjectVariant(const QVariant& value) { return value.metaType().id() == QMetaType::QVariantMap; }

// Documentation comes either as a plain string or as an object with its text under "value"; a
// missing one gives an empty string.
QString documentationText(const QVariant& value)
{
    return isObjectVariant(value) ? value.toMap().value(u"value"_s).toString() : value.toString();
}

} // namespace

LspSignatureHelps LspSignatureHelps::fromResult(const QVariant& result)
{
    LspSignatureHelps help;
    if (!isObjectVariant(result))
        return help;
    const QVariantMap map = result.toMap();
    // Without a readable integer the field keeps its default of -1. It is read ahead of the
    // signatures, so it can be set while the label stays empty.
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
        else if (isObjectVariant(parameter))
            help.parameters.append(parameter.toMap());
        else
            help.parameters.append({{u"label"_s, parameter.toString()}});
    }
    return help;
}
