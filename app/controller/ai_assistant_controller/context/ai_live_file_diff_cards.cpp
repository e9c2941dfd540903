/*
 * Turns a changed path into a card in the streaming turn. An update picks the baseline on the
 * calling side, hands plain copies to a worker that reads and compares, and then checks again that
 * the same turn is still streaming. Only after that are the card, the stream text and the display
 * changed, in that order. A sequence number for chat and path decides which of several overlapping
 * reads may still write.
 */
#include "controller/ai_assistant_controller/context/ai_live_file_diff_cards.h"

#include "controller/ai_assistant_controller/context/ai_assistant_edit_baselines.h"
#include "controller/ai_assistant_controller/context/ai_assistant_stream_display.h"
#include "controller/ai_assistant_controller/chats/ai_assistant_turns.h"
#include "infra/background/background_isolate_helper.h"
#include "infra/crash/guarded_scope.h"
#include "kernels/diff/text_diff_helper.h"
#include "services/ai/turn/ai_active_turn_session.h"
#include "services/ai/tools/ai_cursor_file_diff_helper.h"
#include "services/ai/tools/ai_edit_baseline_paths.h"
#include "services/project/project_disk_sync_helper.h"
#include "services/project/project_workspace_helper.h"

namespace {

// Folds missing text, empty text and, when asked, placeholder text into an empty string, so
// callers need to test only isEmpty.
QString usable(const std::optional<QString>& text, bool placeholderIsNone)
{
    if (!text || text->isEmpty())
        return QString();
    if (placeholderIsNone && AiEditBaselinePaths::isPlaceholder(*text))
        return QString();
    return *text;
}

bool holdsCardFor(const AiChatTimelineItem& entry, const QString& path)
{
    const auto* group = std::get_if<AiChatTimelineActivities>(&entry);
    return group && AiLiveFileDiffCards::indexOfFileDiffForPath(group->items, path) >= 0;
}

} // namespace

AiLiveFileDiffCards::AiLiveFileDiffCards(AiAssistantTurns& turns, AiAssistantEditBaselines& baselines,
                                         AiAssistantStreamDisplay& display)
    : m_turns(turns), m_baselines(baselines), m_display(display)
{
}

AiFileDiffActivity AiLiveFileDiffCards::readAndCompare(const Read& read)
{
    std::optional<QString> current;
    // With no root or a blank one nothing is read, and the card is built as for a file that is
    // gone.
    if (read.root && !read.root->trimmed().isEmpty())
        current = ProjectWorkspaceHelper::readFileSync(*read.root, read.path);
    return liveFileDiffActivity(read.path, current, read.baseline);
}

void AiLiveFileDiffCards::ensureLiveFileDiffCardForPath(const AiTurnContext& context, const QString& path)
{
    // The coroutine takes context and path by value, so the caller's references may end while the
    // read is still running.
    GuardedScope::start(updateLiveFileDiffCard(context, path));
}

