/*
 * Saves, loads and deletes one JSON file per chat below the home folder, with encoding, decoding
 * and disk writes handed to BackgroundIsolateHelper. saveDebounced restarts a timer per chat, and
 * its end calls saveNow, which encodes and then writes. A save takes a number from its file's
 * counter and may write just while that number is the newest, so a later save or a removal
 * overtakes it. The sets of present and absent keys spare exists() the disk, and saves, loads and
 * removals update them. After a wait, the coroutines check a lifetime token before they touch a
 * member.
 */
#include "services/message/ai_chat_local_transcript_store.h"

#include "infra/crash/guarded_scope.h"
#include "infra/background/background_isolate_helper.h"
#include "infra/clock/app_clock.h"
#include "infra/error/error_text.h"
#include "infra/file_system/atomic_file_writer.h"
#include "infra/file_system/user_home.h"
#include "infra/json/json_variant.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QScopeGuard>

#include <nlohmann/json.hpp>

#include <algorithm>

namespace {

const QString logPrefix = QStringLiteral("AiChatLocalTranscriptStore.");

void print(const char* operation, const QString& text)
{
    qWarning().noquote() << logPrefix + QLatin1String(operation) + QStringLiteral(": ") + text;
}

constexpr QFileDevice::Permissions ownerFolder =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;

// Creates the folder and its missing parents owner-only.
bool ensureFolder(const QString& path)
{
    const QFileInfo info(path);
    // Folders that already exist return here, before the permissions are set, and keep the rights
    // they have.
    if (info.isDir())
        return true;
    // The root folder is its own parent, which ends the recursion.
    const QString parent = info.absolutePath();
    if (parent != path && !ensureFolder(parent))
        return false;
    // mkdir also fails when the folder has appeared since the check above, as when saves of two
    // chats create their project's folder at once; the second look accepts that.
    if (!QDir().mkdir(path) && !QFileInfo(path).isDir())
        return false;
    QFile::setPermissions(path, ownerFolder);
    return true;
}

// Listed keys come first in the given order, the others after them in the map's sorted order, so
// no key is lost. With the order uid, role, a map of a, role and uid is written as uid, role, a.
nlohmann::ordered_json orderedObject(const QVariantMap& map, const QStringList& order)
{
    nlohmann::ordered_json object = nlohmann::ordered_json::object();
    for (const QString& key : order)
        if (map.contains(key))
            object[key.toStdString()] = JsonVariant::toJson(map.value(key));
    for (auto it = map.cbegin(); it != map.cend(); ++it)
        if (!order.contains(it.key()))
            object[it.key().toStdString()] = JsonVariant::toJson(it.value());
    return object;
}

nlohmann::ordered_json messageJson(const MessageModel& message)
{
    QVariantMap map = message.toMap(MessageModel::Form::local);
    // Taken out because an attachment is a map with a key order of its own; left in the message,
    // it would be written in QVariantMap's sorted order.
    const QVariant attachments = map.take(QStringLiteral("attachments"));
    nlohmann::ordered_json object = orderedObject(map, MessageModel::keyOrder());
    if (attachments.isValid()) {
        nlohmann::ordered_json list = nlohmann::ordered_json::array();
        for (const QVariant& attachment : attachments.toList())
            list.push_back(orderedObject(attachment.toMap(), MessageAttachmentModel::keyOrder()));
        // Keep the key order: rebuild with attachments in their place.
        nlohmann::ordered_json ordered = nlohmann::ordered_json::object();
        for (const QString& key : MessageModel::keyOrder()) {
            const std::string name = key.toStdString();
            if (key == QLatin1String("attachments"))
                ordered[name] = list;
            else if (object.contains(name))
                ordered[name] = object[name];
        }
        return ordered;
    }
    return object;
}

} // namespace

AiChatLocalTranscriptStore::AiChatLocalTranscriptStore() = default;
AiChatLocalTranscriptStore::~AiChatLocalTranscriptStore() = default;

