#pragma once
// The durable record of one turn's bill, so that a turn interrupted by a
// crash, a reload or a project switch can still be settled later. Immutable:
// a change is a copy (copyWith) with a new `updatedAt`.
//
// Amounts are wallet tokens; "context tokens" are model tokens.

#include <QDateTime>
#include <QString>
#include <QVariantMap>

#include <optional>

enum class AiTurnBillingIntentStatus { open, settling, settled };

QString aiTurnBillingIntentStatusName(AiTurnBillingIntentStatus status);

struct AiTurnBillingIntent {
    QString id; // a version-4 UUID
    QString uid;
    QString projectId;
    QString chatId;
    std::optional<QString> messageId;
    std::optional<QString> modelTier;
    // The backend's turn id.
    std::optional<QString> aiTurnSessionId;
    qint64 estimateBillableFloor = 0;
    qint64 estimateContextTokens = 0;
    qint64 tokenPerCent = 0;
    qint64 alreadyBilled = 0;
    qint64 alreadyBilledContextTokens = 0;
    bool hadBillableWork = false;
    AiTurnBillingIntentStatus status = AiTurnBillingIntentStatus::open;
    qint64 settleAttempts = 0;
    QDateTime createdAt;
    QDateTime updatedAt;

    // Open or settling.
    bool isLive() const { return status != AiTurnBillingIntentStatus::settled; }

    // The optional texts are written only when present.
    QVariantMap toJson() const;
    // Never fails: texts take the value's text form (missing ones empty),
    // integers accept any number (truncated) or a decimal text (else 0),
    // `hadBillableWork` is true only for the boolean true, an unknown status
    // is open, and a date-time that does not parse is the start of 1970.
    static AiTurnBillingIntent fromJson(const QVariantMap& map);

    struct Changes {
        std::optional<std::optional<QString>> aiTurnSessionId;
        std::optional<qint64> alreadyBilled;
        std::optional<qint64> alreadyBilledContextTokens;
        std::optional<qint64> estimateBillableFloor;
        std::optional<qint64> estimateContextTokens;
        std::optional<bool> hadBillableWork;
        std::optional<qint64> settleAttempts;
        std::optional<AiTurnBillingIntentStatus> status;
    };
    // Everything not named keeps its value, `createdAt` included.
    AiTurnBillingIntent copyWith(const QDateTime& updatedAt, const Changes& changes) const;

    bool operator==(const AiTurnBillingIntent&) const = default;
};
