// The live composer of the selected chat, its per-chat drafts, the outgoing
// text, context chips from menus, the explorer and drops, and attachments.

#include "controller/ai_assistant_controller/composer/ai_assistant_composer_draft.h"

#include "infra/app_constant/app_constant.h"
#include "infra/clock/app_clock.h"
#include "infra/pickers/native_file_picker_helper.h"
#include "kernels/js/js_regex.h"
#include "kernels/js/js_text.h"
#include "services/ai/context/ai_composer_mention_formatter.h"
#include "services/ai/conversations/chat_attachment_helper.h"

#include <QFileInfo>
#include <QSet>
#include <QUuid>

#include <algorithm>
#include <limits>

namespace {

using Category = AiComposerSlashCategory;

const QString droppedFilesRefused =
    QStringLiteral("Could not attach the dropped file(s). Check size (max 10 MB) and try again.");
const QString nothingDropped = QStringLiteral("Could not add the dropped item(s).");
const QString oversizedFilesRefused = QStringLiteral("Some file(s) are larger than 10 MB and were not attached.");

// Takes the path by value because QString::replace edits in place; the caller's string stays as it
// was.
QString slashes(QString path)
{
    return path.replace(QLatin1Char('\\'), QLatin1Char('/'));
}

QString withTrailingSlash(const QString& path)
{
    return path.endsWith(QLatin1Char('/')) ? path : path + QLatin1Char('/');
}

AiComposerContextChip fileChip(const QString& path)
{
    return AiComposerContextChip::fromExplorer(Category::files, AiComposerContextInjection::file(path), path);
}

// The trailing slash is added before the chip is built, so "lib" and "lib/" give the same chip
// rather than two.
AiComposerContextChip folderChip(const QString& path)
{
    const QString folder = withTrailingSlash(path);
    return AiComposerContextChip::fromExplorer(Category::folders, AiComposerContextInjection::folder(folder), folder);
}

AiComposerContextChip wholeProjectChip()
{
    return AiComposerContextChip::fromExplorer(Category::project, AiComposerContextInjection::fullProject(), QString(),
                                               QStringLiteral("project:all"));
}

} // namespace

AiAssistantComposerDraft::AiAssistantComposerDraft(AiComposerDraftNeighbours& neighbours)
    : m_neighbours(neighbours), m_attachmentLimit(AppConstant::maxAttachmentsPerMessage)
{
}

AiAssistantComposerDraft::~AiAssistantComposerDraft() = default;

// False as well before the first delayed refresh, since the timer is created only when one is
// scheduled.
bool AiAssistantComposerDraft::Testing::promptDraftNotifyPending() const
{
    return m_draft.m_promptDraftNotifyTimer && m_draft.m_promptDraftNotifyTimer->isActive();
}

// --- Live composer -----------------------------------------------------------

void AiAssistantComposerDraft::setPromptText(const QString& text, bool notify)
{
    if (m_neighbours.isChatSwitchInProgress())
        return; // the field's reset during a switch must not overwrite the incoming draft
    // The comparison below is between compacted texts, so input that differs only in how a mention
    // is spelled out counts as unchanged.
    const QString compacted = AiComposerMentionFormatter::compactMentionText(text);
    if (compacted == m_promptText) {
        // Unchanged text still writes the draft, because the chips or attachments stored with it
        // may have changed since the last save.
        saveLiveDraft();
        return;
    }
    m_promptText = compacted;
    saveLiveDraft();
    if (notify) {
        // The interface is told at once here, so a delayed refresh left over from earlier typing
        // is dropped first. The other branch refreshes only the context usage chip, after a delay,
        // and spares a full notification per keystroke.
        cancelPromptDraftNotify();
        m_neighbours.notifyUi();
    } else {
        schedulePromptDraftNotify();
    }
}

// Empties only the live fields. The stored draft of the chat is left alone, and nobody is
// notified; clearComposerDraftForChat is the one that drops both.
void AiAssistantComposerDraft::clearLiveComposer()
{
    m_promptText.clear();
    m_chips.clear();
    m_attachments.clear();
}

void AiAssistantComposerDraft::setPendingAttachments(const QList<ChatPendingAttachmentModel>& attachments)
{
    m_attachments = attachments;
    saveLiveDraft();
}

