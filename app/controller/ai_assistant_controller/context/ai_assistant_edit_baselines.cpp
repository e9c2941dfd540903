/*
 * Finds the text a file had before a turn changed it and records it under the forms its path may
 * take. The turn session holds the recorded texts and a cached map for the live display, while the
 * chat's messages and the sources object supply the rest. A send or retry clears the turn's store,
 * the display then fills it as it resolves the paths of the answer, and the finished message is
 * given a map built from it. An empty text is treated as a gap for the next source to fill; if it
 * stays empty, the file counts as having had no earlier text.
 */
#include "controller/ai_assistant_controller/context/ai_assistant_edit_baselines.h"

#include "controller/ai_assistant_controller/chats/ai_assistant_chats.h"
#include "services/ai/turn/ai_active_turn_session.h"
#include "services/ai/tools/ai_edit_baseline_paths.h"
#include "services/project/ai_protected_paths_helper.h"
#include "services/project/project_disk_sync_helper.h"

using Paths = AiEditBaselinePaths;

namespace {

bool hasText(const std::optional<QString>& value)
{
    // The existence marker is not empty, so it counts as text and ends a search like a real
    // baseline.
    return value && !value->isEmpty();
}

// Adds every entry where the map has none or an empty one under that key.
void fillGaps(FileBaselines& map, const FileBaselines& from)
{
    // Keys are compared exactly, without trying other forms of the path. A non-empty entry is
    // never replaced, so the order of successive calls sets the precedence of their sources.
    for (auto it = from.cbegin(); it != from.cend(); ++it) {
        const auto found = map.constFind(it.key());
        if (found == map.cend() || found.value().isEmpty())
            map.insert(it.key(), it.value());
    }
}

} // namespace

// Both references are kept and must outlive this object.
AiAssistantEditBaselines::AiAssistantEditBaselines(AiAssistantChats& chats, AiEditBaselineSources& sources)
    : m_chats(chats), m_sources(sources)
{
}

// --- Path matching ------------------------------------------------------------

std::optional<QString> AiAssistantEditBaselines::catalogPathForBaseline(const QString& path)
{
    return Paths::catalogPath(path, m_sources.projectFilePaths());
}

QString AiAssistantEditBaselines::sessionContentForBaseline(const QString& path)
{
    // The catalog match comes last, as it needs the project's file list. An empty result does not
    // tell an empty file from one with no text in memory.
    QString text = m_sources.contentForPath(Paths::normalize(path));
    if (text.isEmpty())
        text = m_sources.contentForPath(path);
    if (text.isEmpty())
        if (const std::optional<QString> catalog = catalogPathForBaseline(path))
            text = m_sources.contentForPath(*catalog);
    return text;
}

void AiAssistantEditBaselines::aliasBaseline(FileBaselines& map, const QString& path, const QString& text)
{
    Paths::alias(map, path, text, catalogPathForBaseline(Paths::normalize(path)));
}

void AiAssistantEditBaselines::rememberStreamBaseline(AiActiveTurnSession& turn, const QString& path,
                                                      const QString& text)
{
    // streamBaselinesForDisplay passes on whatever it resolved, including nothing. Ignoring the
    // empty text here lets a later call try the sources again.
    if (text.isEmpty())
        return;
    // A changed copy replaces the whole map, so iterators into the turn's baselines must not be
    // used across this call.
    FileBaselines baselines = turn.streamBaselineFiles();
    aliasBaseline(baselines, path, text);
    turn.replaceBaselines(std::move(baselines));
}

// --- The turn's store ---------------------------------------------------------

void AiAssistantEditBaselines::resetStreamBaselinesForTurn(AiActiveTurnSession& turn)
{
    turn.resetBaselines();
    // The display cache is keyed by the changed paths, not by the texts. Two attempts that have
    // changed no file yet share a signature, so the old map could be served if it were not
    // dropped.
    invalidateStreamBaselinesCache(turn);
}

void AiAssistantEditBaselines::invalidateStreamBaselinesCache(AiActiveTurnSession& turn)
{
    turn.invalidateDisplayBaselines();
}