// Tries the configured home first and the environment after it. Values are trimmed, so one made of
// blanks counts as missing and the next source is asked.
std::optional<QString> AiChatLocalTranscriptStore::transcriptRoot()
{
    QString home = UserHome::applicationHomeOverride().value_or(UserHome::realUserHome().value_or(QString())).trimmed();
    if (home.isEmpty())
        home = qEnvironmentVariable("HOME").trimmed();
    if (home.isEmpty())
        home = qEnvironmentVariable("USERPROFILE").trimmed();
    if (home.isEmpty())
        return std::nullopt;
    return QDir(home).filePath(QStringLiteral(".orvane/builder/transcripts"));
}

// Ids become parts of a path, so separators and dots are refused: "a/b" and "../x" give none, " ab
// " gives "ab". Trimming first also matters for the pattern, whose "$" would match before a final
// line break.
std::optional<QString> AiChatLocalTranscriptStore::safeSegment(const QString& id)
{
    static const QRegularExpression safe(QStringLiteral("^[A-Za-z0-9_-]+$"));
    const QString trimmed = id.trimmed();
    if (!safe.match(trimmed).hasMatch())
        return std::nullopt;
    return trimmed;
}

// Chat "c1" of project "p1" gives "p1/c1.json" below the root. If the root or either id is
// unusable there is no path, and callers must test for that.
std::optional<QString> AiChatLocalTranscriptStore::transcriptPath(const QString& chatId, const QString& projectId)
{
    const auto root = transcriptRoot();
    const auto project = safeSegment(projectId);
    const auto chat = safeSegment(chatId);
    if (!root || !project || !chat)
        return std::nullopt;
    return *root + QLatin1Char('/') + *project + QLatin1Char('/') + *chat + QStringLiteral(".json");
}

// Built from the trimmed ids, so ids that lead to the same file share a key. A segment cannot
// contain a slash, which lets removeProject find a project's keys by the prefix "p1/".
QString AiChatLocalTranscriptStore::cacheKey(const QString& chatId, const QString& projectId)
{
    return safeSegment(projectId).value_or(QString()) + QLatin1Char('/') + safeSegment(chatId).value_or(QString());
}

// Keeps a key in at most one of the two sets, which is what lets exists() trust the first hit.
void AiChatLocalTranscriptStore::setMark(const QString& key, Mark mark)
{
    if (mark == Mark::present) {
        m_absent.remove(key);
        m_present.insert(key);
    } else {
        m_present.remove(key);
        m_absent.insert(key);
    }
}

// Runs on a worker and works from its arguments alone, the time included. An empty result means
// that no message is left to store, and saveNow then leaves the file as it is.
QByteArray AiChatLocalTranscriptStore::encode(const QString& chatId, const QString& projectId,
                                              const QList<MessageModel>& messages, const QuestionAnswers& answers,
                                              const QDateTime& now)
{
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const MessageModel& message : messages)
        if (!message.isOverflowPart)
            list.push_back(messageJson(message));
    if (list.empty())
        return {};
    nlohmann::ordered_json document = nlohmann::ordered_json::object();
    document["version"] = 1;
    document["chatId"] = chatId.toStdString();
    document["projectId"] = projectId.toStdString();
    document["updatedAt"] = now.toUTC().toString(Qt::ISODateWithMs).toStdString();
    document["messages"] = std::move(list);
    if (!answers.isEmpty()) {
        nlohmann::ordered_json map = nlohmann::ordered_json::object();
        QStringList keys = answers.keys();
        // Sorted keys give the same bytes for the same answers, whatever order the container
        // returns them in.
        keys.sort();
        for (const QString& key : keys)
            map[key.toStdString()] = answers.value(key).toStdString();
        document["questionAnswers"] = std::move(map);
    }
    return QByteArray::fromStdString(document.dump());
}

