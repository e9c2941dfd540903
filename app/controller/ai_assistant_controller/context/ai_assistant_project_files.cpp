/*
 * Keeps the in-memory copy of the project's files, the overrides laid over it, each chat's list of
 * edited files, and the file baselines on user messages. Disk reads arrive through
 * reloadDiskFileModels, while local edits change the copy directly; both advance one generation
 * counter, so a read that began before a newer change is dropped when it resumes. Readers get an
 * override first and the file's own text second. Edited lists are loaded from the local store on
 * first use and saved when they change. Baselines go onto the message in memory at once and reach
 * storage either immediately or through a later flush.
 */
#include "controller/ai_assistant_controller/context/ai_assistant_project_files.h"

#include "controller/app_controllers/app_controllers.h"
#include "controller/ai_assistant_controller/chats/ai_assistant_chats.h"
#include "controller/ai_assistant_controller/composer/ai_assistant_composer.h"
#include "controller/ai_assistant_controller/chats/ai_assistant_host.h"
#include "controller/ai_assistant_controller/chats/ai_assistant_session_neighbours.h"
#include "controller/ai_assistant_controller/chats/ai_assistant_turns.h"
#include "controller/ai_assistant_controller/context/ai_project_files_neighbours.h"
#include "infra/background/background_isolate_helper.h"
#include "infra/clock/app_clock.h"
#include "infra/crash/guarded_scope.h"
#include "services/ai/conversations/ai_conversation_edited_files_store.h"
#include "services/message/message_firestore_persistence_helper.h"
#include "services/project/orvane_cursor_skill_sync_helper.h"
#include "services/project/project_disk_read_cache.h"
#include "services/project/project_disk_sync_helper.h"
#include "services/project/project_workspace_helper.h"
#include "infra/locale/get_storage_helper.h"

#include <QDebug>

#include <exception>

namespace {

// Runs from cheapest to dearest: length, shared buffer, hash, then characters. Different hashes
// prove that the texts differ, but equal hashes prove nothing, so the full comparison has to stay
// last.
bool sameContent(const QString& a, const QString& b)
{
    if (a.size() != b.size())
        return false;
    if (a.constData() == b.constData())
        return true;
    if (qHash(a) != qHash(b))
        return false;
    return a == b;
}

// Hands both lists to the worker by value; the copies share their data with the originals, so no
// file text is duplicated, and a later change on the controller detaches instead of reaching the
// worker.
struct FileListPair {
    QList<FileModel> a;
    QList<FileModel> b;
};

} // namespace

AiAssistantProjectFiles::AiAssistantProjectFiles(Pieces pieces, AiTurnContextNeighbour& context,
                                                 AiProjectFilesWorkspace& workspace)
    : m_pieces(pieces), m_context(&context), m_workspace(&workspace)
{
}

AiAssistantProjectFiles::~AiAssistantProjectFiles()
{
    // Turns the tokens held by suspended coroutines false, so that one resuming after destruction
    // returns before it uses a member.
    m_lifetime.end();
}

// --- Files from disk ----------------------------------------------------------

QCoro::Task<void> AiAssistantProjectFiles::reloadDiskFileModels(bool notify)
{
    if (!m_workspace->diskSourceOfTruth())
        co_return;
    const std::optional<QString> root = m_workspace->diskRoot();
    const QString id = projectId();
    if (!root || root->isEmpty() || id.isEmpty())
        co_return;
    // Both are taken before the first wait. The token answers whether this object still exists,
    // the generation whether another reload or a local edit came in between; in either case the
    // read must not be stored.
    const LifetimeGuard::Token alive = m_lifetime.token();
    const quint64 generation = m_filesGeneration.next();
    auto reading = ProjectDiskReadCache::textFilesAsync(m_workspace->diskRevision(), id, *root);
    const QList<FileModel> fresh = co_await reading;
    if (!alive || !m_filesGeneration.isCurrent(generation))
        co_return;
    // The comparison suspends too, so both checks are made again after it. Equal lists end the
    // reload here, without dropping caches or redrawing.
    auto comparing = fileModelsEqual(m_files, fresh);
    const bool equal = co_await comparing;
    if (!alive || equal || !m_filesGeneration.isCurrent(generation))
        co_return;
    m_files = fresh;
    m_filesGeneration.invalidate();
    // An override is dropped once the disk holds the same text. One that differs, or whose path is
    // not listed, stays and keeps shadowing the file's own content.
    for (auto it = m_overrides.begin(); it != m_overrides.end();) {
        const FileModel* file = findFileByPath(it.key());
        if (file && file->content == it.value())
            it = m_overrides.erase(it);
        else
            ++it;
    }
    invalidateContextCaches();
    m_pieces.composer.refreshEffectiveSkill(false);
    if (notify)
        m_pieces.host.notifyUi();
}

