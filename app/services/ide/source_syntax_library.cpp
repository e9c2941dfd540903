// liborvane_source_syntax: the source checks that need the YAML reader and the
// HTML5 parser library.
#include "services/ide/source_syntax_library.h"

#include <yaml-cpp/yaml.h>

#include <vector>

namespace {

std::optional<YamlSyntaxError> yamlError(const QString& text)
{
    try {
        // Reading the whole stream also finds an error in a later document; the nodes themselves
        // are not needed.
        const std::vector<YAML::Node> documents = YAML::LoadAll(text.toStdString());
        (void)documents;
    } catch (const YAML::ParserException& error) {
        return YamlSyntaxError{error.mark.is_null() ? 1 : error.mark.line + 1,
                               error.mark.is_null() ? 1 : error.mark.column + 1, QString::fromStdString(error.msg)};
    }
    return std::nullopt;
}

} // namespace

// C linkage keeps the exported name unmangled, so it can be looked up as sourceSyntaxLibraryEntry.
extern "C" Q_DECL_EXPORT const SourceSyntaxLibraryCalls* orvane_source_syntax_calls()
{
    static const SourceSyntaxLibraryCalls calls{&yamlError, &gumboParseErrors};
    return &calls;
}