// Two kinds of failure are kept apart: text that is not JSON throws, which loadAsync treats as a
// damaged file, while readable JSON without a usable transcript gives none and the file stays in
// place.
std::optional<AiChatLocalTranscriptSnapshot> AiChatLocalTranscriptStore::decode(const QByteArray& text,
                                                                                const QString& chatId,
                                                                                const QString& projectId)
{
    const QVariant value = JsonVariant::fromJson(nlohmann::ordered_json::parse(text.toStdString()));
    if (value.typeId() != QMetaType::QVariantMap)
        return std::nullopt;
    const QVariantMap map = value.toMap();
    const QVariant storedChat = map.value(QStringLiteral("chatId"));
    // A file without a chat id is accepted; one that names another chat is not.
    if (storedChat.isValid() && !storedChat.isNull() && !storedChat.toString().isEmpty() &&
        storedChat.toString() != chatId)
        return std::nullopt;
    const QVariant list = map.value(QStringLiteral("messages"));
    if (list.typeId() != QMetaType::QVariantList)
        return std::nullopt;
    AiChatLocalTranscriptSnapshot snapshot;
    for (const QVariant& element : list.toList()) {
        if (element.typeId() != QMetaType::QVariantMap)
            continue;
        MessageModel message;
        // A message that cannot be read costs just itself, not the whole transcript.
        try {
            message = MessageModel::fromMap(element.toMap(), MessageModel::Form::local);
        } catch (const std::exception& error) {
            print("loadAsync", QStringLiteral("skipping a message: ") + ErrorText::of(error));
            continue;
        }
        if (message.uid.isEmpty() || message.isOverflowPart)
            continue;
        // Ids missing in the file are filled in from the request, so the messages handed out carry
        // both.
        if (message.chatId.isEmpty())
            message.chatId = chatId;
        if (message.projectId.isEmpty())
            message.projectId = projectId;
        snapshot.messages.append(message);
    }
    if (snapshot.messages.isEmpty())
        return std::nullopt;
    // Stable, so messages with the same creation time keep their order in the file.
    std::stable_sort(snapshot.messages.begin(), snapshot.messages.end(),
                     [](const MessageModel& a, const MessageModel& b) { return a.createdAt < b.createdAt; });
    const QVariant answers = map.value(QStringLiteral("questionAnswers"));
    if (answers.typeId() == QMetaType::QVariantMap) {
        const QVariantMap entries = answers.toMap();
        for (auto it = entries.cbegin(); it != entries.cend(); ++it) {
            if (it.value().isNull() || !it.value().isValid())
                continue;
            const QString answer = it.value().toString();
            if (!it.key().isEmpty() && !answer.isEmpty())
                snapshot.questionAnswers.insert(it.key(), answer);
        }
    }
    return snapshot;
}

void AiChatLocalTranscriptStore::saveDebounced(const QString& chatId, const QList<MessageModel>& messages,
                                               const QString& projectId, const QuestionAnswers& answers)
{
    // An empty list is ignored: it neither clears the file nor replaces a save that is still
    // waiting.
    if (chatId.isEmpty() || projectId.isEmpty() || messages.isEmpty())
        return;
    // A fresh timer from the clock of now, never one an earlier clock made
    // (the one it replaces stops as it goes).
    auto& timer = m_timers[chatId];
    timer = AppClock::instance().createTimer();
    timer->start(debounce, false, [this, chatId, messages, projectId, answers] {
        // Taking the timer out ends it after this call returns.
        auto fired = std::move(m_timers[chatId]);
        // The entry must be gone before saveNow runs, because saveNow stops and erases the timer
        // it finds for the chat.
        m_timers.erase(chatId);
        auto write = saveNow(chatId, messages, projectId, answers);
        // The task and the timer are passed as parameters, which the coroutine's frame keeps until
        // the save has ended; captures would go with the lambda object.
        GuardedScope::start([](QCoro::Task<void> task, std::unique_ptr<AppTimer>) -> QCoro::Task<void> {
            co_await task;
        }(std::move(write), std::move(fired)));
    });
}

