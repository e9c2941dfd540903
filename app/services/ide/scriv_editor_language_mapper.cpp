/*
 * Turns a tab path into an editor descriptor in two independent lookups on one extension: the
 * grammar comes from a table here, the language id and server from the language-server registry.
 * Either can miss without affecting the other.
 */
#include "services/ide/scriv_editor_language_mapper.h"

#include "services/lsp/lsp_server_registry.h"
#include "services/project/ide_external_editor_path_helper.h"

namespace {

HighlightGrammar grammarFor(const QString& extension)
{
    // Lookup is exact, so the extension has to arrive without its dot and in lower case; anything
    // else falls to the plain grammar.
    static const QHash<QString, HighlightGrammar> grammars{
        {"dart", HighlightGrammar::dart()},       {"ts", HighlightGrammar::typescript()},
        {"mts", HighlightGrammar::typescript()},  {"cts", HighlightGrammar::typescript()},
        {"tsx", HighlightGrammar::typescript()},  {"js", HighlightGrammar::javascript()},
        {"mjs", HighlightGrammar::javascript()},  {"cjs", HighlightGrammar::javascript()},
        {"jsx", HighlightGrammar::javascript()},  {"html", HighlightGrammar::xml()},
        {"htm", HighlightGrammar::xml()},         {"css", HighlightGrammar::css()},
        {"scss", HighlightGrammar::css()},        {"less", HighlightGrammar::css()},
        {"json", HighlightGrammar::json()},       {"yaml", HighlightGrammar::yaml()},
        {"yml", HighlightGrammar::yaml()},
    };
    return grammars.value(extension, HighlightGrammar::plain());
}

} // namespace

ScrivEditorLanguageDescriptor ScrivEditorLanguageMapper::forRelativePath(const QString& path)
{
    // Both registry calls below must see the decoded path; a path that decodes to nothing is used
    // as it stands.
    const QString effective = IdeExternalEditorPathHelper::decodeAbsolute(path).value_or(path);
    const QString extension = LspServerRegistry::extensionForPath(effective);
    const std::optional<LspServerConfig> server = LspServerRegistry::configForPath(effective);
    static const QStringList markup{"html", "htm", "xml", "svg", "md", "markdown"};
    ScrivEditorLanguageDescriptor descriptor;
    descriptor.language = grammarFor(extension);
    descriptor.languageId = server ? server->languageIdForExtension(extension) : QStringLiteral("plaintext");
    if (server)
        descriptor.serverId = server->id;
    // Wider than the grammar table: an md or svg file is a markup document although its grammar is
    // plain.
    descriptor.isMarkupDocument = markup.contains(extension);
    return descriptor;
}
