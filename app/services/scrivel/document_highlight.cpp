/*
 * Turns one entry of a language server's reply into a DocumentHighlight, and gives none unless all
 * four numbers of its range can be read.
 */
#include "services/scrivel/document_highlight.h"

#include "services/lsp/lsp_workspace_edit.h"

using namespace Qt::StringLiterals;

namespace {

std::optional<int> integerAt(const QVariantMap& object, const QString& a, const QString& b, const QString& c)
{
    const QVariant value = object.value(a).toMap().value(b).toMap().value(c);
    // JSON numbers may arrive as doubles: 3.0 goes on to lspMapInt, while 3.5 is refused here
    // rather than cut to 3.
    if (value.metaType().id() == QMetaType::Double && value.toDouble() != double(qint64(value.toDouble())))
        return std::nullopt;
    return lspMapInt(value);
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
