// The controller's side of completion: when to ask the server, keeping only
// the newest answer, ranking the proposals against the typed word, and what
// an accepted proposal changes in the document.

#include "services/scrivel/controller.h"

#include "infra/clock/app_clock.h"
#include "infra/crash/guarded_scope.h"
#include "infra/logging/log_categories.h"
#include "services/lsp/lsp_config.h"
#include "services/scrivel/scalar_offsets.h"

#include <QDebug>
#include <QPointer>
#include <QTimer>

#include <QCoro/QCoroTask>
#include <QCoro/QCoroTimer>

#include <algorithm>

namespace {

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

constexpr auto completionDebounce = 100ms;

bool isIdentifierCharacter(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'0' && u <= u'9') || (u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z') || u == u'_'
        || (u >= 0x0590 && u <= 0x06FF) || (u >= 0x08A0 && u <= 0x08FF);
}

bool isTriggerCharacter(QChar c)
{
    return c == u'.' || c == u':' || c == u'>' || c == u'/' || c == u'@';
}

// The identifier run that ends at `end` (a UTF-16 index); empty when it
// starts with a digit.
QString wordEndingAt(const QString& text, qsizetype end)
{
    qsizetype start = end;
    while (start > 0 && isIdentifierCharacter(text.at(start - 1)))
        --start;
    if (start == end || (text.at(start) >= u'0' && text.at(start) <= u'9'))
        return {};
    return text.mid(start, end - start);
}

QString requestKey(const QString& path, qint64 line, int column, const QString& prefix)
{
    return path + u'|' + QString::number(line) + u'|' + QString::number(column) + u'|' + prefix;
}

// A zero-length delay: lets the event loop run once.
QCoro::Task<void> yieldToEventLoop()
{
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(0);
    co_await timer;
}

} // namespace

void ScrivelController::closeSuggestions()
{
    setSuggestions(std::nullopt);
}

void ScrivelController::setSuggestions(std::optional<QStringList> labels, QList<CustomCodeSnippet> snippets)
{
    const bool same = labels == suggestionsNotifier && snippets.size() == snippetSuggestions.size()
        && std::equal(snippets.cbegin(), snippets.cend(), snippetSuggestions.cbegin(),
                      [](const CustomCodeSnippet& a, const CustomCodeSnippet& b) { return a.trigger == b.trigger; });
    suggestionsNotifier = std::move(labels);
    snippetSuggestions = suggestionsNotifier ? std::move(snippets) : QList<CustomCodeSnippet>{};
    if (!same)
        Q_EMIT suggestionsChanged();
}

int ScrivelController::leadingSnippetCount() const
{
    if (!suggestionsNotifier || snippetSuggestions.size() > suggestionsNotifier->size())
        return 0;
    for (qsizetype i = 0; i < snippetSuggestions.size(); ++i) {
        if (suggestionsNotifier->at(i) != snippetSuggestions.at(i).trigger)
            return 0;
    }
    return int(snippetSuggestions.size());
}

QString ScrivelController::getCurrentWordPrefix(const QString& text, qint64 offset) const
{
    if (hasDirtyBuffer()) {
        const QString line = getLineText(*bufferLineIndex);
        return wordEndingAt(line, ScalarOffsets::scalarToStringIndex(line, bufferCursorColumn()));
    }
    offset = std::clamp<qint64>(offset, 0, ScalarOffsets::scalarLength(text));
    return wordEndingAt(text, ScalarOffsets::scalarToStringIndex(text, offset));
}

QString ScrivelController::getCurrentWordPrefixAt(qint64 offset) const
{
    offset = std::clamp<qint64>(offset, 0, length());
    if (offset == 0)
        return {};
    const qint64 line = getLineAtOffset(offset);
    const QString text = getLineText(line);
    const qint64 column = std::clamp<qint64>(offset - getLineStartOffset(line), 0, ScalarOffsets::scalarLength(text));
    if (column == 0)
        return {};
    return wordEndingAt(text, ScalarOffsets::scalarToStringIndex(text, column));
}

// --- Requests ---