QCoro::Task<void> AiLiveFileDiffCards::updateLiveFileDiffCard(AiTurnContext context, QString path)
{
    AiActiveTurnSession* turn = m_turns.turnOrNull(context.chatId);
    if (!turn || !turn->isStreaming())
        co_return;
    const std::optional<QString> root = m_baselines.projectRoot();
    // The path is made relative to the root before it is used as key, baseline lookup and card
    // path, so different spellings of one file meet in one entry.
    QString normalized = ProjectDiskSyncHelper::normalizePath(path.trimmed());
    if (root)
        normalized = AiCursorFileDiffHelper::resolveWorkspaceRelativePath(normalized, *root);
    if (normalized.isEmpty() || ProjectDiskSyncHelper::shouldIgnorePath(normalized))
        co_return;

    // The line break keeps the two parts apart: chat "a" with path "bc" and chat "ab" with path
    // "c" get different keys.
    const QString key = context.chatId + QLatin1Char('\n') + normalized;
    // Numbers start at 1 and are shared by all keys. Two reads of one file get 1 and 2, and the
    // map holds 2. If read 1 ends first it sees 2 and stops; if read 2 ends first it removes the
    // entry, and read 1 then sees the default 0 and stops too.
    const quint64 sequence = ++m_nextRead;
    m_readSequence.insert(key, sequence);
    // Kept from before the wait, because the start time is what later tells this turn from a
    // following one in the same chat.
    const std::optional<QDateTime> startedAt = turn->streamStartedAt();
    Read read{root, normalized, liveCardBaseline(*turn, normalized)};
    BackgroundIsolateHelper::RunOptions options;
    options.force = true;
    // The token is taken before the wait and tested right after it, ahead of any member access,
    // since this object may be gone by then.
    const LifetimeGuard::Token alive = m_lifetime.token();
    auto reading = BackgroundIsolateHelper::run(m_reader, std::move(read), options);
    const AiFileDiffActivity fresh = co_await reading;
    if (!alive)
        co_return;

    // The chat may have gone, stopped or started another turn meanwhile, and
    // a newer read of the file may have been asked for.
    if (m_readSequence.value(key) != sequence)
        co_return;
    m_readSequence.remove(key);
    // The session is looked up again; the pointer from before the wait may no longer be valid.
    turn = m_turns.turnOrNull(context.chatId);
    if (!turn || !turn->isStreaming() || turn->streamStartedAt() != startedAt)
        co_return;

    const AiFileDiffActivity card = AiCursorFileDiffHelper::ensureDiffCounts(fresh);
    const ParsedAiChatDisplay display = turn->display().streamDisplayCache.value_or(ParsedAiChatDisplay::empty(true));
    const int existing = indexOfFileDiffForPath(display.activities, normalized);
    // A file that is gone and had no text before (a writer's temporary file,
    // renamed away at once) changed nothing: no card, and no edit that would
    // hold the answer back while it "streams".
    if (existing < 0 && !card.newContent && card.oldContent.value_or(QString()).isEmpty())
        co_return;
    // The displayed card competes with the fresh one, so a late read with less to show does not
    // shrink it.
    const AiFileDiffActivity chosen =
        existing >= 0 ? AiCursorFileDiffHelper::preferRicher(*display.activities.at(existing).fileDiff(), card) : card;
    // None means the display already shows as much, and then the stream text is left alone as
    // well.
    const std::optional<ParsedAiChatDisplay> updated = withLiveCard(display, chosen);
    if (!updated)
        co_return;
    // Without a fence for the card the text stays unchanged, but the display still gets the card.
    if (const std::optional<QString> fence = AiCursorFileDiffHelper::fileDiffFenceFromActivity(chosen))
        turn->rewriteStreamingText(
            AiCursorFileDiffHelper::upsertSynthesizedFence(turn->streamingLegText(), *fence, normalized));
    turn->showDisplay(*updated);
    m_display.commitStreamDisplayIfChanged(*turn, *updated);
}

// Each source is asked only when those before it gave nothing. An empty result means no earlier
// text is known, which lets the card count as a new file.
QString AiLiveFileDiffCards::liveCardBaseline(const AiActiveTurnSession& turn, const QString& path)
{
    QString baseline = usable(AiEditBaselinePaths::lookup(turn.streamBaselineFiles(), path), true);
    if (baseline.isEmpty())
        baseline = m_baselines.sessionContentForBaseline(path);
    if (baseline.isEmpty())
        baseline = usable(AiEditBaselinePaths::lookup(m_baselines.sources().reviewBaselines(), path), true);
    if (baseline.isEmpty())
        baseline = usable(m_baselines.sources().syncedCleanContent(path), false);
    return baseline;
}

