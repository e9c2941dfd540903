// Completion and signature help: when to ask the server, keeping only the
// newest answer and ranking the proposals against the typed word. What an
// accepted proposal changes is the controller's (controller_completion.cpp).

#include "infra/error/error_text.h"
#include "services/scrivel/language_session.h"

#include "services/scrivel/document.h"
#include "services/scrivel/view.h"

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

// Each keystroke that reaches the end of scheduleCompletionRequest restarts this pause, so fast
// typing ends in one request for the last position.
constexpr auto completionDebounce = 100ms;

bool isIdentifierCharacter(QChar c)
{
    // Besides ASCII letters, digits and the underscore, the Hebrew and Arabic blocks count. Other
    // letters end a word: in "é_x" the run that ends at x is "_x".
    const char16_t u = c.unicode();
    return (u >= u'0' && u <= u'9') || (u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z') || u == u'_'
        || (u >= 0x0590 && u <= 0x06FF) || (u >= 0x08A0 && u <= 0x08FF);
}

bool isTriggerCharacter(QChar c)
{
    // Only the last typed character is looked at, so the second half of "->" or "::" triggers, and
    // so does a lone '>' or ':'.
    return c == u'.' || c == u':' || c == u'>' || c == u'/' || c == u'@';
}

// The identifier run that ends at `end` (a UTF-16 index); empty when it
// starts with a digit.
QString wordEndingAt(const QString& text, qsizetype end)
{
    // With "a.foo1" and end 6 the walk stops behind the dot at 2 and gives "foo1". With "12ab" it
    // goes back to the '1', and that leading digit makes the result empty.
    qsizetype start = end;
    while (start > 0 && isIdentifierCharacter(text.at(start - 1)))
        --start;
    if (start == end || (text.at(start) >= u'0' && text.at(start) <= u'9'))
        return {};
    return text.mid(start, end - start);
}

QString requestKey(const QString& path, qint64 line, int column, const QString& prefix)
{
    // Two requests count as the same one when file, line, column and typed word all agree.
    // requestCompletions compares these keys to drop repeats.
    return path + u'|' + QString::number(line) + u'|' + QString::number(column) + u'|' + prefix;
}

// A zero-length delay: lets the event loop run once.
QCoro::Task<void> yieldThroughZeroTimer()
{
    // The timer is a local of the coroutine, so it lives in the coroutine frame and survives the
    // suspension until it fires.
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(0);
    co_await timer;
}

} // namespace

void ScrivelLanguageSession::closeSuggestions()
{
    // The server's answer goes along with the visible list. Otherwise the next letter could narrow
    // an answer whose list was already closed.
    m_receivedCompletions.clear();
    setSuggestions(std::nullopt);
}

void ScrivelLanguageSession::setSuggestions(std::optional<QStringList> labels, QList<CustomCodeSnippet> snippets)
{
    // The comparison has to come before the moves below, which empty the arguments. Snippets are
    // compared by trigger alone: one with the same trigger but other contents is stored without a
    // signal.
    const bool same = labels == m_suggestions && snippets.size() == m_snippetSuggestions.size()
        && std::equal(snippets.cbegin(), snippets.cend(), m_snippetSuggestions.cbegin(),
                      [](const CustomCodeSnippet& a, const CustomCodeSnippet& b) { return a.trigger == b.trigger; });
    m_suggestions = std::move(labels);
    // Snippets exist only beside an open list. With no labels they are dropped, even when the
    // caller passed some.
    m_snippetSuggestions = m_suggestions ? std::move(snippets) : QList<CustomCodeSnippet>{};
    if (!same)
        Q_EMIT suggestionsChanged();
}

int ScrivelLanguageSession::leadingSnippetCount() const
{
    // Snippets count only as an unbroken block at the head of the list, in their own order. Labels
    // "for", "fn", "foo" with snippets "for", "fn" give 2; if "foo" came first the result would be
    // 0, not a partial count.
    if (!m_suggestions || m_snippetSuggestions.size() > m_suggestions->size())
        return 0;
    for (qsizetype i = 0; i < m_snippetSuggestions.size(); ++i) {
        if (m_suggestions->at(i) != m_snippetSuggestions.at(i).trigger)
            return 0;
    }
    return int(m_snippetSuggestions.size());
}

