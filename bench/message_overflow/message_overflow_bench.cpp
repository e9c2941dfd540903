// Prints, for each case, our time, the peer's time on the same input and their
// ratio (medians of several rounds in which ours and the peer take turns,
// milliseconds). The peers are what a user would write for the same job:
//   pack+unpack  splitMessage + mergeFromMaps of a 600,000-character message,
//                against its text cut by hand into pieces of the same size
//                (at character boundaries), one map each, and joined again;
//   read chat    listing and loading 1,000 messages through CRUDFirestore,
//                against a plain SQLite table of the same messages (typed
//                columns, indexed by chat and time) read newest first into
//                messages; then against one raw query of the same documents
//                in our own store, the floor of our read.

#include "firebase/store/local_document_backend.h"
#include "model/message/message_model.h"
#include "orvane/platform/plugin_registry.h"
#include "services/message/message_firestore_overflow_helper.h"
#include "services/message/message_firestore_persistence_helper.h"

#include "common/bench_figures.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <optional>
#include <vector>

using namespace orvane::platform::firebase;

namespace {

constexpr int runs = 9;

template <class T>
T wait(QCoro::Task<T> task)
{
    std::optional<T> result;
    auto wrapper = [&]() -> QCoro::Task<void> { result.emplace(co_await task); }();
    while (!result)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return std::move(*result);
}

double elapsedMs(const std::function<void()>& work)
{
    QElapsedTimer timer;
    timer.start();
    work();
    return double(timer.nsecsElapsed()) / 1e6;
}

// Runs ours and the peer in turns, round by round, so that both meet the same
// load, and prints the medians and their ratio.
void compare(const char* name, const std::function<void()>& ours, const std::function<void()>& peer)
{
    std::vector<double> oursMs;
    std::vector<double> peerMs;
    for (int i = 0; i < runs; ++i) {
        oursMs.push_back(elapsedMs(ours));
        peerMs.push_back(elapsedMs(peer));
    }
    const double a = median(oursMs);
    const double b = median(peerMs);
    std::printf("%-14s ours %8.2f ms   peer %8.2f ms   ratio %.2f\n", name, a, b, b > 0 ? a / b : 0.0);
}

MessageModel messageOf(const QString& id, const QString& content, int minute)
{
    MessageModel message;
    message.uid = id;
    message.projectId = "p";
    message.chatId = "c";
    message.role = MessageRole::assistant;
    message.content = content;
    message.createdAt = QDateTime(QDate(2026, 1, 1), QTime(0, 0), Qt::UTC).addSecs(60 * minute);
    return message;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);

    QString content;
    content.reserve(600000);
    const QString line = QStringLiteral("The agent edited lib/main.dart: \"quoted\" and é€ text.\n");
    while (content.size() < 600000)
        content += line;
    content.truncate(600000);
    const MessageModel big = messageOf("m", content, 0);

    compare(
        "pack+unpack",
        [&] {
            const auto plan = MessageFirestoreOverflowHelper::splitMessage(big);
            QList<QVariantMap> chain;
            for (const auto& doc : plan.overflowDocs)
                chain << doc.data;
            QVariantMap primary = plan.primary;
            primary.insert("uid", "m");
            if (MessageFirestoreOverflowHelper::mergeFromMaps(chain, primary).content.size() != content.size())
                std::abort();
        },
        [&] {
            const QByteArray utf8 = big.content.toUtf8();
            QList<QVariantMap> pieces;
            for (qsizetype at = 0; at < utf8.size();) {
                qsizetype end = std::min<qsizetype>(at + MessageFirestoreOverflowHelper::pieceBytes, utf8.size());
                while (end < utf8.size() && (uchar(utf8[end]) & 0xC0) == 0x80)
                    --end;
                pieces.append({{"content", QString::fromUtf8(utf8.sliced(at, end - at))}});
                at = end;
            }
            QString joined;
            for (const auto& piece : pieces)
                joined += piece.value("content").toString();
            if (joined.size() != content.size())
                std::abort();
        });

