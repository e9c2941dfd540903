#pragma once
// Saving, deleting and loading a chat's message documents (primary and
// overflow) through CRUDFirestore. A message's documents are written in one
// batch; chains are read and deleted document by document.

#include "model/message/message_model.h"
#include "remote/firebase/crud_firestore/firestore_types.h"

#include <QCoro/QCoroTask>

#include <QList>
#include <QSet>
#include <QVariantMap>

#include <functional>
#include <optional>

struct MessageFirestoreSaveResult {
    bool written = false;
    std::optional<QString> overflowNextPartId; // the first overflow document written
};

class MessageFirestorePersistenceHelper {
public:
    static constexpr int firstPaintMessageCount = 12;
    static constexpr int yieldEveryMessages = 8;
    static constexpr int primaryPageSize = 50;
    // The pages after the first: the rest of a long chat in few reads.
    static constexpr int laterPrimaryPageSize = 1000;

    using Progress = std::function<void(const QList<MessageModel>& messages)>;
    using FirstPage = std::function<void(const QList<QVariantMap>& newestPrimaries)>;

    // Writes the message's plan in one batch; afterwards deletes the chain of
    // `previousOverflowNextPartId` when it differs from the new first overflow
    // id. A message that cannot be packed throws MessageFirestoreOverflowError
    // and nothing is written.
    static QCoro::Task<MessageFirestoreSaveResult> saveMessage(QString collectionPath, MessageModel message,
                                                               std::optional<QString> previousOverflowNextPartId = {});
    // Deletes the chain (when `firstOverflowId` is not empty), then the primary.
    static QCoro::Task<bool> deleteMessageCascade(QString collectionPath, QString messageId, QString firstOverflowId);
    // Follows the links from `firstOverflowId`, deleting each document. Only
    // overflow ids of `messageId` are followed; a repeated id ends the chain,
    // and so does an id in `keep` (documents that a save has just written).
    static QCoro::Task<void> deleteOverflowChain(QString collectionPath, QString messageId, QString firstOverflowId,
                                                 QSet<QString> keep = {});

    // Primary maps sorted newest first: the first 12 are handed to `progress`,
    // then all; messages with a chain are then assembled one by one and the
    // assembled list is returned. A map that does not read as a message is
    // left out and printed.
    static QCoro::Task<QList<MessageModel>> loadMessagesProgressive(QString collectionPath, Progress progress,
                                                                    QList<QVariantMap> primaryMaps);
    // The message of a primary map with its chain. Throws ModelReadError.
    static QCoro::Task<MessageModel> loadMergedMessage(QString collectionPath, QVariantMap primary);
    // Each map read without its chain; unreadable maps are left out and printed.
    static QList<MessageModel> mapPrimaryMessages(const QList<QVariantMap>& primaryMaps);
    // The overflow maps of a chain in order (only ids of `messageId`).
    static QCoro::Task<QList<QVariantMap>> fetchOverflowMaps(QString collectionPath, QString messageId,
                                                             std::optional<QString> firstOverflowId);

    static QList<QueryDescending> primaryMessageQueryOrderings();
    // Newest "createdAt" first, stable; a map without a timestamp there
    // compares equal to every other.
    static QList<QVariantMap> sortPrimaryMessageDocsByCreatedAtDesc(const QList<QVariantMap>& maps);
    // Every primary document of a messages collection, newest first: a first
    // page of 50, then pages of 1000. With the time order, the first page's
    // primaries (the newest) are handed to `firstPage` as soon as they come,
    // before the rest is read.
    static QCoro::Task<QList<QVariantMap>> fetchAllPrimaryMessageDocsDesc(QString collectionPath,
                                                                          bool includeCreatedAtOrder = true,
                                                                          FirstPage firstPage = {});
    // The maps that are not overflow parts.
    static QList<QVariantMap> primaryMessageDocs(const QList<QVariantMap>& maps);
};