FileBaselines AiAssistantEditBaselines::lightweightStreamBaselinesForParse(AiActiveTurnSession& turn,
                                                                          const QString& text)
{
    FileBaselines markers;
    const FileBaselines& recorded = turn.streamBaselineFiles();
    for (const QString& path : Paths::pathsInStreamResponse(text)) {
        if (path.isEmpty())
            continue;
        const QString shortForm = Paths::normalize(path);
        std::optional<QString> found;
        // An exact or short-form hit ends the search even when its text is empty; the wider lookup
        // runs only if neither key exists.
        if (const auto it = recorded.constFind(path); it != recorded.cend())
            found = it.value();
        else if (const auto shortIt = recorded.constFind(shortForm); shortIt != recorded.cend())
            found = shortIt.value();
        else
            found = Paths::lookup(recorded, path);
        QString marker;
        if (hasText(found))
            marker = Paths::existenceMarker();
        else if (!turn.streamAppliedFilePaths().contains(path) && !turn.streamAppliedFilePaths().contains(shortForm)
                 && !sessionContentForBaseline(shortForm).isEmpty())
            marker = Paths::existenceMarker();
        markers.insert(path, marker);
        // The same marker goes in under the path as written, its normalised form and its catalog
        // path, so a reader may use any of the three.
        const QString normalized = Paths::normalize(ProjectDiskSyncHelper::normalizePath(path));
        markers.insert(normalized, marker);
        if (const std::optional<QString> catalog = catalogPathForBaseline(normalized))
            markers.insert(*catalog, marker);
    }
    return markers;
}

FileBaselines AiAssistantEditBaselines::streamBaselinesForDisplay(AiActiveTurnSession& turn)
{
    // Only the changed paths enter the signature. New stream text or the end of streaming does not
    // alter it, so a caller that needs a fresh map after those must invalidate the cache first.
    const qint64 signature = Paths::appliedSignature(turn.streamAppliedFilePaths());
    if (turn.cachedStreamBaselinesForDisplay() && turn.cachedStreamBaselinesAppliedSignature() == signature)
        return *turn.cachedStreamBaselinesForDisplay();

    const QString text = turn.currentStreamText();
    FileBaselines result;
    if (turn.isStreaming()) {
        result = lightweightStreamBaselinesForParse(turn, text);
    } else if (text.isEmpty()) {
        // Without text there are no paths to resolve, so only the turn's own records are returned.
        result = Paths::withoutProtected(turn.streamBaselineFiles());
    } else {
        const FileBaselines review = m_sources.reviewBaselines();
        const FileBaselines user = userBaselinesForPendingTurn(turn);
        FileBaselines working = turn.streamBaselineFiles();
        // Review fills before user, so review wins: with an empty turn entry, review text x and
        // user text y, the result is x.
        fillGaps(working, review);
        fillGaps(working, user);
        for (const QString& path : Paths::pathsInStreamResponse(text)) {
            std::optional<QString> recorded;
            // An exact key with an empty text leaves recorded set but empty. That skips the review
            // and user lookups below, whose exact keys fillGaps has already tried.
            if (const auto it = working.constFind(path); it != working.cend())
                recorded = it.value();
            else if (!(recorded = Paths::lookup(working, path)))
                recorded = Paths::lookup(turn.streamBaselineFiles(), path);
            if (hasText(recorded)) {
                // Storing the text in the turn makes a value from the review or the user message
                // available to later calls, even if its source has gone by then.
                rememberStreamBaseline(turn, path, *recorded);
                continue;
            }
            const std::optional<QString> catalog = catalogPathForBaseline(path);
            // The answer and the applied list may spell a path differently, so the catalog path is
            // tried too. Taking a changed file for an untouched one would show its new text as the
            // old one.
            const bool changed = turn.streamAppliedFilePaths().contains(path)
                                 || (catalog && turn.streamAppliedFilePaths().contains(*catalog));
            QString value;
            if (!changed) {
                std::optional<QString> known = recorded;
                if (!known)
                    known = Paths::lookup(review, path);
                // The turn has not changed this file, so its text in memory or on disk can still
                // serve as the one before the edit.
                value = resolveBeforeEdit(known, catalog.value_or(path), sessionContentForBaseline(path));
            } else {
                // Memory and disk may already hold the turn's own edit here, so neither is used;
                // git HEAD is the last source.
                if (!recorded) {
                    const std::optional<QString> fromReview = Paths::lookup(review, path);
                    value = hasText(fromReview) ? *fromReview : Paths::lookup(user, path).value_or(QString());
                }
                if (value.isEmpty())
                    value = gitHeadTextOrEmpty(catalog.value_or(path));
            }
            // An empty value enters this result but not the turn's store, which ignores it.
            working.insert(path, value);
            rememberStreamBaseline(turn, path, value);
        }
        // Protected paths are removed from the returned map only; the turn's store is not filtered
        // here.
        result = Paths::withoutProtected(working);
    }
    turn.cacheDisplayBaselines(result, signature);
    return result;
}