// Overwrites the live fields without saving them under the selected chat and without notifying, so
// the caller decides when either happens.
void AiAssistantComposerDraft::replaceLiveComposer(const AiComposerDraft& draft)
{
    m_promptText = draft.text;
    m_chips = draft.chips;
    m_attachments = draft.attachments;
}

void AiAssistantComposerDraft::saveLiveDraft()
{
    const std::optional<QString> chatId = m_neighbours.selectedChatId();
    // While a queued prompt is being edited, the live fields do not stand for the chat's own
    // draft, so they must not overwrite it. Without a selected chat there is no key to save under.
    if (!chatId || m_neighbours.isEditingQueuedPrompt())
        return;
    m_drafts.save(*chatId, m_promptText, m_chips, m_attachments);
}

void AiAssistantComposerDraft::schedulePromptDraftNotify()
{
    if (!m_promptDraftNotifyTimer)
        m_promptDraftNotifyTimer = AppClock::instance().createTimer();
    m_promptDraftNotifyTimer->start(promptDraftNotifyDelay, false, [this] { m_neighbours.refreshContextUsageChip(); });
}

void AiAssistantComposerDraft::cancelPromptDraftNotify()
{
    if (m_promptDraftNotifyTimer)
        m_promptDraftNotifyTimer->stop();
}

// --- Per-chat drafts ---------------------------------------------------------

void AiAssistantComposerDraft::stashComposerDraftForChat(const QString& chatId)
{
    if (!chatId.isEmpty())
        m_drafts.save(chatId, m_promptText, m_chips, m_attachments);
}

// Sets the fields directly instead of going through setPromptText, which refuses every change
// while a chat switch is in progress. Neither saves nor notifies.
void AiAssistantComposerDraft::applyComposerDraftForChat(const QString& chatId)
{
    AiComposerDraft draft = m_drafts.load(chatId);
    m_promptText = std::move(draft.text);
    m_chips = std::move(draft.chips);
    m_attachments = std::move(draft.attachments);
}

void AiAssistantComposerDraft::carryLiveComposerDraftToChat(const QString& chatId)
{
    // An entirely empty composer is not carried over, as that would replace a draft the target
    // chat may already have. One chip or attachment is enough to carry it, even without text.
    if (chatId.isEmpty() || (m_promptText.isEmpty() && m_chips.isEmpty() && m_attachments.isEmpty()))
        return;
    m_drafts.save(chatId, m_promptText, m_chips, m_attachments);
}

void AiAssistantComposerDraft::clearComposerDraftForChat(const QString& chatId)
{
    if (chatId.isEmpty())
        return;
    m_drafts.clear(chatId);
    // The live fields belong to the selected chat, so clearing another chat's draft must leave
    // them alone. With no chat selected the comparison is unequal too, and only the stored draft
    // goes.
    if (m_neighbours.selectedChatId() != chatId)
        return;
    m_promptText.clear();
    m_chips.clear();
    m_attachments.clear();
}

// --- Putting a message back ----------------------------------------------------

void AiAssistantComposerDraft::restoreComposerFromDraft(const QList<ChatPendingAttachmentModel>& attachments,
                                                        const QString& text)
{
    // Attachments are set and saved before the text, because setPromptText may return early during
    // a chat switch and would then save nothing. The chips are not touched.
    m_attachments = attachments;
    saveLiveDraft();
    setPromptText(text, true);
    requestComposerFocus();
}

void AiAssistantComposerDraft::restoreOutgoingDraftOnAbort(const QString& chatId,
                                                           const QList<ChatPendingAttachmentModel>& attachments,
                                                           const QString& text)
{
    // Emptying the text first makes setPromptText see a change even when the composer already
    // holds the same words, so it takes its notifying path. The chat's outgoing state is ended
    // only after the message is back in the composer.
    m_promptText.clear();
    restoreComposerFromDraft(attachments, text);
    m_neighbours.endAbortedOutgoing(chatId);
}