    QTemporaryDir dir;
    auto opened = LocalDocumentBackend::open(dir.filePath("documents.sqlite"));
    if (!opened.ok())
        return 1;
    auto store = opened.value()->storeActingAs(ActingUser::service());
    orvane::platform::PluginRegistry::instance().registerService<DocumentStore>(store);
    const QString collection = "Projects/p/Chats/c/Messages";
    for (int i = 0; i < 1000; ++i) {
        const QString id = QStringLiteral("m%1").arg(i, 4, 10, QLatin1Char('0'));
        (void)wait(store->setDocument(collection + "/" + id,
                                messageOf(id, line.repeated(20), i).toMap(MessageModel::Form::store), false));
    }
    // The plain table a user would keep the same messages in.
    sqlite3* db = nullptr;
    if (sqlite3_open(QFile::encodeName(dir.filePath("messages.sqlite")).constData(), &db) != SQLITE_OK)
        return 1;
    const auto exec = [&](const char* sql) {
        if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
            std::abort();
    };
    exec("PRAGMA journal_mode=WAL; CREATE TABLE messages(chat_id TEXT, id TEXT, role TEXT, content TEXT, "
         "created_at INTEGER, PRIMARY KEY(chat_id, id)); CREATE INDEX by_time ON messages(chat_id, created_at)");
    exec("BEGIN");
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO messages VALUES(?, ?, ?, ?, ?)", -1, &insert, nullptr);
    for (int i = 0; i < 1000; ++i) {
        const MessageModel message =
            messageOf(QStringLiteral("m%1").arg(i, 4, 10, QLatin1Char('0')), line.repeated(20), i);
        const QByteArray id = message.uid.toUtf8(), role = messageRoleName(message.role).toUtf8(),
                         text = message.content.toUtf8();
        sqlite3_bind_text(insert, 1, "c", 1, SQLITE_STATIC);
        sqlite3_bind_text(insert, 2, id.constData(), int(id.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(insert, 3, role.constData(), int(role.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(insert, 4, text.constData(), int(text.size()), SQLITE_TRANSIENT);
        sqlite3_bind_int64(insert, 5, message.createdAt.toMSecsSinceEpoch());
        if (sqlite3_step(insert) != SQLITE_DONE)
            std::abort();
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    exec("COMMIT");
    sqlite3_stmt* select = nullptr;
    sqlite3_prepare_v2(db, "SELECT id, role, content, created_at FROM messages WHERE chat_id = ? ORDER BY created_at DESC",
                       -1, &select, nullptr);
    const auto column = [&](int at) {
        return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(select, at)),
                                 sqlite3_column_bytes(select, at));
    };
    const auto readTable = [&] {
        QList<MessageModel> messages;
        sqlite3_reset(select);
        sqlite3_bind_text(select, 1, "c", 1, SQLITE_STATIC);
        while (sqlite3_step(select) == SQLITE_ROW) {
            MessageModel message;
            message.uid = column(0);
            message.projectId = "p";
            message.chatId = "c";
            message.role = messageRoleFromName(column(1));
            message.content = column(2);
            message.createdAt = QDateTime::fromMSecsSinceEpoch(sqlite3_column_int64(select, 3), Qt::UTC);
            messages.append(std::move(message));
        }
        if (messages.size() != 1000)
            std::abort();
    };
    const auto readPeer = [&] {
        Query query(collection);
        const auto result = wait(store->runQuery(query));
        if (!result.ok() || result.value().documents.size() != 1000)
            std::abort();
    };
    const auto readOurs = [&] {
        const auto docs = wait(MessageFirestorePersistenceHelper::fetchAllPrimaryMessageDocsDesc(collection));
        const auto messages = wait(MessageFirestorePersistenceHelper::loadMessagesProgressive(collection, {}, docs));
        if (messages.size() != 1000)
            std::abort();
    };
    const auto listOurs = [&] {
        (void)wait(MessageFirestorePersistenceHelper::fetchAllPrimaryMessageDocsDesc(collection));
    };
    compare("read chat", readOurs, readTable);
    compare("  listing", listOurs, readTable);
    std::printf("against one raw query of our own store (the floor of our read):\n");
    compare("read chat", readOurs, readPeer);
    compare("  listing", listOurs, readPeer);
    sqlite3_finalize(select);
    sqlite3_close(db);
    return 0;
}
