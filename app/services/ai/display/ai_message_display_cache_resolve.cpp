// The display cache's lookups and its queue of background parses.

#include "services/ai/display/ai_message_display_cache.h"

#include "services/ai/conversations/ai_chat_history_slim_helper.h"
#include "services/ai/display/ai_display_parse_runner.h"
#include "infra/error/error_text.h"
#include "kernels/js/js_text.h"

#include <QDebug>
#include <QPointer>

namespace {

// Wraps the text in an exception_ptr without throwing, because a request's future is failed with a
// stored exception.
std::exception_ptr stateError(const char* text)
{
    return std::make_exception_ptr(AiMessageDisplayCacheStateError(text));
}

} // namespace

// A runner set on this cache wins; without one, the parses go to the shared background runner.
AiDisplayParseRunner& AiMessageDisplayCache::runner() const
{
    return m_runner ? *m_runner : AiDisplayParseRunner::background();
}

// The message id comes first and ends in a colon, so removeMessage and hasPendingResolve can find
// all requests of a message by prefix: "m1:" matches the keys of m1 but not those of m12. Content
// and baselines take part, so a changed text or baseline gets its own parse.
QString AiMessageDisplayCache::inFlightKey(const QString& messageId, const QString& content,
                                           const FileBaselines& fileBaselines)
{
    return messageId + QLatin1Char(':') + QString::number(qHash(content)) + QLatin1Char(':') +
           QString::number(baselinesSignature(fileBaselines));
}

// A hit is not read-only: it refreshes the entry's baselines signature and touches the entry. A
// provisional shell is a hit too, so callers that need the full parse must check that flag
// themselves, as resolve does.
std::optional<ParsedAiChatDisplay> AiMessageDisplayCache::peek(const FileBaselines& fileBaselines,
                                                                const QString& messageId, const QString& content)
{
    const auto it = m_entries.find(messageId);
    if (it == m_entries.end())
        return std::nullopt;
    if (it->content != content) {
        // An entry sealed from the live stream may hold a text that differs from the one asked
        // for. Its display is still used if it has something to render, and it takes over the new
        // content so that the next lookup matches directly.
        if (!it->sealedFromLive || !hasRenderableBody(it->display))
            return std::nullopt;
        it->content = content;
    }
    it->baselinesSignature = baselinesSignature(fileBaselines);
    touch(*it);
    return it->display;
}

SharedFuture<ParsedAiChatDisplay> AiMessageDisplayCache::resolve(const AiFileTextMap& existingFiles,
                                                                 const FileBaselines& fileBaselines, bool highPriority,
                                                                 const QString& messageId,
                                                                 const std::optional<QString>& projectTypeId,
                                                                 const QString& content)
{
    // Only a full entry answers at once, through a future that is already settled. A provisional
    // shell falls through, so its real parse still gets queued.
    if (const std::optional<ParsedAiChatDisplay> cached = peek(fileBaselines, messageId, content);
        cached && !m_entries.value(messageId).provisional) {
        SharedFuture<ParsedAiChatDisplay> done;
        done.settle(*cached);
        return done;
    }
    const QString key = inFlightKey(messageId, content, fileBaselines);
    // Callers asking for the same message, content and baselines share one future and one parse.
    if (const auto running = m_inFlight.constFind(key); running != m_inFlight.cend())
        return *running;
    maybeSeedMetaDisplayShell(fileBaselines, messageId, content);
    QueuedResolve request;
    request.inFlightKey = key;
    request.messageId = messageId;
    request.content = content;
    request.existingFiles = existingFiles;
    request.fileBaselines = fileBaselines;
    request.projectTypeId = projectTypeId;
    // Remembers how often the message had been seeded when the request was made; finishParse
    // compares this number to notice a live seed that came in between.
    request.seedGeneration = m_seedGenerations.value(messageId);
    const SharedFuture<ParsedAiChatDisplay> result = request.result;
    // Must come before enqueue, which may drop the request or start its parse at once. Both paths
    // take the key out through forgetInFlight; inserted afterwards, a finished request would stay
    // in the map.
    m_inFlight.insert(key, result);
    enqueue(std::move(request), highPriority);
    return result;
}