void ScrivelController::scheduleCompletionRequest(const QString& text, const TextSelection& selection)
{
    if (!suggestionListDisplay || !suggestionListDisplay())
        return;
    const qint64 extent = selection.extentOffset;
    if (extent <= 0 || extent - 1 >= ScalarOffsets::scalarLength(text))
        return;
    const qsizetype index = ScalarOffsets::scalarToStringIndex(text, extent);
    const QChar typed = text.at(index - 1);
    if (!isTriggerCharacter(typed) && !isIdentifierCharacter(typed)) {
        if (completionTimer)
            completionTimer->stop();
        if (!isDisposed)
            closeSuggestions();
        return;
    }
    const qint64 line = getLineAtOffset(extent);
    const int column = lspColumnForOffset(extent);
    const QString prefix = getCurrentWordPrefix(text, extent);
    if (!completionTimer) {
        completionTimer = AppClock::instance().createTimer();
        // The list is awaited at the end of the pause: it may not run late.
        completionTimer->setPrecise(true);
    }
    completionTimer->start(completionDebounce, false, [this, column, line, prefix] {
        if (!isDisposed && lspDocumentOpen)
            requestCompletions(column, line, prefix);
    });
}

void ScrivelController::triggerSuggest()
{
    if (completionTrigger)
        completionTrigger();
    else if (suggestHandler)
        suggestHandler();
    else
        requestCompletionsAtCursor();
}

void ScrivelController::requestCompletionsAtCursor()
{
    if (completionTimer)
        completionTimer->stop();
    if (isDisposed || !lspDocumentOpen || !openedFilePath)
        return;
    const qint64 offset = std::clamp<qint64>(selection().extentOffset, 0, length());
    const qint64 line = getLineAtOffset(offset);
    requestCompletions(lspColumnForOffset(offset), line, getCurrentWordPrefixAt(offset), true);
}

void ScrivelController::requestCompletions(int column, qint64 line, const QString& prefix, bool force)
{
    if (!lspDocumentOpen || !openedFilePath || !suggestionListDisplay || !suggestionListDisplay())
        return;
    const QString key = requestKey(*openedFilePath, line, column, prefix);
    if (!force && lastCompletionKey == key)
        return;
    if (completionRequestSequence > 0 && pendingCompletion
        && requestKey(pendingCompletion->path, pendingCompletion->line, pendingCompletion->column,
                      pendingCompletion->prefix)
               == key)
        return;
    if (!lastCompletionKey) {
        ++completionRequestSequence;
        lastCompletionKey = key;
        GuardedScope::start(fetchCompletions(completionRequestSequence, prefix, line, column));
        return;
    }
    pendingCompletion = QueuedCompletion{column, *openedFilePath, line, prefix};
}

QCoro::Task<void> ScrivelController::fetchCompletions(qint64 id, QString prefix, qint64 line, int column)
{
    if (isDisposed || !lspDocumentOpen || !openedFilePath)
        co_return;
    QPointer<ScrivelController> self(this);
    try {
        if (lspSyncTimer)
            lspSyncTimer->stop();
        auto flush = flushLspDocumentSync();
        co_await flush;
        if (!self || isDisposed || id != completionRequestSequence || !openedFilePath)
            co_return;
        if (!lspConfig)
            co_return;
        // The request goes out before the yield: the server works on it while
        // the event loop runs the work the keystroke left (its paint among it).
        const std::shared_ptr<LspConfig> client = lspConfig;
        auto request = client->getCompletions(*openedFilePath, int(line), column);
        auto yielding = yieldToEventLoop();
        co_await yielding;
        QList<LspCompletion> items = co_await request;
        if (!self || isDisposed || id != completionRequestSequence)
            co_return;
        sortSuggestions(items, prefix);
        completionItems = items;
        QStringList labels;
        for (const LspCompletion& item : completionItems)
            labels.append(item.label);
        setSuggestions(labels);
        notifyListeners();
        const std::optional<QueuedCompletion> queued = std::exchange(pendingCompletion, std::nullopt);
        lastCompletionKey.reset();
        if (queued && !isDisposed && lspDocumentOpen && openedFilePath && queued->path == *openedFilePath) {
            lastCompletionKey = requestKey(queued->path, queued->line, queued->column, queued->prefix);
            ++completionRequestSequence;
            GuardedScope::start(fetchCompletions(completionRequestSequence, queued->prefix, queued->line,
                                                 queued->column));
        }
    } catch (const std::exception& error) {
        qCWarning(lcEditor).noquote() << u"LSP completions failed: "_s + QString::fromUtf8(error.what());
        if (self && id == completionRequestSequence) {
            pendingCompletion.reset();
            lastCompletionKey.reset();
        }
    }
}

// --- Ranking ---

