#pragma once
// The value types of a conversation's messages. A message has two map forms:
// the store form (dates are document-store timestamps) for the cloud document
// store and the local form (dates are ISO-8601 texts) for local JSON files.
// Both list their keys in `keyOrder()`; writers of JSON use that order.
//
// Models are values: treat a built message as fixed and make changed copies
// with copyWith, so holders of an older copy keep a consistent view.

#include <QDateTime>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <optional>
#include <stdexcept>

#include "model/message/message_attachment_model.h"

enum class MessageRole { user, assistant, system };
enum class MessageAssistantDeliveryStatus { none, pending, failed };

QString messageRoleName(MessageRole role);
// The role of a stored name; anything else (or nothing) is `user`.
MessageRole messageRoleFromName(const QVariant& value);
QString deliveryStatusName(MessageAssistantDeliveryStatus status);
// The status of a stored name; anything else (or nothing) is `none`.
MessageAssistantDeliveryStatus deliveryStatusFromName(const QVariant& value);

// A map whose shape cannot be read as a message or chat.
class ModelReadError : public std::invalid_argument {
public:
    using std::invalid_argument::invalid_argument;
};

// A project-relative path to the file's text before the turn's edits.
using FileBaselines = QMap<QString, QString>;

struct MessageModel {
    QString uid;
    QString projectId;
    QString chatId;
    MessageRole role = MessageRole::user;
    QString content;
    FileBaselines fileBaselines;
    QList<MessageAttachmentModel> attachments;
    MessageAssistantDeliveryStatus assistantDeliveryStatus = MessageAssistantDeliveryStatus::none;
    // Why the answer to this user message failed or stopped ("Stopped."),
    // kept with a failed status so that it still shows after a reopen.
    std::optional<QString> assistantDeliveryError;
    std::optional<QString> cloudPushId;
    std::optional<QString> overflowNextPartId;
    bool isOverflowPart = false;
    std::optional<QString> parentMessageId;
    QDateTime createdAt;

    enum class Form { store, local };

    // Throws ModelReadError when "uid", "projectId", "chatId" or "content"
    // hold something other than text (null counts as such for the last three),
    // or when "createdAt" is of the wrong kind for the form.
    static MessageModel fromMap(const QVariantMap& map, Form form);
    QVariantMap toMap(Form form) const;
    // Key order of every map written.
    static const QStringList& keyOrder();
    // The store-form map, printed.
    QString toString() const;

    // The named parameters of copyWith. The overflow link is taken only with
    // `updateOverflowNextPartId`, and then replaces the old link even when it
    // is none: that is how a link is cleared.
    struct Changes {
        std::optional<QString> content;
        std::optional<FileBaselines> fileBaselines;
        std::optional<QList<MessageAttachmentModel>> attachments;
        std::optional<MessageAssistantDeliveryStatus> assistantDeliveryStatus;
        std::optional<QString> assistantDeliveryError;
        bool clearAssistantDeliveryError = false;
        std::optional<QString> overflowNextPartId;
        bool updateOverflowNextPartId = false;
    };
    MessageModel copyWith(const Changes& changes) const;

    bool operator==(const MessageModel&) const = default;
};

// The local form's text of a date-time: date, "T", time with milliseconds,
// and "Z" only for a UTC value.
QString localIsoText(const QDateTime& time);
// Parses such a text (also with microseconds or an offset); none when it is
// not ISO-8601.
std::optional<QDateTime> parseLocalIsoText(const QString& text);
