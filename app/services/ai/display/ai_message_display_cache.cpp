/*
 * Holds one parsed display per message and decides on each write whether the new one replaces,
 * merges with or yields to the cached one. seed takes live results, answers queued requests for
 * the message and passes the display to store, which compares prose and substance scores. Reads
 * and writes both refresh an entry's last use, which decides what eviction removes. Notices to
 * listeners are gathered through one scheduled signal, except that clear emits at once.
 */
#include "services/ai/display/ai_message_display_cache.h"

#include "services/ai/turn/ai_stream_activity_seal_helper.h"
#include "infra/async/event_loop_yield.h"
#include "infra/clock/app_clock.h"
#include "kernels/js/js_text.h"

#include <QCryptographicHash>

#include <algorithm>
#include <cstring>

// Zero is reserved for "no baselines", so a digest that happens to start with eight zero bytes is
// mapped to 1.
qint64 AiMessageDisplayCache::baselinesSignature(const FileBaselines& fileBaselines)
{
    if (fileBaselines.isEmpty())
        return 0;
    // QMap iterates in path order, so insertion order never matters.
    QCryptographicHash hash(QCryptographicHash::Sha1);
    for (auto it = fileBaselines.cbegin(); it != fileBaselines.cend(); ++it) {
        for (const QString* part : {&it.key(), &it.value()}) {
            // Each part is preceded by its length, so path "ab" with text "c" hashes differently
            // from path "a" with text "bc".
            const QByteArray bytes = part->toUtf8();
            const qint64 length = bytes.size();
            hash.addData(QByteArrayView(reinterpret_cast<const char*>(&length), sizeof(length)));
            hash.addData(bytes);
        }
    }
    const QByteArray digest = hash.result();
    qint64 signature = 0;
    std::memcpy(&signature, digest.constData(), sizeof(signature));
    return signature == 0 ? 1 : signature;
}

// Prose means a non-blank summary, live thinking or thinking block. Activities and status steps do
// not count, however many there are.
bool AiMessageDisplayCache::hasVisibleProse(const ParsedAiChatDisplay& display)
{
    if (!jsIsBlank(display.visibleSummary) || !jsIsBlank(display.liveThinking))
        return true;
    return std::any_of(display.thinkingBlocks.cbegin(), display.thinkingBlocks.cend(),
                       [](const QString& block) { return !jsIsBlank(block); });
}

bool AiMessageDisplayCache::hasRenderableBody(const ParsedAiChatDisplay& display)
{
    return hasVisibleProse(display) || !display.activities.isEmpty() || !display.timeline.isEmpty() ||
           !display.statusSteps.isEmpty() || !display.questions.isEmpty() || !display.mermaidDiagrams.isEmpty() ||
           display.hasDesignBrief() || display.hasReport();
}

// A rough measure for comparing two displays of one message. Each list item counts 1, a summary 4,
// and a brief or report 2 each: two thinking blocks, a summary and a report give 2 + 4 + 2 = 8.
int AiMessageDisplayCache::substanceScore(const ParsedAiChatDisplay& display)
{
    int score = int(display.thinkingBlocks.size() + display.activities.size() + display.timeline.size() +
                    display.statusSteps.size() + display.questions.size() + display.mermaidDiagrams.size());
    if (!jsIsBlank(display.liveThinking))
        score += 1;
    if (!jsIsBlank(display.visibleSummary))
        score += 4;
    if (display.hasDesignBrief())
        score += 2;
    if (display.hasReport())
        score += 2;
    return score;
}

void AiMessageDisplayCache::touch(CacheEntry& entry)
{
    entry.lastUsed = AppClock::instance().nowUtc();
    entry.useOrder = ++m_useCounter;
}