// The arguments come by value because the coroutine uses them after its first wait, when the
// caller's own objects may be gone.
QCoro::Task<void> AiChatLocalTranscriptStore::saveNow(QString chatId, QList<MessageModel> messages, QString projectId,
                                                      QuestionAnswers answers)
{
    if (chatId.isEmpty() || projectId.isEmpty() || messages.isEmpty())
        co_return;
    // A direct save replaces a waiting one, which would otherwise fire later and put its older
    // messages over these.
    if (auto pending = m_timers.find(chatId); pending != m_timers.end()) {
        if (pending->second)
            pending->second->stop();
        m_timers.erase(pending);
    }
    const std::optional<QString> path = transcriptPath(chatId, projectId);
    if (!path) {
        print("saveNow", QStringLiteral("no transcript file for chat \"%1\" of project \"%2\" (unsafe id or no home folder)")
                             .arg(chatId, projectId));
        co_return;
    }
    const QString key = cacheKey(chatId, projectId);
    // A chat's transcript is often asked to be saved twice as it loads (its
    // list shown, then its import done): the second encode would only repeat
    // the first, which writes it.
    if (const auto busy = m_underWay.constFind(key);
        busy != m_underWay.cend() && busy->answers == answers && busy->messages == messages)
        co_return;
    const std::shared_ptr<FileWrites> writes = fileWrites(key);
    // fetch_add returns the old value: with newest at 4 this save becomes 5, and a save still
    // running as 4 fails its next comparison.
    const quint64 generation = writes->newest.fetch_add(1) + 1;
    m_underWay.insert(key, {messages, answers, generation});
    const LifetimeGuard::Token alive = m_lifetime.token();
    // Runs on every way out of the coroutine from here on. The generation check leaves the entry
    // alone when a later save has put its own in place, and the token covers a store destroyed
    // during a wait.
    const auto settle = qScopeGuard([this, alive, key, generation] {
        if (!alive)
            return;
        if (const auto it = m_underWay.find(key); it != m_underWay.end() && it->generation == generation)
            m_underWay.erase(it);
    });
    // A size estimate for the helper, counted in characters: contents of 100 and 44 give 400.
    qint64 payload = 256;
    for (const MessageModel& message : std::as_const(messages))
        payload += message.content.size();
    const QDateTime now = AppClock::instance().nowUtc();
    struct Input {
        QString chatId, projectId;
        QList<MessageModel> messages;
        QuestionAnswers answers;
        QDateTime now;
    };
    auto encoding = BackgroundIsolateHelper::run(
        [](const Input& input) {
            return encode(input.chatId, input.projectId, input.messages, input.answers, input.now);
        },
        Input{chatId, projectId, messages, answers, now}, {.payloadBytes = payload});
    QByteArray text;
    try {
        text = co_await encoding;
    } catch (const std::exception& error) {
        print("saveNow", ErrorText::of(error));
        co_return;
    }
    if (text.isEmpty() || !alive)
        co_return;
    // A save started later for this file has the newer transcript: it writes.
    if (writes->newest.load() != generation)
        co_return;
    // A long transcript's write and its flush to the disk run on a worker
    // too, as its encode did.
    struct Write {
        // Shared ownership keeps the mutex and the counter alive for the worker even if the store
        // is destroyed first.
        std::shared_ptr<FileWrites> writes;
        quint64 generation = 0;
        QString path;
        QByteArray text;
    };
    struct Written {
        bool written = false;
        QString error;
    };
    auto writing = BackgroundIsolateHelper::run(
        [](const Write& write) {
            // Lets one write at a time touch the file. stopWrites takes the same lock, so a
            // removal waits for a write in progress and then deletes its result.
            const std::lock_guard lock(write.writes->mutex);
            // Checked again under the lock, since a newer save or a removal may have come while
            // this one waited. The empty result has neither success nor error, so nothing is
            // marked or logged.
            if (write.writes->newest.load() != write.generation)
                return Written{};
            try {
                if (!ensureFolder(QFileInfo(write.path).absolutePath()))
                    throw std::runtime_error("cannot create the transcript folder");
                AtomicFileWriter::write(write.path, write.text);
                return Written{true, {}};
            } catch (const std::exception& error) {
                return Written{false, ErrorText::of(error)};
            }
        },
        Write{writes, generation, *path, text}, {.payloadBytes = text.size()});
    const Written outcome = co_await writing;
    // The file may have been written by now although the store is gone; just the marks are
    // skipped.
    if (!alive)
        co_return;
    if (outcome.written)
        setMark(key, Mark::present);
    else if (!outcome.error.isEmpty())
        print("saveNow", outcome.error);
}