void AiAssistantProjectFiles::reloadDiskFileModelsInBackground()
{
    // The failure is caught inside the task because no caller waits for it. The object is passed
    // as a parameter, not captured, because the lambda itself is gone by the time the coroutine
    // resumes.
    GuardedScope::start([](AiAssistantProjectFiles& files) -> QCoro::Task<void> {
        try {
            auto reloading = files.reloadDiskFileModels();
            co_await reloading;
        } catch (const std::exception& error) {
            qWarning().noquote() << "ControllerAiAssistant.reloadDiskFileModels: " << error.what();
        }
    }(*this));
}

QCoro::Task<void> AiAssistantProjectFiles::reloadDiskFileModelsAfterAgentWrites()
{
    // The copy is still the one the turn started from (reloads wait while a
    // turn works): its empty files were there before the agent wrote.
    if (AiActiveTurnSession* turn = m_pieces.turns.boundTurn(); turn && !turn->emptyFilesBeforeTurn()) {
        // Noted only once per turn; a later reload would also count files that the agent itself
        // left empty. Overrides are included through effectiveFileModels.
        QSet<QString> empty;
        for (const FileModel& file : effectiveFileModels())
            if (file.content.isEmpty())
                empty.insert(file.path);
        turn->noteEmptyFilesBeforeTurn(empty);
    }
    // Without this the reload could be served the text cached for the same disk revision, from
    // before the agent wrote.
    if (const std::optional<QString> root = m_workspace->diskRoot(); root && !root->isEmpty())
        ProjectDiskReadCache::invalidate(*root);
    auto reloading = reloadDiskFileModels();
    co_await reloading;
}

QCoro::Task<bool> AiAssistantProjectFiles::fileModelsEqual(QList<FileModel> a, QList<FileModel> b)
{
    // Identity and length are free; the contents are compared on a worker.
    if (a.constData() == b.constData() && a.size() == b.size())
        co_return true;
    if (a.size() != b.size())
        co_return false;
    auto work = BackgroundIsolateHelper::run(
        [](const FileListPair& pair) { return fileModelsEqualNow(pair.a, pair.b); }, FileListPair{a, b},
        {.force = true});
    const bool equal = co_await work;
    co_return equal;
}

bool AiAssistantProjectFiles::fileModelsEqualNow(const QList<FileModel>& a, const QList<FileModel>& b)
{
    if (a.constData() == b.constData() && a.size() == b.size())
        return true;
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        const FileModel& left = a.at(i);
        const FileModel& right = b.at(i);
        // QDateTime's comparison looks at the moment alone, so 12:00 UTC equals 14:00 at UTC+2;
        // the time spec is checked apart to tell those two. The text is compared last because it
        // costs the most.
        if (left.path != right.path || left.updatedAt != right.updatedAt
            || left.updatedAt.timeSpec() != right.updatedAt.timeSpec() || !sameContent(left.content, right.content))
            return false;
    }
    return true;
}

// --- Overrides and reading ------------------------------------------------------

QList<FileModel> AiAssistantProjectFiles::effectiveFileModels() const
{
    if (m_overrides.isEmpty())
        return m_files;
    const QDateTime now = AppClock::instance().nowUtc();
    QList<FileModel> out;
    out.reserve(m_files.size());
    for (const FileModel& file : m_files) {
        const auto it = m_overrides.constFind(file.path);
        if (it == m_overrides.cend()) {
            out.append(file);
            continue;
        }
        FileModel copy = file;
        copy.content = it.value();
        copy.updatedAt = now;
        out.append(copy);
    }
    return out;
}