AiFileDiffActivity AiLiveFileDiffCards::liveFileDiffActivity(const QString& path,
                                                             const std::optional<QString>& currentText,
                                                             const QString& baseline)
{
    AiFileDiffActivity card;
    card.path = path;
    card.oldContent = baseline;
    card.isStreaming = true;
    // newContent stays unset here, and the caller relies on that to recognise a vanished file that
    // never had text.
    if (!currentText || AiEditBaselinePaths::isPlaceholder(*currentText)) {
        card.isNewFile = baseline.isEmpty();
        return card;
    }
    const TextDiffResult diff = TextDiffHelper::computePreview(*currentText, baseline);
    card.additions = diff.additions();
    card.deletions = diff.deletions();
    card.previewLines = diff.lines();
    card.newContent = *currentText;
    card.isNewFile = baseline.isEmpty() && diff.deletions() == 0;
    card.remainingLineCount = diff.remainingLineCount();
    card.hunkCount = diff.hunkCount();
    return card;
}

std::optional<ParsedAiChatDisplay> AiLiveFileDiffCards::withLiveCard(const ParsedAiChatDisplay& display,
                                                                     const AiFileDiffActivity& card)
{
    const int existing = indexOfFileDiffForPath(display.activities, card.path);
    if (existing >= 0) {
        // With 3 additions and 1 deletion on the old card and 2 and 1 on the new, 4 >= 3 keeps the
        // old one if it is at least as rich. A richer new card replaces it despite fewer changed
        // lines.
        const AiFileDiffActivity& old = *display.activities.at(existing).fileDiff();
        if (old.additions + old.deletions >= card.additions + card.deletions
            && AiCursorFileDiffHelper::cardRichness(old) >= AiCursorFileDiffHelper::cardRichness(card))
            return std::nullopt;
    }
    const AiActivityItem item = AiActivityItem::fromFileDiff(std::make_shared<const AiFileDiffActivity>(card));
    ParsedAiChatDisplay out = display;
    if (existing >= 0)
        out.activities[existing] = item;
    else
        out.activities.append(item);

    // The timeline holds its own copies of the items, so the card must be put in here as well as
    // in the activities.
    if (out.timeline.isEmpty()) {
        out.timeline.append(AiChatTimelineActivities{{item}});
    } else {
        bool placed = false;
        for (AiChatTimelineItem& entry : out.timeline) {
            if (!holdsCardFor(entry, card.path))
                continue;
            auto& group = std::get<AiChatTimelineActivities>(entry);
            // The index cannot be -1, because holdsCardFor has just found the path in this group.
            group.items[indexOfFileDiffForPath(group.items, card.path)] = item;
            placed = true;
            break;
        }
        if (!placed) {
            // A new card joins the last group only when the timeline ends with activities; after
            // any other entry it opens a group of its own, which keeps the order of events.
            if (auto* last = std::get_if<AiChatTimelineActivities>(&out.timeline.last()))
                last->items.append(item);
            else
                out.timeline.append(AiChatTimelineActivities{{item}});
        }
    }
    out.hasFileChanges = true;
    // Replacing a card does not count as a further changed file.
    if (existing < 0)
        ++out.fileChangeCount;
    out.isStreaming = true;
    return out;
}

int AiLiveFileDiffCards::indexOfFileDiffForPath(const QList<AiActivityItem>& activities, const QString& path)
{
    const QString wanted = AiCursorFileDiffHelper::cleanFilePath(ProjectDiskSyncHelper::normalizePath(path.trimmed()));
    for (int i = 0; i < activities.size(); ++i) {
        const AiActivityItem& item = activities.at(i);
        if (item.kind() != AiActivityKind::fileDiff)
            continue;
        QString own = item.fileDiff()->path;
        // Stored paths may use backslashes: "src\a.cpp" is compared as "src/a.cpp". The direct
        // comparison comes first and spares the cleaning when it matches.
        own.replace(QLatin1Char('\\'), QLatin1Char('/'));
        if (own == path)
            return i;
        const QString clean = AiCursorFileDiffHelper::cleanFilePath(ProjectDiskSyncHelper::normalizePath(own.trimmed()));
        if (AiCursorFileDiffHelper::cleanPathsReferToSameFile(clean, wanted))
            return i;
    }
    return -1;
}