void AiAssistantComposerDraft::restoreQueuedOutgoingOnAbort(const QString& chatId,
                                                            const QList<ChatPendingAttachmentModel>& attachments,
                                                            const QString& text)
{
    // The user may have gone on composing while the message was queued, so nothing held now is
    // replaced. Current attachments stay first, and a queued one is added only if its id is not
    // there yet.
    QList<ChatPendingAttachmentModel> merged = m_attachments;
    for (const ChatPendingAttachmentModel& attachment : attachments)
        if (std::none_of(merged.cbegin(), merged.cend(),
                         [&](const ChatPendingAttachmentModel& held) { return held.id == attachment.id; }))
            merged.append(attachment);
    const QString typed = m_promptText.trimmed();
    const QString queued = text.trimmed();
    // What was typed since comes first: typed "b" and queued "a" give "b", a blank line, then "a".
    // If either side is blank, the other is used alone with no separator.
    const QString combined = typed.isEmpty() ? queued : queued.isEmpty() ? typed : typed + QStringLiteral("\n\n") + queued;
    m_promptText.clear();
    restoreComposerFromDraft(merged, combined);
    m_neighbours.endAbortedOutgoing(chatId);
}

void AiAssistantComposerDraft::requestComposerFocus()
{
    // A rising count rather than a flag lets a second request be told apart from the first without
    // anyone resetting it.
    ++m_focusRequestCount;
    m_neighbours.notifyUi();
}

// --- Composer error ----------------------------------------------------------

void AiAssistantComposerDraft::setComposerError(std::optional<QString> error, std::optional<QString> code)
{
    m_composerError = std::move(error);
    m_composerErrorCode = std::move(code);
}

void AiAssistantComposerDraft::clearComposerError()
{
    // With neither text nor code set there is nothing to clear, and the immediate notification is
    // skipped.
    if (!m_composerError && !m_composerErrorCode)
        return;
    m_composerError.reset();
    m_composerErrorCode.reset();
    m_neighbours.notifyUiImmediate();
}

// --- Outgoing text -----------------------------------------------------------

QString AiAssistantComposerDraft::composeOutgoingUserMessage(const QString& text, bool includeChips) const
{
    QStringList parts;
    const QString trimmed = jsTrim(text);
    if (!trimmed.isEmpty())
        parts << trimmed;
    if (includeChips) {
        // A chip the text names with a whole token is not named twice ("@lib/"
        // inside "@lib/a.dart" does not count).
        QSet<QString> named;
        for (const AiComposerMentionToken& token : AiComposerMentionFormatter::tokensIn(text))
            named.insert(jsTrim(token.text));
        for (const AiComposerContextChip& chip : m_chips) {
            const QString token = jsTrim(chip.contextToken());
            if (token.isEmpty() || named.contains(token))
                continue;
            parts << token;
        }
    }
    return jsTrim(parts.join(QLatin1Char(' ')));
}

// --- Context chips -----------------------------------------------------------

QStringList AiAssistantComposerDraft::composerContextChipPaths() const
{
    QStringList paths;
    for (const AiComposerContextChip& chip : m_chips) {
        const QString path = chip.path ? jsTrim(*chip.path) : QString();
        if (!path.isEmpty())
            paths << path;
    }
    return paths;
}

// The first chip with a given key wins and a later duplicate is ignored. Does not notify, so
// callers can add several chips and notify once.
void AiAssistantComposerDraft::addComposerContextChip(const AiComposerContextChip& chip)
{
    const QString key = chip.dedupeKey();
    const bool present = std::any_of(m_chips.cbegin(), m_chips.cend(),
                                     [&](const AiComposerContextChip& other) { return other.dedupeKey() == key; });
    if (!present)
        m_chips.append(chip);
}

// Removes the chip only. A token for it already written in the prompt text stays there and is
// still sent.
void AiAssistantComposerDraft::removeComposerContextChip(const QString& chipId)
{
    const qsizetype removed =
        m_chips.removeIf([&](const AiComposerContextChip& chip) { return chip.id == chipId; });
    if (removed > 0)
        m_neighbours.notifyUi();
}

void AiAssistantComposerDraft::addExplorerTargetToPrompt(ProjectExplorerTargetKind kind, const QString& path)
{
    switch (kind) {
    case ProjectExplorerTargetKind::file:
        addComposerContextChip(fileChip(path));
        break;
    case ProjectExplorerTargetKind::folder:
        addComposerContextChip(folderChip(path));
        break;
    case ProjectExplorerTargetKind::root:
        addComposerContextChip(wholeProjectChip());
        break;
    }
    m_neighbours.notifyUi();
}

