#include "services/lsp/lsp_semantic_tokens.h"

namespace {

void put(QHash<QString, QStringList>& map, std::initializer_list<const char*> names, const QStringList& keys)
{
    for (const char* name : names)
        map.insert(QString::fromLatin1(name), keys);
}

} // namespace

QHash<QString, QStringList> getSemanticMapping(const QString& languageId)
{
    QHash<QString, QStringList> map;
    put(map, {"class"}, {"title.class", "class", "type", "built_in"});
    put(map, {"type"}, {"type", "built_in", "title.class"});
    put(map, {"namespace", "interface", "struct", "enum"}, {"title.class", "type", "built_in"});
    put(map, {"typeParameter"}, {"type", "built_in"});
    put(map, {"function", "method"}, {"title.function", "function", "name"});
    put(map, {"decorator", "macro"}, {"meta", "annotation"});
    put(map, {"variable"}, {"variable", "property"});
    put(map, {"parameter"}, {"params", "parameter"});
    put(map, {"property", "field", "event"}, {"property", "variable"});
    put(map, {"enumMember"}, {"variable", "literal"});
    put(map, {"operator"}, {"operator", "keyword"});
    put(map, {"keyword", "modifier"}, {"keyword"});
    put(map, {"string"}, {"string"});
    put(map, {"comment"}, {"comment"});
    put(map, {"number"}, {"number"});
    put(map, {"regexp"}, {"regexp"});
    put(map, {"constant"}, {"number", "literal"});
    if (languageId == QLatin1String("dart")) {
        put(map, {"type"}, {"type", "title.class", "built_in"});
        put(map, {"class"}, {"title.class", "class", "type"});
        put(map, {"method", "function"}, {"title.function", "function"});
        put(map, {"parameter"}, {"parameter", "params"});
        put(map, {"variable"}, {"variable"});
        put(map, {"property"}, {"property", "variable"});
    }
    return map;
}