int ScrivelController::scoreMatch(const QString& label, const QString& prefix)
{
    if (prefix.isEmpty())
        return 0;
    const QString lowerLabel = label.toLower();
    const QString lowerPrefix = prefix.toLower();
    const qsizetype index = lowerLabel.indexOf(lowerPrefix);
    if (index < 0)
        return -1000000;
    int base = label.startsWith(prefix) ? 100000 : lowerLabel.startsWith(lowerPrefix) ? 50000 : 10000;
    base -= 100 * int(index);
    if (index > 0) {
        const QChar before = label.at(index - 1);
        const QChar at = label.at(index);
        if ((before == before.toLower() && at == at.toUpper()) || before == u'_' || before == u'-')
            base += 5000;
    }
    return base - int(label.size());
}

void ScrivelController::sortSuggestions(QList<LspCompletion>& items, const QString& prefix)
{
    std::stable_sort(items.begin(), items.end(), [&prefix](const LspCompletion& a, const LspCompletion& b) {
        const int left = scoreMatch(a.label, prefix);
        const int right = scoreMatch(b.label, prefix);
        if (left != right)
            return left > right;
        return a.label < b.label; // UTF-16 code units
    });
}

// --- Acceptance ---

void ScrivelController::setCurrentlySelectedSuggestion(std::optional<int> index)
{
    selectedSuggestionNotifier = index;
}

QCoro::Task<void> ScrivelController::acceptSuggestion(int selectedIndex)
{
    if (acceptingSuggestion || !suggestionsNotifier || suggestionsNotifier->isEmpty())
        co_return;
    const QStringList shown = *suggestionsNotifier;
    const int index = std::clamp<int>(selectedIndex, 0, int(shown.size()) - 1);
    // Snippet entries head the list; behind them, an entry is a server
    // proposal only when the rest still is the list built from
    // completionItems.
    const int snippets = leadingSnippetCount();
    std::optional<CustomCodeSnippet> snippet;
    if (index < snippets)
        snippet = snippetSuggestions.at(index);
    std::optional<LspCompletion> proposal;
    const int serverIndex = index - snippets;
    if (!snippet && completionItems.size() == shown.size() - snippets
        && completionItems.at(serverIndex).label == shown.at(index))
        proposal = completionItems.at(serverIndex);
    acceptingSuggestion = true;
    closeSuggestions();
    selectedSuggestionNotifier = 0;
    QPointer<ScrivelController> self(this);
    struct Reset {
        QPointer<ScrivelController> controller;
        ~Reset()
        {
            if (controller)
                controller->acceptingSuggestion = false;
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

QCoro::Task<void> ScrivelController::acceptLspCompletion(LspCompletion item)
{
    QPointer<ScrivelController> self(this);
    if (lspConfig) {
        const std::shared_ptr<LspConfig> client = lspConfig;
        try {
            auto resolving = client->resolveCompletionItem(item.item);
            item.item = co_await resolving;
        } catch (const std::exception& error) {
            qCWarning(lcEditor).noquote() << u"completionItem/resolve failed: "_s + QString::fromUtf8(error.what());
        }
        if (!self || isDisposed)
            co_return;
    }
    const QList<LspTextEdit> additional = lspCompletionAdditionalTextEdits(item.item);
    if (const std::optional<LspTextEdit> primary = lspCompletionPrimaryTextEdit(item.item)) {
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
    if (uris.isEmpty() && item.importUris)
        uris = *item.importUris;
    if (uris.isEmpty())
        co_return;
    if (const std::optional<LspTextEdit> import = lspSynthesizeImportEdit(text(), uris.first()))
        applyLspTextEdits({*import});
}

QCoro::Task<void> ScrivelController::callSignatureHelp()
{
    if (!lspConfig)
        co_return;
    if (!openedFilePath)
        throw std::logic_error("Bad state: no file is bound");
    const std::shared_ptr<LspConfig> client = lspConfig;
    QPointer<ScrivelController> self(this);
    const qint64 offset = std::clamp<qint64>(selection().extentOffset, 0, length());
    // Requests are not de-duplicated; the newest one's answer wins, whatever
    // order the answers arrive in.
    const qint64 sequence = ++signatureHelpSequence;
    auto request = client->getSignatureHelp(*openedFilePath, int(getLineAtOffset(offset)), lspColumnForOffset(offset));
    const LspSignatureHelps help = co_await request;
    if (!self || isDisposed || sequence != signatureHelpSequence)
        co_return;
    signatureHelpNotifier = help;
    Q_EMIT signatureHelpChanged();
}