void AiMessageDisplayCache::seed(const ParsedAiChatDisplay& display, const QString& messageId, const QString& text,
                                 const FileBaselines& fileBaselines)
{
    if (jsIsBlank(text))
        return;
    // Raised for every non-blank seed, even when the cached display is kept, so a changed number
    // shows that a live result arrived in the meantime.
    m_seedGenerations[messageId] += 1;
    const auto it = m_entries.find(messageId);
    // A seed replaces a missing entry, one for another text, a poorer one, or one without prose
    // when the seed has some. Otherwise the cached display stays.
    const bool replace = it == m_entries.end() || it->content != text ||
                         substanceScore(it->display) < substanceScore(display) ||
                         (hasVisibleProse(display) && !hasVisibleProse(it->display));
    if (replace) {
        // The order matters: requests leave the queue, the display is stored and the in-flight
        // keys are dropped before anyone is answered. Code reacting to an answer then finds the
        // cache already up to date.
        const QList<QueuedResolve> waiting = takeQueuedOf(messageId);
        store(display, fileBaselines, messageId, text, false, true);
        for (const QueuedResolve& queued : std::as_const(waiting))
            forgetInFlight(queued);
        for (const QueuedResolve& queued : std::as_const(waiting))
            queued.result.settle(display);
    } else {
        it->baselinesSignature = baselinesSignature(fileBaselines);
        // The display is kept, but the entry now counts as sealed, so a later parse is merged into
        // it instead of replacing it.
        it->sealedFromLive = true;
        touch(*it);
    }
    scheduleNotify();
}

void AiMessageDisplayCache::store(const ParsedAiChatDisplay& display, const FileBaselines& fileBaselines,
                                  const QString& messageId, const QString& text, bool provisional, bool sealedFromLive)
{
    const qint64 signature = baselinesSignature(fileBaselines);
    const auto it = m_entries.find(messageId);
    bool wasSealed = false;
    if (it != m_entries.end()) {
        wasSealed = it->sealedFromLive;
        // A real result meeting a provisional entry skips all comparisons and replaces it, even if
        // the placeholder scores higher.
        if (!it->provisional || provisional) {
            // An unsealed result never overwrites a sealed display. The entry takes the new text
            // and signature, and the parse only fills gaps.
            if (it->sealedFromLive && !sealedFromLive) {
                it->content = text;
                it->baselinesSignature = signature;
                it->display = mergeHistoryParseIntoSealed(display, it->display);
                touch(*it);
                scheduleNotify();
                return;
            }
            const int newScore = substanceScore(display);
            const int cachedScore = substanceScore(it->display);
            const bool newProse = hasVisibleProse(display);
            const bool cachedProse = hasVisibleProse(it->display);
            if (it->content == text) {
                // For the same text, the cached display stays if the new one would lose the prose,
                // or scores lower without adding any. A new summary alone (4) still replaces six
                // activities (6), because it brings the first prose.
                if ((cachedProse && !newProse) || (newScore < cachedScore && !(newProse && !cachedProse))) {
                    it->baselinesSignature = signature;
                    touch(*it);
                    return;
                }
            } else if (newScore < cachedScore && hasRenderableBody(it->display) && !newProse) {
                // The text changed, but the new display is poorer and has no prose. The old
                // display is kept and filed under the new text, so it now answers for that
                // content.
                it->content = text;
                it->baselinesSignature = signature;
                touch(*it);
                return;
            }
        }
    }
    CacheEntry entry;
    entry.content = text;
    entry.baselinesSignature = signature;
    entry.display = display;
    // The seal outlives a replacement; otherwise the next parse could overwrite a live result.
    entry.sealedFromLive = sealedFromLive || wasSealed;
    entry.provisional = provisional;
    touch(entry);
    m_entries.insert(messageId, std::move(entry));
    // Runs after the insertion, with the new entry just touched, so older entries go first. No
    // notice is sent on this path; seed schedules its own.
    evictIfNeeded();
}

