// Prints, for each case, our time, the peer's time on the same input and their
// ratio (medians of several rounds in which ours and the peer take turns,
// milliseconds).
//   pack+unpack  splitMessage + mergeFromMaps of a 600,000-character message,
//                against nlohmann::json dumping and parsing its store form once;
//   read chat    listing and loading 1,000 messages through CRUDFirestore,
//                against one raw query of the same documents in the store.

#include "firebase/store/local_document_backend.h"
#include "model/message/message_model.h"
#include "orvane/platform/plugin_registry.h"
#include "infra/json/json_variant.h"
#include "services/message/message_firestore_overflow_helper.h"
#include "services/message/message_firestore_persistence_helper.h"

#include "common/bench_figures.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <nlohmann/json.hpp>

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

    QVariantMap local = big.toMap(MessageModel::Form::local);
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
            const std::string text = JsonVariant::toJson(local).dump();
            if (nlohmann::ordered_json::parse(text).size() != size_t(local.size()))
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
    const auto readPeer = [&] {
        Query query(collection);
        const auto result = wait(store->runQuery(query));
        if (!result.ok() || result.value().documents.size() != 1000)
            std::abort();
    };
    compare(
        "read chat",
        [&] {
            const auto docs = wait(MessageFirestorePersistenceHelper::fetchAllPrimaryMessageDocsDesc(collection));
            const auto messages = wait(MessageFirestorePersistenceHelper::loadMessagesProgressive(collection, {}, docs));
            if (messages.size() != 1000)
                std::abort();
        },
        readPeer);
    compare(
        "  listing",
        [&] { (void)wait(MessageFirestorePersistenceHelper::fetchAllPrimaryMessageDocsDesc(collection)); }, readPeer);
    return 0;
}