void AiAssistantComposerDraft::applyComposerSlashSelection(const AiComposerSlashItem& item, int triggerStart,
                                                           int caretOffset)
{
    static const JsRegex blankRuns(uR"([ \t]{2,})");
    const int length = int(m_promptText.size());
    // The offsets come from outside and may no longer fit the text. Clamping keeps 0 <= start <=
    // end <= length; a caret before the trigger gives end == start, so the text is inserted and
    // nothing is cut.
    const int start = std::clamp(triggerStart, 0, length);
    const int end = std::clamp(caretOffset, start, length);
    if (item.category == Category::commands) {
        m_promptText = m_promptText.left(start) + item.insertText + m_promptText.mid(end);
    } else {
        // The row's token takes the trigger's place, so that the sent message
        // names the file where the user wrote it (the send adds a chip's
        // token at the end only when the text lacks it).
        const AiComposerContextChip chip = AiComposerContextChip::fromSlashItem(item);
        const QString token = jsTrim(chip.contextToken());
        const QString after = m_promptText.mid(end);
        if (token.isEmpty()) {
            // Cutting the trigger out can leave blanks on both sides: "fix @x now" becomes "fix
            // now", then "fix now". The collapse covers the whole prompt but only spaces and tabs,
            // so line breaks survive.
            m_promptText = jsTrimStart(blankRuns.replaceAll(m_promptText.left(start) + after, u" "));
        } else {
            // A space is added after the token unless one follows already, so the next word cannot
            // run into it. For "fix @ma now" with trigger 4 and caret 7, the rest " now" brings
            // its own space; at the end of the text one is added.
            const bool spaced = !after.isEmpty() && jsIsWhiteSpace(after.front().unicode());
            m_promptText = m_promptText.left(start) + token + (spaced ? QString() : QStringLiteral(" ")) + after;
        }
        addComposerContextChip(chip);
    }
    m_neighbours.recordContextPick(item, m_neighbours.projectRoot());
    m_neighbours.notifyUi();
}

// Three outcomes: no value when no project root is set or the path lies outside it, an empty
// string for the root itself, and otherwise the path below the root. With root "/a/b",
// "/a/b/c.txt" gives "c.txt".
std::optional<QString> AiAssistantComposerDraft::projectRelativePath(const QString& path) const
{
    const std::optional<QString> configured = m_neighbours.projectRoot();
    const QString root = configured ? slashes(configured->trimmed()) : QString();
    if (root.isEmpty())
        return std::nullopt;
    const QString normalized = slashes(path);
    // Matching with the slash included keeps a sibling such as "/a/bc" from counting as inside
    // "/a/b".
    const QString prefix = withTrailingSlash(root);
    // The root may be configured with trailing slashes while the dropped path has none, so the
    // root is also compared without them.
    QString bareRoot = root;
    while (bareRoot.endsWith(QLatin1Char('/')))
        bareRoot.chop(1);
    if (normalized == root || normalized == bareRoot)
        return QString();
    if (normalized.startsWith(prefix))
        return normalized.mid(prefix.size());
    return std::nullopt;
}

// --- Attachments -------------------------------------------------------------

std::optional<QString> AiAssistantComposerDraft::attachDroppedPaths(const QStringList& paths)
{
    if (paths.isEmpty())
        return std::nullopt;
    bool usable = false;
    bool rootDropped = false;
    QStringList outsideFiles;
    QList<std::pair<QString, bool>> insideTargets; // relative path, is a folder; in drop order
    for (const QString& raw : paths) {
        const QString path = raw.trimmed();
        if (path.isEmpty())
            continue;
        const QFileInfo info(path);
        const bool isFolder = info.isDir();
        if (!isFolder && !info.isFile())
            continue;
        // Set by any existing file or folder. If it stays false, no chip was added, so the early
        // return below needs no notification.
        usable = true;
        const std::optional<QString> relative = projectRelativePath(path);
        if (!relative) {
            if (isFolder)
                addComposerContextChip(folderChip(slashes(path)));
            else
                outsideFiles << path;
        } else if (relative->isEmpty()) {
            rootDropped = true;
        } else {
            insideTargets.append({*relative, isFolder});
        }
    }
    if (!usable)
        return nothingDropped;
    // Chips for outside folders were added during the loop, so the order is outside folders, whole
    // project, then inside targets in drop order.
    if (rootDropped)
        addComposerContextChip(wholeProjectChip());
    for (const auto& [relative, isFolder] : std::as_const(insideTargets))
        addComposerContextChip(isFolder ? folderChip(relative) : fileChip(relative));
    if (outsideFiles.isEmpty()) {
        m_neighbours.notifyUi();
        return std::nullopt;
    }
    const QList<ChatPickedFile> files = ChatAttachmentHelper::pickedFilesFromPaths(outsideFiles);
    if (files.isEmpty()) {
        // Chips may have been added from the same drop even though no file could be read, so the
        // interface is told before the refusal is returned.
        m_neighbours.notifyUi();
        return droppedFilesRefused;
    }
    const std::optional<QString> message = attachPickedFiles(files);
    if (message)
        return message;
    // Files left out by the reader (too large, unreadable) are named in one text.
    return files.size() < outsideFiles.size() ? std::optional(droppedFilesRefused) : std::nullopt;
}

