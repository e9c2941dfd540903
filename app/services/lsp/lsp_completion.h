#pragma once
// Completion proposals of a language server and the edits an accepted one
// makes: its own text edit, its additional edits and, for a proposal from a
// library the file does not import yet, an import directive made up here.

#include "services/lsp/completion_item_icons.h"
#include "services/lsp/lsp_workspace_edit.h"

#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <optional>

// The protocol's CompletionItemKind numbers the editor knows; any other
// number, and a missing kind, read as text.
enum class CompletionItemType {
    text = 1, method, function, constructor, field, variable, class_, interface, module, property, unit, value_,
    enum_, keyword, snippet, color, file, reference, folder, enumMember, constant, struct_, event, operator_,
    typeParameter
};

struct LspCompletion {
    QString label;
    CompletionItemType kind = CompletionItemType::text;
    CompletionItemIcon icon;               // the kind's icon at 18 px
    std::optional<QStringList> importUris; // data.importUris as texts; none when absent
    QVariantMap item;                      // the item as received, or as resolved
};

// The proposals of a "textDocument/completion" result (null, a list, or an
// object with "items"), in the server's order. Elements that are not objects
// and labels that are not texts are skipped and counted in `skipped`.
QList<LspCompletion> lspCompletionsFromResult(const QVariant& result, int* skipped = nullptr);

QString lspStripSnippetPlaceholders(const QString& text);
// textEdit.newText, else insertText (both stripped), else the label, else the fallback.
QString lspCompletionInsertText(const QVariantMap& item, const QString& fallback);
std::optional<LspTextEdit> lspCompletionPrimaryTextEdit(const QVariantMap& item);
QList<LspTextEdit> lspCompletionAdditionalTextEdits(const QVariantMap& item);
QStringList lspCompletionImportUris(const QVariantMap& item);
// The trimmed uri; none when empty or a "file:" uri.
std::optional<QString> lspNormalizeCompletionImportUri(const QString& uri);
bool lspFileAlreadyImports(const QString& documentText, const QString& uri);

struct LspImportInsertionPoint {
    int line = 0;
    int character = 0;
    QString prefix;
    QString suffix;
    bool operator==(const LspImportInsertionPoint&) const = default;
};
LspImportInsertionPoint lspImportInsertionPoint(const QString& documentText);
// A zero-width edit inserting "import '<uri>';" at the insertion point; none
// for an unusable uri or one the file imports already.
std::optional<LspTextEdit> lspSynthesizeImportEdit(const QString& documentText, const QString& uri);

// A snippet of the user's templates offered beside server proposals.
struct CustomCodeSnippet {
    QString trigger;
    QString body;
    QList<int> placeholderOffsets; // where the word "Name" stands in the body
};
// The snippets to offer for a typed prefix: with includeAll and an empty
// prefix all of them; otherwise none below two characters, else those whose
// trigger starts with the prefix (any case), an exact trigger first, then
// shorter triggers, then by trigger text.
QList<CustomCodeSnippet> matchingCustomCodeSnippets(const QList<CustomCodeSnippet>& snippets, bool includeAll,
                                                    const QString& prefix);
