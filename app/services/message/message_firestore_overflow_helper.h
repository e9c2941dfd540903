#pragma once
// Cuts one chat message into a primary document and a chain of overflow
// documents, each within the document budget, and puts the pieces back
// together on read.
//
// Layout. The primary document (id = the message id) is the message's store
// form; when it does not fit whole it keeps the content's first piece and the
// baselines that fit ("fileBaselines" whole, "fileBaselineFragments" cut) and
// links the first overflow document under "overflowNextPartId". Overflow
// documents ("<id>_ov0", "<id>_ov1", ...) carry "isOverflowPart" true,
// "parentMessageId", "projectId", "chatId", "createdAt", at most one
// "contentPart" {"index", "total", "text"}, any number of baseline fragments
// {"path", "index", "total", "text"}, and the link to the next one.
//
// Sizes are the UTF-8 length of the document's compact JSON (timestamps as
// integer milliseconds). Texts are cut by that encoded length, so content heavy
// in escaped characters packs as well as plain text; readers only join pieces.

#include "model/message/message_model.h"
#include "infra/app_constant/app_constant.h"

#include <QList>
#include <QVariantMap>

#include <optional>
#include <stdexcept>

struct MessageFirestoreOverflowDoc {
    QString id;
    QVariantMap data;
};

struct MessageFirestoreSavePlan {
    QVariantMap primary;
    QList<MessageFirestoreOverflowDoc> overflowDocs; // in chain order
    std::optional<QString> firstOverflowId;
};

// A message that cannot be packed; nothing may be written for it.
class MessageFirestoreOverflowError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class MessageFirestoreOverflowHelper {
public:
    static constexpr qint64 maxDocBytes = AppConstant::maxChatMessageDocumentBytes;
    static constexpr qint64 pieceBytes = 256000;

    // Throws MessageFirestoreOverflowError with "MessageFirestoreOverflowHelper:
    // message shell exceeds doc budget" or "...: single overflow chunk exceeds
    // doc budget".
    static MessageFirestoreSavePlan splitMessage(const MessageModel& message);
    // The message from its primary map and its overflow maps in chain order.
    // Throws ModelReadError when the primary map does not read as a message.
    static MessageModel mergeFromMaps(const QList<QVariantMap>& overflowMaps, const QVariantMap& primary);
    // A primary map read as a message without following its chain: the link
    // comes from overflowNextPartIdFromMap, it is no overflow part and has no
    // parent. Throws ModelReadError.
    static MessageModel readPrimary(const QVariantMap& primary);

    static bool isOverflowPartMap(const QVariantMap& map);
    // The trimmed link; none when missing or empty.
    static std::optional<QString> overflowNextPartIdFromMap(const QVariantMap& map);
    // Whether `id` names an overflow document of the message: "<messageId>_ov"
    // and decimal digits. Links read from documents are followed only then, so
    // a damaged or forged link never reaches another message's documents.
    static bool isOverflowIdOf(const QString& messageId, const QString& id);
    static QString overflowIdFor(const QString& messageId, int index);

    static qint64 estimateDocBytes(const QVariantMap& map);
    // The JSON length of one value, as estimateDocBytes counts it.
    static qint64 estimateValueBytes(const QVariant& value);
    // The text cut into pieces whose encoded JSON length (without quotes) is
    // at most pieceBytes; every piece holds at least one character and a
    // character is never cut in two.
    static QStringList splitText(const QString& text);
};
