// Accepting a completion: what the chosen entry of the list changes in the
// document. Asking for the list is the language session's.

#include "infra/error/error_text.h"
#include "services/scrivel/controller.h"

#include "infra/logging/log_categories.h"
#include "services/lsp/lsp_config.h"

#include <QDebug>
#include <QPointer>

#include <QCoro/QCoroTask>

#include <algorithm>

using namespace Qt::StringLiterals;

QCoro::Task<void> ScrivelController::acceptSuggestion(int selectedIndex)
{
    const std::optional<QStringList>& suggestions = m_language.suggestions();
    if (m_acceptingSuggestion || !suggestions || suggestions->isEmpty())
        co_return;
    // The list is copied because suggestions refers to the session's own state, which
    // closeSuggestions() below is about to change.
    const QStringList shown = *suggestions;
    const int index = std::clamp<int>(selectedIndex, 0, int(shown.size()) - 1);
    // Snippet entries head the list; behind them, an entry is a server
    // proposal only when the rest still is the list built from the
    // session's completion items.
    const int snippets = m_language.leadingSnippetCount();
    std::optional<CustomCodeSnippet> snippet;
    if (index < snippets)
        snippet = m_language.snippetSuggestions().at(index);
    std::optional<LspCompletion> proposal;
    // With 2 snippets and 5 entries shown there must be 3 items, and index 3 maps to item 1. If
    // the count or the label differs, the shown text is inserted as it stands.
    const int serverIndex = index - snippets;
    const QList<LspCompletion>& items = m_language.completionItems();
    if (!snippet && items.size() == shown.size() - snippets && items.at(serverIndex).label == shown.at(index))
        proposal = items.at(serverIndex);
    m_acceptingSuggestion = true;
    m_language.closeSuggestions();
    m_language.setCurrentlySelectedSuggestion(0);
    QPointer<ScrivelController> self(this);
    // The destructor clears the flag on each way out, including an exception, so a later accept is
    // not blocked. The QPointer covers a controller destroyed while the coroutine was suspended.
    struct Reset {
        QPointer<ScrivelController> controller;
        ~Reset()
        {
            if (controller)
                controller->m_acceptingSuggestion = false;
        }
    } reset{self};
    if (snippet) {
        insertAtCurrentCursor(snippet->body, true);
    } else if (proposal) {
        auto accepting = acceptLspCompletion(*proposal);
        co_await accepting;
    } else if (!shown.at(index).isEmpty()) {
        insertAtCurrentCursor(shown.at(index), true);
    }
}

// The item is taken by value so that it outlives the suspension below. If resolving fails, the
// unresolved item is used.
QCoro::Task<void> ScrivelController::acceptLspCompletion(LspCompletion item)
{
    QPointer<ScrivelController> self(this);
    if (const std::shared_ptr<LspConfig> client = m_language.lspConfig()) {
        try {
            auto resolving = client->resolveCompletionItem(item.item);
            item.item = co_await resolving;
        } catch (const std::exception& error) {
            qCWarning(lcEditor).noquote() << u"completionItem/resolve failed: "_s + ErrorText::of(error);
        }
        // The controller may have been destroyed or disposed during the wait, so this test must
        // come before any further use of its members.
        if (!self || m_disposed)
            co_return;
    }
    const QList<LspTextEdit> additional = lspCompletionAdditionalTextEdits(item.item);
    if (const std::optional<LspTextEdit> primary = lspCompletionPrimaryTextEdit(item.item)) {
        // The main edit and the additional ones go in together, since a server states all their
        // ranges against the same document text.
        applyLspTextEdits(QList<LspTextEdit>(additional) << *primary);
        co_return;
    }
    const QString insert = lspCompletionInsertText(item.item, item.label);
    if (!insert.isEmpty())
        insertAtCurrentCursor(insert, true);
    if (!additional.isEmpty()) {
        applyLspTextEdits(additional);
        co_return;
    }
    QStringList uris = lspCompletionImportUris(item.item);
    // The item's own import list is only a fallback for an empty one in the resolved data, and
    // just the first URI is used.
    if (uris.isEmpty() && item.importUris)
        uris = *item.importUris;
    if (uris.isEmpty())
        co_return;
    // The text is read after the insertion above, so the import edit is worked out for the
    // document as it now stands.
    if (const std::optional<LspTextEdit> import = lspSynthesizeImportEdit(m_document.text(), uris.first()))
        applyLspTextEdits({*import});
}