// Creates the entry on first use. Removals leave it in place, so the counter goes on rising and a
// number is not given out twice for one file.
std::shared_ptr<AiChatLocalTranscriptStore::FileWrites> AiChatLocalTranscriptStore::fileWrites(const QString& key)
{
    std::shared_ptr<FileWrites>& writes = m_fileWrites[key];
    if (!writes)
        writes = std::make_shared<FileWrites>();
    return writes;
}

// Raising the counter leaves running saves without a matching number, so they end without writing.
// The lock can hold the caller up until a write in progress is done.
void AiChatLocalTranscriptStore::stopWrites(const QString& key)
{
    // Without this, a save of the same transcript right after a removal would be taken for a
    // repeat and skipped.
    m_underWay.remove(key);
    if (const std::shared_ptr<FileWrites> writes = m_fileWrites.value(key)) {
        const std::lock_guard lock(writes->mutex);
        writes->newest.fetch_add(1);
    }
}

// Asks the disk once per key and then answers from the marks, so a file changed by other means
// goes unnoticed until a load, save or removal updates the mark.
bool AiChatLocalTranscriptStore::exists(const QString& chatId, const QString& projectId)
{
    if (chatId.isEmpty() || projectId.isEmpty())
        return false;
    const QString key = cacheKey(chatId, projectId);
    if (m_present.contains(key))
        return true;
    if (m_absent.contains(key))
        return false;
    const auto path = transcriptPath(chatId, projectId);
    const QFileInfo info(path.value_or(QString()));
    // A file of up to two bytes, such as "{}", cannot hold a transcript; loadAsync draws the same
    // line with its size below 3.
    const bool usable = path && info.isFile() && info.size() > 2;
    setMark(key, usable ? Mark::present : Mark::absent);
    return usable;
}