QString AiAssistantProjectFiles::contentForPath(const QString& path) const
{
    const auto it = m_overrides.constFind(path);
    if (it != m_overrides.cend())
        return it.value();
    const FileModel* file = findFileByPath(path);
    // An unknown path and an empty file both give an empty string; findFileByPath tells them
    // apart.
    return file ? file->content : QString();
}

const FileModel* AiAssistantProjectFiles::findFileByPath(const QString& path) const
{
    // The pointer leads into m_files and holds only until that list is next changed, so take what
    // is needed from it before any edit or wait.
    for (const FileModel& file : m_files)
        if (file.path == path)
            return &file;
    return nullptr;
}

bool AiAssistantProjectFiles::hasSessionContentForPath(const QString& path)
{
    if (AiActiveTurnSession* bound = m_pieces.turns.boundTurn(); bound && bound->streamAppliedFilePaths().contains(path))
        return true;
    return findFileByPath(path) != nullptr;
}

void AiAssistantProjectFiles::clearForSessionReset()
{
    // Makes a reload already under way stale; otherwise its result would fill the cleared list
    // again.
    m_filesGeneration.invalidate();
    m_files.clear();
    m_overrides.clear();
}

// --- Local changes between reloads ---------------------------------------------------

void AiAssistantProjectFiles::upsertInMemoryFile(const QString& path, const QString& content, bool invalidateContext)
{
    // The cached context window is the context side's; it is rebuilt on its next use.
    const FileModel* existing = findFileByPath(path);
    FileModel model;
    // A known file keeps its uid and language; a new one gets a uid derived from its path and a
    // language from its extension.
    model.uid = existing ? existing->uid : ProjectWorkspaceHelper::fileDocIdFromPath(path);
    model.language = existing ? existing->language : languageFromPath(path);
    model.projectId = projectId();
    model.path = path;
    model.content = content;
    model.updatedAt = AppClock::instance().nowUtc();
    // A read that started before this edit carries older text and must not overwrite it.
    m_filesGeneration.invalidate();
    bool replaced = false;
    for (FileModel& file : m_files) {
        if (file.path == path) {
            file = model;
            replaced = true;
            break;
        }
    }
    if (!replaced) {
        QList<FileModel> next = m_files;
        next.append(model);
        m_files = next;
    }
    if (invalidateContext)
        invalidateContextCaches();
}

void AiAssistantProjectFiles::updateFileContentLocal(const QString& path, const QString& content,
                                                     bool invalidateContext, bool notify)
{
    if (path.isEmpty())
        return;
    upsertInMemoryFile(path, content, invalidateContext);
    if (notify)
        m_pieces.host.notifyUi();
}

QCoro::Task<void> AiAssistantProjectFiles::registerNewFileLocal(QString path, QString content)
{
    if (path.isEmpty())
        co_return;
    upsertInMemoryFile(path, content, true);
    m_pieces.host.notifyUi();
}

QCoro::Task<void> AiAssistantProjectFiles::renameFileLocal(QString oldPath, QString newPath)
{
    if (oldPath.isEmpty() || newPath.isEmpty() || oldPath == newPath)
        co_return;
    // Read before the entry is replaced and through the overrides, so the renamed file carries the
    // text that readers saw under the old path.
    const QString content = contentForPath(oldPath);
    m_filesGeneration.invalidate();
    for (FileModel& file : m_files) {
        if (file.path != oldPath)
            continue;
        FileModel renamed;
        // The uid stays, so the file keeps its identity under the new path; the language is
        // derived again because the extension may have changed, as from "a.md" to "a.json".
        renamed.uid = file.uid;
        renamed.projectId = file.projectId;
        renamed.path = newPath;
        renamed.content = content;
        renamed.language = languageFromPath(newPath);
        renamed.updatedAt = AppClock::instance().nowUtc();
        file = renamed;
        break;
    }
    invalidateContextCaches();
    m_pieces.host.notifyUi();
}