QString AiAssistantEditBaselines::resolveBeforeEdit(const std::optional<QString>& value, const QString& path,
                                                    const QString& inMemory)
{
    if (hasText(value))
        return *value;
    if (!inMemory.isEmpty())
        return inMemory;
    const std::optional<QString> root = m_sources.projectRoot();
    if (!root)
        return QString();
    // Any answer ends the search, even an empty one, so a file that is empty on disk does not get
    // its committed text.
    if (const std::optional<QString> disk = m_sources.diskText(*root, path))
        return *disk;
    return m_sources.gitHeadText(*root, path).value_or(QString());
}

QString AiAssistantEditBaselines::gitHeadTextOrEmpty(const QString& path)
{
    const std::optional<QString> root = m_sources.projectRoot();
    // No project root, no committed file and an empty committed file all give the empty text.
    // recordsNewFile has to tell these apart and asks gitHeadText itself.
    return root ? m_sources.gitHeadText(*root, path).value_or(QString()) : QString();
}

// --- Messages -----------------------------------------------------------------

FileBaselines AiAssistantEditBaselines::userBaselinesForPendingTurn(const AiActiveTurnSession& turn) const
{
    const QString id = turn.pendingTurnUserMessageId().value_or(QString());
    // Without this check an empty id could match a message whose uid is empty.
    if (id.isEmpty())
        return {};
    for (const MessageModel& message : m_chats.messages())
        if (message.uid == id)
            return message.fileBaselines;
    return {};
}

FileBaselines AiAssistantEditBaselines::userBaselinesBeforeAssistant(const QString& assistantMessageId) const
{
    return Paths::userBaselinesBefore(m_chats.messages(), assistantMessageId);
}

FileBaselines AiAssistantEditBaselines::mergeTurnUserBaselines(const QString& assistantMessageId,
                                                               const FileBaselines& baselines) const
{
    return Paths::mergeUserBaselines(userBaselinesBeforeAssistant(assistantMessageId), baselines);
}

FileBaselines AiAssistantEditBaselines::fileBaselinesForDisplayCache(const QString& assistantMessageId,
                                                                     const FileBaselines& baselines) const
{
    return Paths::withoutProtected(mergeTurnUserBaselines(assistantMessageId, baselines));
}

FileBaselines AiAssistantEditBaselines::storedChatFileBaselines() const
{
    QList<FileBaselines> all;
    for (const MessageModel& message : m_chats.messages())
        all << message.fileBaselines;
    return Paths::storedChatBaselines(all);
}

FileBaselines AiAssistantEditBaselines::fileBaselinesForResponse(const AiActiveTurnSession& turn,
                                                                 const QString& assistantMessageId,
                                                                 const QString& text, const FileBaselines& own)
{
    // Disk and in-memory texts are left out of this search, since the stored reply's edits may
    // already be in them.
    FileBaselines working = mergeTurnUserBaselines(assistantMessageId, own);
    const FileBaselines review = m_sources.reviewBaselines();
    for (const QString& path : Paths::pathsInStreamResponse(text)) {
        std::optional<QString> value = Paths::lookup(working, path);
        if (!hasText(value))
            value = Paths::lookup(review, path);
        if (!hasText(value))
            value = Paths::lookup(turn.streamBaselineFiles(), path);
        // From here on value is set, possibly to the empty text, which makes the dereference below
        // valid. The empty text is recorded too, so the map still names the file.
        if (!hasText(value))
            value = gitHeadTextOrEmpty(catalogPathForBaseline(path).value_or(path));
        aliasBaseline(working, path, *value);
    }
    return Paths::withoutProtected(working);
}