// The file is read on the calling thread before the first wait; just the decoding goes to a
// worker.
QCoro::Task<std::optional<AiChatLocalTranscriptSnapshot>> AiChatLocalTranscriptStore::loadAsync(QString chatId,
                                                                                                 QString projectId)
{
    using Result = std::optional<AiChatLocalTranscriptSnapshot>;
    if (chatId.isEmpty() || projectId.isEmpty())
        co_return Result();
    const auto path = transcriptPath(chatId, projectId);
    const QString key = cacheKey(chatId, projectId);
    if (!path || !QFileInfo(*path).isFile()) {
        setMark(key, Mark::absent);
        co_return Result();
    }
    QFile file(*path);
    // The mark is left as it was, because the file exists and a later attempt may open it.
    if (!file.open(QIODevice::ReadOnly)) {
        print("loadAsync", file.errorString());
        co_return Result();
    }
    const QByteArray text = file.readAll();
    file.close();
    if (text.size() < 3) {
        setMark(key, Mark::absent);
        co_return Result();
    }
    struct Input {
        QByteArray text;
        QString chatId, projectId;
    };
    // Decoding never throws out of the worker: a parse failure comes back as a flag.
    struct Output {
        Result snapshot;
        QString damage;
    };
    auto decoding = BackgroundIsolateHelper::run(
        [](const Input& input) {
            try {
                return Output{decode(input.text, input.chatId, input.projectId), QString()};
            } catch (const std::exception& error) {
                return Output{Result(), ErrorText::of(error)};
            }
        },
        Input{text, chatId, projectId}, {.payloadBytes = text.size()});
    const LifetimeGuard::Token alive = m_lifetime.token();
    const Output output = co_await decoding;
    if (!output.damage.isEmpty()) {
        // Keep the damaged file for inspection, out of the way of later writes.
        const QString aside = *path + QStringLiteral(".damaged-") +
                              QString::number(AppClock::instance().nowUtc().toMSecsSinceEpoch());
        const bool moved = QFile::rename(*path, aside);
        print("loadAsync", QStringLiteral("the transcript %1 is damaged (%2); %3")
                               .arg(*path, output.damage,
                                    moved ? QStringLiteral("set aside as ") + aside
                                          : QStringLiteral("it could not be set aside")));
        if (alive)
            setMark(key, Mark::absent);
        co_return Result();
    }
    // A file that reads well but has no usable message is marked absent although it stays on disk.
    if (alive)
        setMark(key, output.snapshot ? Mark::present : Mark::absent);
    co_return output.snapshot;
}

// The order matters: first the waiting timer, then the running saves, then the file. Deleting
// first would let one of those saves create it again.
void AiChatLocalTranscriptStore::remove(const QString& chatId, const QString& projectId)
{
    if (chatId.isEmpty() || projectId.isEmpty())
        return;
    if (auto pending = m_timers.find(chatId); pending != m_timers.end()) {
        if (pending->second)
            pending->second->stop();
        m_timers.erase(pending);
    }
    const QString key = cacheKey(chatId, projectId);
    stopWrites(key);
    if (const auto path = transcriptPath(chatId, projectId)) {
        QFile file(*path);
        if (file.exists() && !file.remove())
            print("remove", file.errorString());
        // Temporary files of writes that never finished.
        const QFileInfo info(*path);
        const QDir folder = info.absoluteDir();
        // For "c1.json" this matches names that begin with "c1.json.tmp", so files of other chats
        // in the folder stay.
        for (const QString& left : folder.entryList({info.fileName() + QStringLiteral(".tmp*")}, QDir::Files))
            QFile::remove(folder.filePath(left));
    }
    setMark(key, Mark::absent);
}

void AiChatLocalTranscriptStore::removeProject(const QString& projectId)
{
    if (projectId.isEmpty())
        return;
    const auto root = transcriptRoot();
    const auto project = safeSegment(projectId);
    // The slash ends the project's name: "p1/" matches "p1/c1" but not "p10/c1".
    const QString prefix = project.value_or(QString()) + QLatin1Char('/');
    const QStringList keys = m_fileWrites.keys();
    // Done before the folder goes, so that a write in progress finishes first and a later one
    // finds its number outdated.
    for (const QString& key : keys)
        if (key.startsWith(prefix))
            stopWrites(key);
    if (root && project) {
        QDir folder(*root + QLatin1Char('/') + *project);
        // The folder is a direct child of the transcript root by construction.
        if (folder.exists() && !folder.removeRecursively())
            print("removeProject", QStringLiteral("cannot delete ") + folder.path());
    }
    // The marks are dropped, not set to absent, so the next exists() for such a chat looks at the
    // disk again. erase returns the following element, which keeps the loop valid while it
    // removes.
    const auto dropPrefix = [&](QSet<QString>& marks) {
        for (auto it = marks.begin(); it != marks.end();)
            it = it->startsWith(prefix) ? marks.erase(it) : std::next(it);
    };
    dropPrefix(m_present);
    dropPrefix(m_absent);
}