// The future from resolve is discarded: the gain of a prefetch is the entry that finishParse
// stores for later lookups.
void AiMessageDisplayCache::prefetch(const AiFileTextMap& existingFiles, const FileBaselines& fileBaselines,
                                     const QString& messageId, const std::optional<QString>& projectTypeId,
                                     const QString& content)
{
    if (jsIsBlank(content) || peek(fileBaselines, messageId, content) ||
        m_inFlight.contains(inFlightKey(messageId, content, fileBaselines)))
        return;
    (void)resolve(existingFiles, fileBaselines, true, messageId, projectTypeId, content);
}

void AiMessageDisplayCache::maybeSeedMetaDisplayShell(const FileBaselines& fileBaselines, const QString& messageId,
                                                      const QString& content)
{
    // Short content gets no shell unless it looks like a process log; its real parse is simply
    // awaited.
    if (content.size() <= metaShellMinLength && !AiChatHistorySlimHelper::looksLikeProcessLog(content))
        return;
    const auto it = m_entries.constFind(messageId);
    // A full display of the same content must not be replaced by the thinner shell.
    if (it != m_entries.cend() && it->content == content && !it->provisional)
        return;
    const ParsedAiChatDisplay shell = AiChatHistorySlimHelper::metaDisplayFromContent(content);
    if (!hasRenderableBody(shell))
        return;
    // The provisional mark lets views show the shell through peek while resolve still goes on to
    // the parse.
    store(shell, fileBaselines, messageId, content, /*provisional=*/true);
    scheduleNotify();
}

void AiMessageDisplayCache::enqueue(QueuedResolve request, bool highPriority)
{
    // High-priority requests go to the front, so the newest of them runs first; the others wait in
    // order of arrival.
    if (highPriority)
        m_queue.prepend(std::move(request));
    else
        m_queue.append(std::move(request));
    trimQueuedResolves();
    pumpQueue();
}

void AiMessageDisplayCache::trimQueuedResolves()
{
    // The queue is cut from its tail, so a low-priority request that meets a full queue is itself
    // the one dropped, and resolve then returns a failed future. The futures fail only after the
    // loop, because a waiter may call back into the cache and change the queue.
    QList<QueuedResolve> dropped;
    while (m_queue.size() > maxQueuedResolves) {
        dropped.append(m_queue.takeLast());
        forgetInFlight(dropped.last());
    }
    for (const QueuedResolve& request : std::as_const(dropped))
        request.result.fail(stateError(droppedError));
}

void AiMessageDisplayCache::pumpQueue()
{
    while (m_running < maxRunningParses && !m_queue.isEmpty()) {
        QueuedResolve request = m_queue.takeFirst();
        // The slot is taken before the parse starts, so a callback that arrives immediately finds
        // it already counted; finishParse gives it back.
        ++m_running;
        AiStreamDisplayParseRequest parse;
        parse.content = request.content;
        parse.existingFiles = request.existingFiles;
        parse.fileBaselines = request.fileBaselines;
        parse.projectTypeId = request.projectTypeId;
        parse.isStreaming = false;
        parse.slimForHistory = true;
        // The parse may outlive the cache. The guarded pointer turns null in that case and the
        // callback does nothing.
        const QPointer<AiMessageDisplayCache> self(this);
        runner().run(std::move(parse), [self, request](std::optional<AiStreamDisplayParseResult> result,
                                                       std::exception_ptr failure) {
            if (self)
                self->finishParse(request, std::move(result), failure);
        });
    }
}