QString ScrivelLanguageSession::getCurrentWordPrefix(const QString& text, ScalarOffset offset) const
{
    // While a line is being edited in the buffer, the word is read from that line and the view's
    // caret; text and offset are not used. The column is the caret's distance from the buffer's
    // start.
    if (m_document.hasDirtyBuffer()) {
        const QString line = m_document.getLineText(*m_document.bufferedLine());
        const qint64 column = m_view.selection().extentOffset - m_document.bufferStartOffset();
        return wordEndingAt(line, ScalarOffsets::scalarToStringIndex(line, column));
    }
    // Offsets count Unicode scalars while QString is indexed in UTF-16 units, so the offset is
    // clamped in scalars first and converted afterwards.
    const qint64 count = std::clamp<qint64>(offset.value(), 0, ScalarOffsets::scalarLength(text));
    return wordEndingAt(text, ScalarOffsets::scalarToStringIndex(text, count));
}

QString ScrivelLanguageSession::getCurrentWordPrefixAt(ScalarOffset offset) const
{
    // Unlike getCurrentWordPrefix this reads only the caret's line, so it needs no full text. The
    // offset is clamped first because the caret may lie beyond the document's end.
    offset = std::clamp(offset, ScalarOffset(0), m_document.end());
    if (offset == ScalarOffset(0))
        return {};
    const qint64 line = m_document.getLineAtOffset(offset);
    const QString text = m_document.getLineText(line);
    const qint64 column = std::clamp<qint64>(offset - m_document.getLineStartOffset(line), 0, ScalarOffsets::scalarLength(text));
    if (column == 0)
        return {};
    return wordEndingAt(text, ScalarOffsets::scalarToStringIndex(text, column));
}

// --- Requests ---

void ScrivelLanguageSession::scheduleCompletionRequest(const QString& text, const TextSelection& selection)
{
    if (!suggestionListShown())
        return;
    const ScalarOffset extent = selection.extentOffset;
    // There must be a character before the caret, and it must lie inside the given text; the at()
    // below relies on both.
    if (extent.value() <= 0 || extent.value() - 1 >= ScalarOffsets::scalarLength(text))
        return;
    const qsizetype index = ScalarOffsets::scalarToStringIndex(text, extent.value());
    const QChar typed = text.at(index - 1);
    // Any other character, such as a space or a bracket, ends the word. The waiting request is
    // stopped too, or it would open the list again after the pause.
    if (!isTriggerCharacter(typed) && !isIdentifierCharacter(typed)) {
        if (m_completionTimer)
            m_completionTimer->stop();
        if (!m_disposed)
            closeSuggestions();
        return;
    }
    // Line, column and word are taken now and carried into the timer's callback, so they all
    // describe the same keystroke. wordStillAt later compares them with where the caret has gone.
    const qint64 line = m_document.getLineAtOffset(extent);
    const int column = lspColumnForOffset(extent);
    const QString prefix = getCurrentWordPrefix(text, extent);
    // A digit that starts no word ("foo(1", "x = 10") asks for nothing: the
    // server would offer every global name. Only Ctrl+Space asks there.
    if (isIdentifierCharacter(typed) && prefix.isEmpty()) {
        if (m_completionTimer)
            m_completionTimer->stop();
        if (!m_disposed)
            closeSuggestions();
        return;
    }
    // A letter narrows the open list at once; the server's answer for the
    // longer word follows the pause. After a trigger character the old
    // answer is for another place: it is not narrowed again.
    if (!isIdentifierCharacter(typed))
        m_receivedCompletions.clear();
    else if (m_suggestions && !m_receivedCompletions.isEmpty())
        narrowSuggestions(prefix);
    if (!m_completionTimer) {
        m_completionTimer = AppClock::instance().createTimer();
        // The list is awaited at the end of the pause: it may not run late.
        m_completionTimer->setPrecise(true);
    }
    m_completionTimer->start(completionDebounce, false, [this, column, line, prefix] {
        // The session may have been disposed or the document closed during the pause.
        if (!m_disposed && m_documentOpen)
            requestCompletions(column, line, prefix);
    });
}

void ScrivelLanguageSession::triggerSuggest()
{
    // With a display attached, the display decides how suggestions open; only without one is the
    // server asked directly from here.
    if (m_display)
        m_display->suggest();
    else
        requestCompletionsAtCursor();
}

void ScrivelLanguageSession::requestCompletionsAtCursor()
{
    // An explicit request replaces the one waiting for the typing pause; otherwise both would go
    // out for the same place.
    if (m_completionTimer)
        m_completionTimer->stop();
    if (m_disposed || !m_documentOpen || !m_document.openedFilePath())
        return;
    const ScalarOffset offset = m_view.selectionInText().extentOffset;
    const qint64 line = m_document.getLineAtOffset(offset);
    // The last argument forces the request: it gets past the check for an equal key in flight, and
    // is then queued behind that request.
    requestCompletions(lspColumnForOffset(offset), line, getCurrentWordPrefixAt(offset), true);
}

