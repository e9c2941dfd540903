/*
 * Turns the loosely typed maps of a language server into completion proposals, and a proposal into
 * the text edits it makes. Parsing a result yields typed entries that each keep their raw item
 * map, and that map is what the readers of the insert text, the main edit and the additional edits
 * work from, stripping snippet placeholders from the server's edit text. Import uris take a path
 * of their own: a uri is normalized, looked up in the document and, if not imported yet, becomes
 * an insertion at a computed line. User snippets are filtered and ranked separately.
 */
#include "services/lsp/lsp_completion.h"

#include <QRegularExpression>
#include <QVariantList>

#include <algorithm>

namespace {

using namespace Qt::StringLiterals;

// These checks compare the stored type exactly instead of asking whether it converts, so a label
// of 5 is not a text although toString() would give "5".
bool isObject(const QVariant& value) { return value.metaType().id() == QMetaType::QVariantMap; }
bool isArray(const QVariant& value) { return value.metaType().id() == QMetaType::QVariantList; }
bool isText(const QVariant& value) { return value.metaType().id() == QMetaType::QString; }

QString nonEmptyText(const QVariant& value) { return isText(value) ? value.toString() : QString(); }

// A whole double goes through qint64 so that it prints as plain digits, 2.0 as "2"; 2.5 and values
// of other types take QVariant's own text form.
QString completionTextForm(const QVariant& value)
{
    if (value.metaType().id() == QMetaType::Double) {
        const double number = value.toDouble();
        if (number == double(qint64(number)))
            return QString::number(qint64(number));
    }
    return value.toString();
}

// The range check must come before the cast: the enumerators run without gaps from 1 to 25, so 7
// becomes class_, while 0, 26 or a missing kind becomes text.
CompletionItemType kindOf(const QVariant& kind)
{
    const std::optional<int> number = lspMapInt(kind);
    if (number && *number >= int(CompletionItemType::text) && *number <= int(CompletionItemType::typeParameter))
        return CompletionItemType(*number);
    return CompletionItemType::text;
}

} // namespace

QList<LspCompletion> lspCompletionsFromResult(const QVariant& result, int* skipped)
{
    // Stays empty for a null or scalar result, which then gives no proposals and a skipped count
    // of 0.
    QVariantList items;
    if (isArray(result))
        items = result.toList();
    else if (isObject(result))
        items = result.toMap().value(u"items"_s).toList();
    QList<LspCompletion> completions;
    int dropped = 0;
    for (const QVariant& element : items) {
        if (!isObject(element) || !isText(element.toMap().value(u"label"_s))) {
            ++dropped;
            continue;
        }
        const QVariantMap item = element.toMap();
        LspCompletion completion;
        completion.label = item.value(u"label"_s).toString();
        completion.kind = kindOf(item.value(u"kind"_s));
        completion.icon = completionItemIcon(completion.kind, 18);
        const QVariant data = item.value(u"data"_s);
        // The key's presence decides whether importUris is set: a present value that is not a list
        // still gives an engaged, empty list. Texts are kept untrimmed here, unlike in
        // lspCompletionImportUris.
        if (isObject(data) && data.toMap().contains(u"importUris"_s)) {
            QStringList uris;
            for (const QVariant& uri : data.toMap().value(u"importUris"_s).toList())
                uris.append(completionTextForm(uri));
            completion.importUris = uris;
        }
        completion.item = item;
        completions.append(std::move(completion));
    }
    if (skipped)
        *skipped = dropped;
    return completions;
}

// Keeps a placeholder's default and drops bare tab stops: "print(${1:value}, $2)$0" becomes
// "print(value, )". Defaults are unwrapped first and bare stops removed last, so the "$2" that
// "${1:$2}" leaves behind goes too.
QString lspStripSnippetPlaceholders(const QString& text)
{
    static const QRegularExpression withDefault(u"\\$\\{(\\d+):([^}]*)\\}"_s);
    static const QRegularExpression braced(u"\\$\\{\\d+\\}"_s);
    static const QRegularExpression bare(u"\\$\\d+"_s);
    QString out = text;
    out.replace(withDefault, u"\\2"_s);
    out.remove(braced);
    out.remove(bare);
    return out;
}

// An empty or non-text newText counts as absent and falls through to insertText. The label and the
// fallback are returned unstripped, so a "$1" in a label survives.
QString lspCompletionInsertText(const QVariantMap& item, const QString& fallback)
{
    const QVariant textEdit = item.value(u"textEdit"_s);
    if (isObject(textEdit)) {
        const QString newText = nonEmptyText(textEdit.toMap().value(u"newText"_s));
        if (!newText.isEmpty())
            return lspStripSnippetPlaceholders(newText);
    }
    const QString insertText = nonEmptyText(item.value(u"insertText"_s));
    if (!insertText.isEmpty())
        return lspStripSnippetPlaceholders(insertText);
    const QString label = nonEmptyText(item.value(u"label"_s));
    return label.isEmpty() ? fallback : label;
}

std::optional<LspTextEdit> lspCompletionPrimaryTextEdit(const QVariantMap& item)
{
    const QVariant textEdit = item.value(u"textEdit"_s);
    if (!isObject(textEdit))
        return std::nullopt;
    const QVariantMap edit = textEdit.toMap();
    QList<LspTextEdit> read;
    // A plain edit carries "range" and is read as it stands. Otherwise the chosen range is
    // repacked under "range", so both shapes go through the same list reader.
    if (isObject(edit.value(u"range"_s))) {
        read = lspTextEditsFromList(QVariantList{edit});
    } else {
        // An insert-or-replace edit: the replace range wins.
        const QVariant range = edit.contains(u"replace"_s) ? edit.value(u"replace"_s) : edit.value(u"insert"_s);
        if (!isObject(range))
            return std::nullopt;
        read = lspTextEditsFromList(
            QVariantList{QVariantMap{{u"range"_s, range}, {u"newText"_s, edit.value(u"newText"_s).toString()}}});
    }
    if (read.isEmpty())
        return std::nullopt;
    LspTextEdit first = read.first();
    first.newText = lspStripSnippetPlaceholders(first.newText);
    return first;
}