void AiMessageDisplayCache::finishParse(const QueuedResolve& request, std::optional<AiStreamDisplayParseResult> result,
                                        std::exception_ptr failure)
{
    forgetInFlight(request);
    // Without this an empty result with no failure would be dereferenced below.
    if (!failure && !result)
        failure = std::make_exception_ptr(std::logic_error("the parse ended without a result"));
    std::optional<ParsedAiChatDisplay> answer;
    if (!failure) {
        // An exception from storing or reading back becomes the request's failure; if it escaped,
        // the waiters would never be answered and the running slot never returned.
        try {
            // A live seed of the message while the parse ran wins: the late
            // history parse is handed out but never stored over it.
            if (m_seedGenerations.value(request.messageId) <= request.seedGeneration) {
                store(result->display, request.fileBaselines, request.messageId, request.content);
                scheduleNotify();
            }
            // Reading back through peek gives waiters what the cache now holds, which may be the
            // live seed. The parse's own display is used only when peek finds nothing.
            answer = peek(request.fileBaselines, request.messageId, request.content).value_or(result->display);
        } catch (...) {
            failure = std::current_exception();
        }
    }
    if (failure)
        qWarning().noquote() << QStringLiteral("AiMessageDisplayCache.resolve: ") + ErrorText::of(failure);
    // The waiters may call into the cache again: settle only once it is consistent.
    if (answer)
        request.result.settle(std::move(*answer));
    else
        request.result.fail(failure);
    --m_running;
    pumpQueue();
}

void AiMessageDisplayCache::forgetInFlight(const QueuedResolve& request)
{
    // The key may already belong to a newer request, for instance after removeMessage. Comparing
    // the futures keeps an old request from erasing its successor.
    const auto it = m_inFlight.constFind(request.inFlightKey);
    if (it != m_inFlight.cend() && *it == request.result)
        m_inFlight.erase(it);
}

void AiMessageDisplayCache::deprioritizeQueuedParses()
{
    if (m_queue.size() <= keptOnDeprioritize)
        return;
    const QList<QueuedResolve> taken = m_queue.mid(keptOnDeprioritize);
    m_queue.resize(keptOnDeprioritize);
    // All keys go before the first future is settled, so a waiter that calls resolve again gets a
    // new request and not one that is about to be answered here.
    for (const QueuedResolve& request : taken)
        forgetInFlight(request);
    for (const QueuedResolve& request : taken) {
        if (request.result.isSettled())
            continue;
        // Looked up anew for each request, since a waiter settled earlier may have changed the
        // entries. Whatever is cached, even a shell, is preferred to an error.
        const auto entry = m_entries.constFind(request.messageId);
        if (entry != m_entries.cend())
            request.result.settle(entry->display);
        else
            request.result.fail(stateError(droppedError));
    }
}

void AiMessageDisplayCache::removeMessage(const QString& messageId)
{
    m_entries.remove(messageId);
    m_seedGenerations.remove(messageId);
    // Takes only waiting requests; a parse already running still settles its own future through
    // finishParse.
    const QList<QueuedResolve> taken = takeQueuedOf(messageId);
    const QString prefix = messageId + QLatin1Char(':');
    for (auto it = m_inFlight.begin(); it != m_inFlight.end();)
        it = it.key().startsWith(prefix) ? m_inFlight.erase(it) : std::next(it);
    Q_EMIT changed();
    // A view of the removed message may still wait on its request: it is told
    // the request will never run, instead of waiting for ever.
    for (const QueuedResolve& request : std::as_const(taken))
        request.result.fail(stateError(cancelledError));
}

QList<AiMessageDisplayCache::QueuedResolve> AiMessageDisplayCache::takeQueuedOf(const QString& messageId)
{
    QList<QueuedResolve> taken;
    for (auto it = m_queue.begin(); it != m_queue.end();) {
        if (it->messageId == messageId) {
            // The request is moved out before its slot is erased, and erase returns the next
            // position, so no neighbour is skipped.
            taken.append(std::move(*it));
            it = m_queue.erase(it);
        } else {
            ++it;
        }
    }
    return taken;
}

bool AiMessageDisplayCache::hasPendingResolve(const QString& messageId) const
{
    // Queued and running requests both count, since a key stays in the map until its request
    // finishes or is taken out.
    const QString prefix = messageId + QLatin1Char(':');
    for (auto it = m_inFlight.cbegin(); it != m_inFlight.cend(); ++it)
        if (it.key().startsWith(prefix))
            return true;
    return false;
}