// At most one request runs and at most one waits. m_lastCompletionKey names the running one and
// also marks that something is running, while m_pendingCompletion is a single slot in which a
// newer request replaces the older. Typing "a", "ab", "abc" during a slow answer therefore sends
// "a" and then "abc".
void ScrivelLanguageSession::requestCompletions(int column, qint64 line, const QString& prefix, bool force)
{
    if (!m_documentOpen || !m_document.openedFilePath() || !suggestionListShown())
        return;
    const QString key = requestKey(*m_document.openedFilePath(), line, column, prefix);
    if (!force && m_lastCompletionKey == key)
        return;
    if (m_completionRequests.current() > 0 && m_pendingCompletion
        && requestKey(m_pendingCompletion->path, m_pendingCompletion->line, m_pendingCompletion->column,
                      m_pendingCompletion->prefix)
               == key)
        return;
    if (!m_lastCompletionKey) {
        // The key is set before the fetch starts, so a request made while it runs finds it and
        // queues.
        m_lastCompletionKey = key;
        GuardedScope::start(fetchCompletions(m_completionRequests.next(), prefix, line, column));
        return;
    }
    m_pendingCompletion = QueuedCompletion{column, *m_document.openedFilePath(), line, prefix};
}

// The prefix is taken by value because the coroutine outlives the call; a reference could dangle
// after the first suspension.
QCoro::Task<void> ScrivelLanguageSession::fetchCompletions(quint64 id, QString prefix, qint64 line, int column)
{
    if (m_disposed || !m_documentOpen || !m_document.openedFilePath())
        co_return;
    // The session can be destroyed during any await. After each one self is tested before a member
    // is touched.
    QPointer<ScrivelLanguageSession> self(this);
    try {
        if (m_syncTimer)
            m_syncTimer->stop();
        // The flush is awaited before the completion request is made, since line and column refer
        // to the text as it stands here. The sync timer is stopped because this flush takes its
        // place.
        auto flush = flushLspDocumentSync();
        co_await flush;
        if (!self || m_disposed || !m_completionRequests.isCurrent(id) || !m_document.openedFilePath())
            co_return;
        if (!m_lspConfig)
            co_return;
        // The request goes out before the yield: the server works on it while
        // the event loop runs the work the keystroke left (its paint among it).
        const std::shared_ptr<LspConfig> client = m_lspConfig;
        auto request = client->getCompletions(*m_document.openedFilePath(), int(line), column);
        auto yielding = yieldThroughZeroTimer();
        co_await yielding;
        QList<LspCompletion> items = co_await request;
        // The id is checked again: a newer number handed out during the wait makes this answer
        // obsolete.
        if (!self || m_disposed || !m_completionRequests.isCurrent(id))
            co_return;
        // The answer opens the list only while the caret is still in the
        // word it was asked for (typing on in it narrows the list); for a
        // place the user has left it is dropped.
        if (const std::optional<QString> typed = wordStillAt(line, column, prefix)) {
            m_receivedCompletions = std::move(items);
            narrowSuggestions(*typed);
            Q_EMIT changed(0);
        }
        // The slot is emptied before the next fetch starts, so a request arriving during that
        // fetch finds it free. A queued request for another file than the open one is dropped.
        const std::optional<QueuedCompletion> queued = std::exchange(m_pendingCompletion, std::nullopt);
        m_lastCompletionKey.reset();
        if (queued && !m_disposed && m_documentOpen && m_document.openedFilePath() && queued->path == *m_document.openedFilePath()) {
            m_lastCompletionKey = requestKey(queued->path, queued->line, queued->column, queued->prefix);
            GuardedScope::start(fetchCompletions(m_completionRequests.next(), queued->prefix, queued->line,
                                                 queued->column));
        }
    } catch (const std::exception& error) {
        qCWarning(lcEditor).noquote() << u"LSP completions failed: "_s + ErrorText::of(error);
        // Without clearing the key after a failure, later requests would only queue behind one
        // that has ended. The queued request is given up as well; the next keystroke asks anew.
        if (self && m_completionRequests.isCurrent(id)) {
            m_pendingCompletion.reset();
            m_lastCompletionKey.reset();
        }
    }
}

std::optional<QString> ScrivelLanguageSession::wordStillAt(qint64 line, int column, const QString& prefix) const
{
    if (!m_document.openedFilePath())
        return std::nullopt;
    const ScalarOffset caret = std::clamp(m_view.selectionInText().extentOffset, ScalarOffset(0), m_document.end());
    if (m_document.getLineAtOffset(caret) != line)
        return std::nullopt;
    // Columns and the prefix count UTF-16 units, as the server does.
    const QString typed = getCurrentWordPrefixAt(caret);
    // Column minus word length is the word's start, which must not have moved. Asked at column 6
    // with "ba", the start is 4; a caret at 7 behind "bar" also gives 4 and "bar" is returned.
    // After deleting back to "b" the start still fits, but the word no longer begins with "ba".
    if (lspColumnForOffset(caret) - typed.size() != column - prefix.size() || !typed.startsWith(prefix))
        return std::nullopt;
    return typed;
}