std::optional<QString> AiAssistantComposerDraft::attachPickedFiles(const QList<ChatPickedFile>& files)
{
    const int limit = m_attachmentLimit;
    // A limit of zero or less, or the largest int, means unlimited.
    const bool limited = limit > 0 && limit < std::numeric_limits<int>::max();
    if (limited && m_attachments.size() >= limit)
        return QStringLiteral("You can attach up to ") + QString::number(limit) +
               QStringLiteral(" files per message.");
    QList<ChatPickedFile> accepted;
    for (const ChatPickedFile& file : files) {
        if (file.sizeBytes <= ChatAttachmentHelper::maxAttachmentBytes)
            accepted << file;
    }
    // The early return above guarantees at least one free place when limited, so the difference is
    // positive. With a limit of 5, 3 attachments held and 4 accepted files, 2 are taken and the
    // message says "Only 2 more file(s) could be added (limit 5)."
    const qsizetype take = limited ? std::min<qsizetype>(accepted.size(), limit - m_attachments.size())
                                   : accepted.size();
    for (qsizetype i = 0; i < take; ++i) {
        const ChatPickedFile& file = accepted.at(i);
        // Each entry gets its own new id, so the same file attached twice gives two entries that
        // can be removed separately.
        m_attachments.append(ChatPendingAttachmentModel{QUuid::createUuid().toString(QUuid::WithoutBraces), file.name,
                                                        file.mimeType, file.sizeBytes, file.path});
    }
    m_neighbours.notifyUi();
    if (take < accepted.size())
        return QStringLiteral("Only ") + QString::number(take) + QStringLiteral(" more file(s) could be added (limit ") +
               QString::number(limit) + QStringLiteral(").");
    // Reached only when every accepted file fitted; if the limit also cut the list, the limit
    // message is the one returned.
    if (accepted.size() < files.size())
        return oversizedFilesRefused;
    return std::nullopt;
}

QCoro::Task<std::optional<QString>> AiAssistantComposerDraft::pickAndAttachFiles()
{
    QCoro::Task<QList<ChatPickedFile>> picking = NativeFilePickerHelper::pickFiles();
    // The rest runs when the picker has finished and uses members, so this object must still exist
    // then. The limit is checked against the attachments held at that moment, not when the picker
    // opened.
    const QList<ChatPickedFile> files = co_await picking;
    // An empty pick is not an error: nothing changes and no message is returned.
    if (files.isEmpty())
        co_return std::nullopt;
    co_return attachPickedFiles(files);
}

void AiAssistantComposerDraft::removePendingAttachment(const QString& attachmentId)
{
    const auto found = std::find_if(m_attachments.cbegin(), m_attachments.cend(),
                                    [&](const ChatPendingAttachmentModel& attachment) {
                                        return attachment.id == attachmentId;
                                    });
    if (found == m_attachments.cend())
        return;
    m_attachments.erase(found);
    m_neighbours.notifyUi();
}

void AiAssistantComposerDraft::setVideoKeyframeVisionOptIn(bool on)
{
    if (m_videoKeyframeVisionOptIn == on)
        return;
    m_videoKeyframeVisionOptIn = on;
    m_neighbours.notifyUi();
}