QCoro::Task<void> AiAssistantProjectFiles::deleteFileLocal(QString path)
{
    if (path.isEmpty())
        co_return;
    m_filesGeneration.invalidate();
    m_files.removeIf([&](const FileModel& file) { return file.path == path; });
    invalidateContextCaches();
    m_pieces.host.notifyUi();
}

void AiAssistantProjectFiles::restoreInMemoryFileToBaseline(const QString& baseline, const QString& path)
{
    // Restores only what is listed: a path that is not in the list is not added. The UI is not
    // notified here; the file revert does that once after its last path.
    const FileModel* first = findFileByPath(path);
    if (!first)
        return;
    FileModel restored;
    restored.uid = first->uid;
    restored.projectId = first->projectId;
    restored.language = first->language;
    restored.path = path;
    restored.content = baseline;
    restored.updatedAt = AppClock::instance().nowUtc();
    QList<FileModel> next;
    next.reserve(m_files.size());
    for (const FileModel& file : m_files)
        next.append(file.path == path ? restored : file);
    m_files = next;
    m_filesGeneration.invalidate();
    invalidateContextCaches();
}

QString AiAssistantProjectFiles::languageFromPath(const QString& path)
{
    const QString lower = path.toLower();
    const qsizetype dot = lower.lastIndexOf(QLatin1Char('.'));
    // A name with no dot serves whole as the extension, and an extension missing from the table is
    // its own language: "index.HTM" gives "html", "notes.txt" gives "txt", "Makefile" gives
    // "makefile".
    const QString extension = dot < 0 ? lower : lower.mid(dot + 1);
    static const QHash<QString, QString> languages{
        {"dart", "dart"}, {"yaml", "yaml"},     {"yml", "yaml"},      {"json", "json"},
        {"md", "markdown"}, {"xml", "xml"},     {"html", "html"},     {"htm", "html"},
        {"css", "css"},   {"js", "javascript"}, {"mjs", "javascript"}, {"kt", "kotlin"},
        {"swift", "swift"}};
    return languages.value(extension, extension);
}

// --- Edited files of a chat -------------------------------------------------------------

QStringList AiAssistantProjectFiles::knownProjectPaths() const
{
    QStringList paths;
    paths.reserve(m_files.size());
    for (const FileModel& file : m_files)
        paths.append(file.path);
    return paths;
}

QString AiAssistantProjectFiles::resolveEditedPath(const QString& path) const
{
    const QString trimmed = path.trimmed();
    // Known files and the disk root are used to settle the path first; if that gives nothing, the
    // trimmed path is merely normalised, so the result can name a file the project does not list.
    const std::optional<QString> resolved =
        ProjectWorkspaceHelper::resolveProjectRelativePath(trimmed, knownProjectPaths(), m_workspace->diskRoot());
    if (resolved && !resolved->isEmpty())
        return *resolved;
    return ProjectDiskSyncHelper::normalizePath(trimmed);
}

void AiAssistantProjectFiles::recordConversationEditedFile(const QString& chatIdIn, const QString& path)
{
    const QString chatId = chatIdIn.trimmed();
    const QString relative = resolveEditedPath(path);
    if (chatId.isEmpty() || relative.isEmpty() || OrvaneCursorSkillSyncHelper::isOrvaneLeakPath(relative))
        return;
    // Loads the stored list before it is extended; appending to an unloaded one would save a list
    // with this single path over the earlier entries.
    hydrateConversationEditedFiles(chatId);
    const QStringList current = m_conversationEditedFiles.value(chatId);
    bool known = false;
    for (const QString& listed : current) {
        // Listed entries are resolved as well, since one may have been stored in another form of
        // the same path.
        if (resolveEditedPath(listed) == relative) {
            known = true;
            break;
        }
    }
    if (!known) {
        QStringList next = current;
        next.append(relative);
        m_conversationEditedFiles.insert(chatId, next);
        AiConversationEditedFilesStore::save(appContainer().read(localKeyValueStore), chatId, next);
    }
    // Also runs for a path already listed: the list keeps the path once, but a further edit is
    // still a change that the workspace and the diff card must hear of.
    if (const QString id = projectId(); !id.isEmpty())
        m_workspace->noteLocalPathChanged(relative, id);
    if (const AiActiveTurnSession* session = m_pieces.turns.findTurn(chatId); session && session->isBusy())
        m_pieces.turns.runWithTurnSync(chatId, [&](const AiTurnContext& context) {
            m_pieces.turns.ensureLiveFileDiffCardForPath(context, relative);
        });
    if (!known)
        m_pieces.host.notifyUi();
}