QList<LspTextEdit> lspCompletionAdditionalTextEdits(const QVariantMap& item)
{
    QList<LspTextEdit> edits = lspTextEditsFromList(item.value(u"additionalTextEdits"_s));
    for (LspTextEdit& edit : edits)
        edit.newText = lspStripSnippetPlaceholders(edit.newText);
    return edits;
}

// Gives an empty list alike for missing data, a missing list and a list of blanks, since entries
// are trimmed and empty ones dropped.
QStringList lspCompletionImportUris(const QVariantMap& item)
{
    QStringList uris;
    const QVariant data = item.value(u"data"_s);
    if (!isObject(data))
        return uris;
    const QVariant list = data.toMap().value(u"importUris"_s);
    if (!isArray(list))
        return uris;
    for (const QVariant& uri : list.toList()) {
        const QString text = completionTextForm(uri).trimmed();
        if (!text.isEmpty())
            uris.append(text);
    }
    return uris;
}

std::optional<QString> lspNormalizeCompletionImportUri(const QString& uri)
{
    const QString trimmed = uri.trimmed();
    if (trimmed.isEmpty() || trimmed.startsWith(u"file:"_s))
        return std::nullopt;
    return trimmed;
}

bool lspFileAlreadyImports(const QString& documentText, const QString& uri)
{
    // The uri is escaped so that its dots match only dots, and the quotes on both sides demand the
    // whole uri: an import of 'package:a/b.dart' does not count as one of 'b.dart'.
    const QRegularExpression directive(u"import\\s+(?:deferred\\s+)?['\"]"_s + QRegularExpression::escape(uri)
                                       + u"['\"]"_s);
    return directive.match(documentText).hasMatch();
}

LspImportInsertionPoint lspImportInsertionPoint(const QString& documentText)
{
    const QStringList lines = documentText.split(u'\n');
    std::optional<int> header;
    std::optional<int> directive;
    for (int i = 0; i < lines.size(); ++i) {
        const QString line = lines.at(i).trimmed();
        if (line.isEmpty() || line.startsWith(u"#!"_s) || line.startsWith(u"//"_s) || line.startsWith(u"/*"_s)
            || line.startsWith(u'*'))
            continue;
        // "part of " has to be tested before "part " below, which it also matches; otherwise it
        // would count as a directive and not as a header.
        if (line.startsWith(u"library "_s) || line.startsWith(u"part of "_s)) {
            header = i;
            continue;
        }
        if (line.startsWith(u"import "_s) || line.startsWith(u"export "_s) || line.startsWith(u"part "_s)) {
            directive = i;
            continue;
        }
        break;
    }
    const int last = int(lines.size()) - 1;
    if (directive) {
        // With a following line the import goes at that line's start. Without one the text has no
        // final newline, so the point is the end of the untrimmed line and the prefix supplies the
        // break.
        if (*directive < last)
            return {*directive + 1, 0, QString(), u"\n"_s};
        return {*directive, int(lines.at(*directive).size()), u"\n"_s, u"\n"_s};
    }
    if (header) {
        if (*header < last)
            return {*header + 1, 0, u"\n"_s, u"\n"_s};
        return {*header, int(lines.at(*header).size()), u"\n\n"_s, u"\n"_s};
    }
    return {0, 0, QString(), u"\n\n"_s};
}

std::optional<LspTextEdit> lspSynthesizeImportEdit(const QString& documentText, const QString& uri)
{
    const std::optional<QString> checked = lspNormalizeCompletionImportUri(uri);
    if (!checked || lspFileAlreadyImports(documentText, *checked))
        return std::nullopt;
    const LspImportInsertionPoint point = lspImportInsertionPoint(documentText);
    return LspTextEdit{point.line, point.character, point.line, point.character,
                       point.prefix + u"import '"_s + *checked + u"';"_s + point.suffix};
}

// A one-letter prefix gives nothing without includeAll but does filter with it. For "st", the
// triggers "stless", "stful" and "st" come out as "st", "stful", "stless"; an empty prefix with
// includeAll keeps the given order, unsorted.
QList<CustomCodeSnippet> matchingCustomCodeSnippets(const QList<CustomCodeSnippet>& snippets, bool includeAll,
                                                    const QString& prefix)
{
    if (includeAll && prefix.isEmpty())
        return snippets;
    if (!includeAll && prefix.size() < 2)
        return {};
    const QString lower = prefix.toLower();
    QList<CustomCodeSnippet> kept;
    for (const CustomCodeSnippet& snippet : snippets) {
        if (snippet.trigger.toLower().startsWith(lower))
            kept.append(snippet);
    }
    std::stable_sort(kept.begin(), kept.end(), [&lower](const CustomCodeSnippet& a, const CustomCodeSnippet& b) {
        const bool exactA = a.trigger.toLower() == lower;
        const bool exactB = b.trigger.toLower() == lower;
        if (exactA != exactB)
            return exactA;
        if (a.trigger.size() != b.trigger.size())
            return a.trigger.size() < b.trigger.size();
        return a.trigger < b.trigger;
    });
    return kept;
}