void ScrivelLanguageSession::narrowSuggestions(const QString& prefix)
{
    QList<LspCompletion> items;
    // Filtering starts from the whole answer each time, not from the visible items, so entries
    // hidden by one word can return for another.
    for (const LspCompletion& item : std::as_const(m_receivedCompletions)) {
        if (matchesPrefix(item, prefix))
            items.append(item);
    }
    // Only an answer that held items and lost them all closes the list. An answer that was empty
    // from the start goes on and sets an empty list of labels.
    if (items.isEmpty() && !m_receivedCompletions.isEmpty()) {
        m_completionItems.clear();
        closeSuggestions();
        return;
    }
    sortSuggestions(items, prefix);
    // Items and labels are stored in the same order, so an index into one is valid for the other.
    m_completionItems = items;
    QStringList labels;
    for (const LspCompletion& item : std::as_const(m_completionItems))
        labels.append(item.label);
    setSuggestions(labels);
}

// --- Ranking ---

bool ScrivelLanguageSession::matchesPrefix(const LspCompletion& item, const QString& prefix)
{
    // The server may name a text to filter by that differs from the label; the label serves when
    // there is none or it is not a string.
    const QVariant filter = item.item.value(u"filterText"_s);
    const QString text = filter.typeId() == QMetaType::QString ? filter.toString() : item.label;
    qsizetype at = 0;
    // The prefix needs to appear in order but not in one piece: "gcw" matches "getCurrentWord" at
    // 0, 3 and 10. An empty prefix matches everything.
    for (const QChar c : prefix) {
        at = text.indexOf(c, at, Qt::CaseInsensitive);
        if (at < 0)
            return false;
        ++at;
    }
    return true;
}

// Rates a label, higher being better. For "name", "getName" is found at 3: 10000 - 300 + 5000 for
// the capital after a small letter - 7 for its length = 14693. For "set", "setName" gets 99993,
// "SetName" 49993 and "reset" 9795.
int ScrivelLanguageSession::scoreMatch(const QString& label, const QString& prefix)
{
    if (prefix.isEmpty())
        return 0;
    const QString lowerLabel = label.toLower();
    const QString lowerPrefix = prefix.toLower();
    const qsizetype index = lowerLabel.indexOf(lowerPrefix);
    // An item can pass matchesPrefix with scattered letters or through its filter text and still
    // not contain the word in its label. It stays in the list, at the bottom.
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

void ScrivelLanguageSession::sortSuggestions(QList<LspCompletion>& items, const QString& prefix)
{
    // Equal scores fall back to the label, which also orders an empty prefix, where each score is
    // 0. Items with equal labels, such as overloads, keep the server's order.
    std::stable_sort(items.begin(), items.end(), [&prefix](const LspCompletion& a, const LspCompletion& b) {
        const int left = scoreMatch(a.label, prefix);
        const int right = scoreMatch(b.label, prefix);
        if (left != right)
            return left > right;
        return a.label < b.label; // UTF-16 code units
    });
}

// --- Acceptance ---

QCoro::Task<void> ScrivelLanguageSession::callSignatureHelp()
{
    if (!m_lspConfig)
        co_return;
    // A missing client ends the call quietly, but a missing file is an error. The exception is
    // kept in the task and reaches whoever awaits it, as does a failure of the request below.
    if (!m_document.openedFilePath())
        throw std::logic_error("Bad state: no file is bound");
    // The local shared pointer keeps the client alive while the coroutine is suspended, even if
    // m_lspConfig is replaced meanwhile.
    const std::shared_ptr<LspConfig> client = m_lspConfig;
    QPointer<ScrivelLanguageSession> self(this);
    const ScalarOffset offset = m_view.selectionInText().extentOffset;
    // Requests are not de-duplicated; the newest one's answer wins, whatever
    // order the answers arrive in.
    const quint64 sequence = m_signatureHelpRequests.next();
    auto request = client->getSignatureHelp(*m_document.openedFilePath(), int(m_document.getLineAtOffset(offset)), lspColumnForOffset(offset));
    const LspSignatureHelps help = co_await request;
    if (!self || m_disposed || !m_signatureHelpRequests.isCurrent(sequence))
        co_return;
    m_signatureHelp = help;
    Q_EMIT signatureHelpChanged();
}