void AiAssistantProjectFiles::hydrateConversationEditedFiles(const QString& chatId)
{
    // A present key means loaded, even when its list is empty, so the store is not read again for
    // the chat until clearEditedFilesForChat removes the key.
    if (chatId.isEmpty() || m_conversationEditedFiles.contains(chatId))
        return;
    m_conversationEditedFiles.insert(chatId, filterLeakedEditedPaths(AiConversationEditedFilesStore::load(appContainer().read(localKeyValueStore),
                                                                                                          chatId)));
}

QStringList AiAssistantProjectFiles::filterLeakedEditedPaths(const QStringList& paths)
{
    QStringList kept;
    for (const QString& path : paths)
        if (!OrvaneCursorSkillSyncHelper::isOrvaneLeakPath(path))
            kept.append(path);
    return kept;
}

QStringList AiAssistantProjectFiles::editedFilePathsForChat(const QString& chatId)
{
    hydrateConversationEditedFiles(chatId);
    return m_conversationEditedFiles.value(chatId);
}

void AiAssistantProjectFiles::storeEditedFilesForChat(const QString& chatId, const QStringList& paths)
{
    if (chatId.isEmpty())
        return;
    m_conversationEditedFiles.insert(chatId, paths);
    AiConversationEditedFilesStore::save(appContainer().read(localKeyValueStore), chatId, paths);
}

void AiAssistantProjectFiles::clearEditedFilesForChat(const QString& chatId)
{
    if (chatId.isEmpty())
        return;
    m_conversationEditedFiles.remove(chatId);
    AiConversationEditedFilesStore::clear(appContainer().read(localKeyValueStore), chatId);
}

// --- File baselines of the turn's user message ---------------------------------------------

std::optional<QString> AiAssistantProjectFiles::catalogPathForBaseline(const QString& path) const
{
    // Finds the listed file that a baseline path means when just its name matches. With
    // "main.dart" given and "lib/main.dart" the one match, that path is returned; a second match
    // such as "test/main.dart" makes it ambiguous and gives none, as does a match equal to the
    // path itself.
    const QString name = ProjectWorkspaceHelper::fileNameForPath(path);
    std::optional<QString> only;
    for (const FileModel& file : m_files) {
        if (ProjectWorkspaceHelper::fileNameForPath(file.path) != name)
            continue;
        if (only)
            return std::nullopt;
        only = file.path;
    }
    if (only && *only != path)
        return only;
    return std::nullopt;
}

void AiAssistantProjectFiles::recordTurnFileBaselineOnUserMessage(const QString& contentBeforeEdit, const QString& path)
{
    AiActiveTurnSession& turn = m_pieces.turns.turn();
    const QString messageId = turn.pendingTurnUserMessageId().value_or(QString());
    if (messageId.isEmpty())
        return;
    QList<MessageModel> messages = m_pieces.chats.messages();
    qsizetype index = -1;
    for (qsizetype i = 0; i < messages.size(); ++i) {
        if (messages.at(i).uid == messageId) {
            index = i;
            break;
        }
    }
    if (index < 0)
        return;
    FileBaselines baselines = messages.at(index).fileBaselines;
    // The first non-empty text wins: if a turn edits a file from A to B and then to C, the
    // baseline stays A, the state before the turn.
    if (!baselines.value(path).isEmpty())
        return;
    baselines.insert(path, contentBeforeEdit);
    // Recorded under the catalog's path as well, so a later search by either spelling finds the
    // same text.
    if (const std::optional<QString> other = catalogPathForBaseline(path); other && baselines.value(*other).isEmpty())
        baselines.insert(*other, contentBeforeEdit);
    messages[index].fileBaselines = baselines;
    m_pieces.chats.setMessages(messages);
    m_pieces.host.notifyUi();

    const AiActiveTurnSession* bound = m_pieces.turns.boundTurn();
    const AiActiveTurnSession* selected = m_pieces.turns.selectedTurn();
    const bool busy = (bound && bound->isBusy()) || (selected && selected->isBusy());
    // While a turn works, only the message id is noted; the flush then reads the baselines as they
    // stand, so several edits need one save. With neither turn busy the save starts right away.
    if (!busy)
        GuardedScope::start(persistUserMessageFileBaselines(baselines, messageId));
    else
        turn.awaitBaselineFlush(messageId);
}