FileBaselines AiAssistantEditBaselines::existingFilesForResponse(const AiActiveTurnSession& turn,
                                                                 const QString& assistantMessageId,
                                                                 const QString& text, const FileBaselines& own)
{
    FileBaselines files = fileBaselinesForResponse(turn, assistantMessageId, text, own);
    for (const QString& path : Paths::pathsReferencedInMessage(text)) {
        if (!files.value(path).isEmpty())
            continue;
        // This is the current text, not necessarily the one before the edit. It shows that the
        // file exists, also for files the answer merely mentions.
        const QString content = m_sources.contentForPath(path);
        if (!content.isEmpty())
            files.insert(path, content);
    }
    return files;
}

bool AiAssistantEditBaselines::recordsNewFile(const AiActiveTurnSession& turn, const QString& path)
{
    if (turn.existedEmptyBeforeTurn(path))
        return false;
    // None and empty differ here. An empty stored baseline is itself a record of a new file, while
    // none means the turn must have changed the file for it to count.
    const std::optional<QString> stored = Paths::lookup(storedChatFileBaselines(), path);
    if (stored && !stored->isEmpty())
        return false;
    if (hasText(Paths::lookup(turn.streamBaselineFiles(), path)))
        return false;
    const QString shortForm = Paths::normalize(path);
    // Example: b.cpp with no stored baseline and not among the applied paths answers false. With
    // an empty stored baseline it passes this test, and git HEAD decides.
    if (!stored && !turn.streamAppliedFilePaths().contains(path) && !turn.streamAppliedFilePaths().contains(shortForm))
        return false;
    // A committed file was there before, even an empty one.
    const std::optional<QString> root = m_sources.projectRoot();
    // Only the presence of a committed file is tested, not its text. With no project root there is
    // nothing to ask, and the file counts as new.
    return !(root && m_sources.gitHeadText(*root, shortForm));
}

// --- The finished message -----------------------------------------------------

FileBaselines AiAssistantEditBaselines::persistedFileBaselines(const AiActiveTurnSession& turn) const
{
    FileBaselines kept = turn.streamBaselineFiles();
    // The empty text stands for a new file; one that was there empty is
    // only known to have existed.
    for (const QString& path : turn.streamAppliedFilePaths())
        if (!hasText(Paths::lookup(kept, path)))
            kept.insert(path, turn.existedEmptyBeforeTurn(path) ? Paths::existenceMarker() : QString());
    return Paths::withoutProtected(kept);
}

void AiAssistantEditBaselines::seedPersistedBaselinesFromStreamDisplay(const AiActiveTurnSession& turn,
                                                                       FileBaselines& map)
{
    // Without a display cache the map stays as it is; the turn baselines are not added either.
    if (!turn.display().streamDisplayCache)
        return;
    const auto fill = [&](const QString& path, const QString& text) {
        // Protected paths are checked again because the map may already have been filtered, and
        // nothing removes them after this step.
        if (text.isEmpty() || AiProtectedPathsHelper::isProtectedFromAi(path))
            return;
        if (!hasText(Paths::lookup(map, path)))
            aliasBaseline(map, path, text);
    };
    // The cards run before the turn baselines, and fill does not replace a text, so a card's old
    // content wins where both have one.
    for (const AiActivityItem& item : turn.display().streamDisplayCache->activities)
        if (item.kind() == AiActivityKind::fileDiff)
            fill(item.fileDiff()->path, item.fileDiff()->oldContent.value_or(QString()));
    // The turn's map is walked in place while fill writes to map, so map must not be the turn's
    // own store.
    for (auto it = turn.streamBaselineFiles().cbegin(); it != turn.streamBaselineFiles().cend(); ++it)
        fill(it.key(), it.value());
}

QCoro::Task<void> AiAssistantEditBaselines::flushPendingUserMessageFileBaselines(AiActiveTurnSession& turn)
{
    // Returns before taking anything when no flush is pending, so calling this with nothing to
    // write does no harm.
    if (turn.pendingBaselineFlushUserMessageId().value_or(QString()).isEmpty())
        co_return;
    const QString id = turn.takePendingBaselineFlush().value_or(QString());
    for (const MessageModel& message : m_chats.messages()) {
        if (message.uid == id && message.role == MessageRole::user) {
            auto write = m_sources.persistUserMessageFileBaselines(id, message.fileBaselines);
            // The message list may change while the write is suspended. The coroutine therefore
            // returns right after it and does not go on with the loop's iterators or the message
            // reference.
            co_await write;
            co_return;
        }
    }
}