// The sealed value wins wherever it is present, and history fills what is empty: a sealed change
// count of 0 with 3 in history gives 3. Lists are taken whole from one side, except activities,
// which are combined. Fields are copied one by one, so a new field of the display keeps its
// default here until it is added.
ParsedAiChatDisplay AiMessageDisplayCache::mergeHistoryParseIntoSealed(const ParsedAiChatDisplay& history,
                                                                       const ParsedAiChatDisplay& sealed)
{
    ParsedAiChatDisplay merged;
    merged.visibleSummary = jsIsBlank(sealed.visibleSummary) ? history.visibleSummary : sealed.visibleSummary;
    merged.questions = sealed.questions.isEmpty() ? history.questions : sealed.questions;
    merged.thinkingBlocks = sealed.thinkingBlocks.isEmpty() ? history.thinkingBlocks : sealed.thinkingBlocks;
    merged.timeline = sealed.timeline.isEmpty() ? history.timeline : sealed.timeline;
    merged.mermaidDiagrams = sealed.mermaidDiagrams.isEmpty() ? history.mermaidDiagrams : sealed.mermaidDiagrams;
    merged.statusSteps = sealed.statusSteps.isEmpty() ? history.statusSteps : sealed.statusSteps;
    merged.activities = AiStreamActivitySealHelper::mergeActivities(history.activities, sealed.activities);
    merged.hasFileChanges = sealed.hasFileChanges || history.hasFileChanges;
    merged.fileChangeCount = sealed.fileChangeCount >= 1 ? sealed.fileChangeCount : history.fileChangeCount;
    merged.hasDesign = sealed.hasDesign || history.hasDesign;
    merged.designBrief = sealed.designBrief ? sealed.designBrief : history.designBrief;
    merged.report = sealed.report ? sealed.report : history.report;
    merged.isStreaming = false;
    return merged;
}

void AiMessageDisplayCache::clear()
{
    if (m_entries.isEmpty() && m_inFlight.isEmpty() && m_queue.isEmpty() && m_seedGenerations.isEmpty())
        return;
    m_entries.clear();
    m_inFlight.clear();
    // The queue is emptied before any request fails, so a request added in reaction lands in the
    // fresh queue and is not lost. Running parses are not stopped, and m_running keeps its count.
    const QList<QueuedResolve> queued = std::exchange(m_queue, {});
    m_seedGenerations.clear();
    // Nobody is left waiting on a request that will never run.
    const auto cancelled = std::make_exception_ptr(AiMessageDisplayCacheStateError(cancelledError));
    for (const QueuedResolve& request : queued)
        request.result.fail(cancelled);
    Q_EMIT changed();
}

std::optional<ParsedAiChatDisplay> AiMessageDisplayCache::peek(const QString& messageId)
{
    const auto it = m_entries.find(messageId);
    if (it == m_entries.end())
        return std::nullopt;
    touch(*it);
    return it->display;
}

void AiMessageDisplayCache::evictIfNeeded()
{
    if (m_entries.size() <= maxEntries)
        return;
    struct Use {
        QDateTime lastUsed;
        quint64 order;
        QString id;
    };
    // Works on a copy of the ids, since removing entries while iterating the hash would invalidate
    // the iterator. With 97 entries, just the oldest goes.
    QList<Use> uses;
    uses.reserve(m_entries.size());
    for (auto it = m_entries.cbegin(); it != m_entries.cend(); ++it)
        uses.append({it->lastUsed, it->useOrder, it.key()});
    std::sort(uses.begin(), uses.end(), [](const Use& a, const Use& b) {
        // Entries touched at the same clock reading are ordered by the use counter, which makes
        // the choice independent of the hash's order.
        return a.lastUsed != b.lastUsed ? a.lastUsed < b.lastUsed : a.order < b.order;
    });
    for (qsizetype i = 0; m_entries.size() > maxEntries && i < uses.size(); ++i)
        m_entries.remove(uses.at(i).id);
}

void AiMessageDisplayCache::scheduleNotify()
{
    if (m_notifyScheduled)
        return;
    m_notifyScheduled = true;
    runAfterCurrentWork(this, [this] {
        // Cleared before the signal, so a change made by a listener schedules another notice.
        // Several changes before this runs share one signal.
        m_notifyScheduled = false;
        Q_EMIT changed();
    });
}