QCoro::Task<void> AiAssistantProjectFiles::persistUserMessageFileBaselines(FileBaselines baselines, QString messageId)
{
    try {
        const std::optional<QString> path = m_pieces.turns.turnMessagesPath();
        if (!path || path->isEmpty())
            co_return;
        std::optional<MessageModel> message;
        for (const MessageModel& candidate : m_pieces.chats.messages())
            if (candidate.uid == messageId) {
                message = candidate;
                break;
            }
        if (!message)
            co_return;
        MessageModel copy = *message;
        copy.fileBaselines = baselines;
        const LifetimeGuard::Token alive = m_lifetime.token();
        auto saving = MessageFirestorePersistenceHelper::saveMessage(*path, copy, message->overflowNextPartId);
        const MessageFirestoreSaveResult result = co_await saving;
        if (!alive)
            co_return;
        if (!result.written) {
            qWarning().noquote() << "ControllerAiAssistant._persistUserMessageFileBaselines: save failed";
            co_return;
        }
        // The id returned by this save must be kept, because the next save of the message passes
        // it in.
        copy.overflowNextPartId = result.overflowNextPartId;
        // The list is read again because it may have changed during the save; if the message is
        // gone by then, no entry is replaced.
        QList<MessageModel> messages = m_pieces.chats.messages();
        for (MessageModel& candidate : messages)
            if (candidate.uid == messageId) {
                candidate = copy;
                break;
            }
        m_pieces.chats.setMessages(messages);
    } catch (const std::exception& error) {
        qWarning().noquote() << "ControllerAiAssistant._persistUserMessageFileBaselines: " << error.what();
    }
}

QCoro::Task<void> AiAssistantProjectFiles::flushPendingUserMessageFileBaselines(AiTurnContext context)
{
    AiActiveTurnSession* session = m_pieces.turns.turnOrNull(context.chatId);
    if (!session)
        co_return;
    const QString messageId = session->takePendingBaselineFlush().value_or(QString());
    if (messageId.isEmpty())
        co_return;
    for (const MessageModel& message : m_pieces.chats.messages()) {
        if (message.uid != messageId)
            continue;
        // The range loop must not go on after this wait, as the message list may have been
        // replaced meanwhile; the co_return right behind it guarantees that. The baselines are
        // passed by value for the same reason.
        auto persisting = persistUserMessageFileBaselines(message.fileBaselines, messageId);
        co_await persisting;
        co_return;
    }
}

std::optional<QString> AiAssistantProjectFiles::activeTurnUserMessageText()
{
    const QString id = m_pieces.turns.turn().pendingTurnUserMessageId().value_or(QString());
    if (id.isEmpty())
        return std::nullopt;
    // None means that no message was found, while a message of blanks gives an empty string.
    for (const MessageModel& message : m_pieces.chats.messages())
        if (message.uid == id)
            return message.content.trimmed();
    return std::nullopt;
}

// --- Helpers --------------------------------------------------------------------------------

QString AiAssistantProjectFiles::projectId() const
{
    const std::optional<ProjectModel> project = m_pieces.host.selectedProject();
    return project ? project->uid : QString();
}

void AiAssistantProjectFiles::invalidateContextCaches()
{
    m_context->invalidateContextCaches();
}
