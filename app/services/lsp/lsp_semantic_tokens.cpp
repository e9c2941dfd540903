/*
 * Decodes semantic tokens and supplies the theme keys for their type names. decodeSemanticTokens
 * turns relative positions into absolute ones and names each token from the given type list; such
 * names are the keys of the table that getSemanticMapping builds. The two share no state.
 */
#include "services/lsp/lsp_semantic_tokens.h"

#include <stdexcept>

namespace {

// insert replaces an existing entry, so a later call for the same name wins; the dart block in
// getSemanticMapping depends on that.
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
    // For dart, "type" changes from type, built_in, title.class to type, title.class, built_in.
    // Names not listed here, such as "enum", keep their base entry.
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

namespace {

int integerAt(const QList<QVariant>& data, qsizetype index)
{
    const QVariant& value = data.at(index);
    switch (value.metaType().id()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        return value.toInt();
    // A whole number may arrive as a double: 5.0 is taken as 5, while 5.5 differs from its
    // truncated value and ends in the throw below.
    case QMetaType::Double: {
        const double number = value.toDouble();
        if (number == double(qint64(number)))
            return int(number);
        break;
    }
    default:
        break;
    }
    throw std::invalid_argument("semantic token data holds a value that is not an integer");
}

} // namespace

QList<LspSemanticToken> decodeSemanticTokens(const QList<QVariant>& data, const QStringList& tokenTypes)
{
    QList<LspSemanticToken> tokens;
    int line = 0;
    int start = 0;
    for (qsizetype at = 0; at + 5 <= data.size(); at += 5) {
        const int deltaLine = integerAt(data, at);
        const int deltaStart = integerAt(data, at + 1);
        LspSemanticToken token;
        line += deltaLine;
        start = deltaLine == 0 ? start + deltaStart : deltaStart;
        token.line = line;
        token.start = start;
        token.length = integerAt(data, at + 2);
        token.typeIndex = integerAt(data, at + 3);
        token.modifierBitmask = integerAt(data, at + 4);
        // A token whose index is outside the list is still appended, just without a name.
        if (token.typeIndex >= 0 && token.typeIndex < tokenTypes.size())
            token.tokenTypeName = tokenTypes.at(token.typeIndex);
        tokens.append(token);
    }
    return tokens;
}
