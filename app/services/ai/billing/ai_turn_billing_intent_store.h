#pragma once
// The billing intents of every user of this installation, under one key of
// the local key-value store: a map from user id to that user's list of
// intent maps, at most one per intent id. Every operation reads the whole
// root and every write replaces it whole. UI thread only; there is no other
// writer. A store that is not open reads as empty and skips writes.

#include "services/ai/billing/ai_turn_billing_intent.h"

#include <QList>
#include <QString>

#include <optional>

class KeyValueContainer;

class AiTurnBillingIntentStore {
public:
    static inline const QString storageKey = QStringLiteral("ai_turn_billing_intents_v1");

    // The program's is the installation container of its local store.
    explicit AiTurnBillingIntentStore(KeyValueContainer& container);

    // Stored order; entries that are not maps or have no id are skipped.
    QList<AiTurnBillingIntent> listForUid(const QString& uid) const;
    // Open or settling.
    QList<AiTurnBillingIntent> listOpenForUid(const QString& uid) const;
    std::optional<AiTurnBillingIntent> read(const QString& id, const QString& uid) const;
    // Replaces an intent of the same id and puts it last; ignored without uid or id.
    void upsert(const AiTurnBillingIntent& intent);
    // Ignored without id or uid; a user left without intents loses the entry.
    void remove(const QString& id, const QString& uid);

private:
    QVariantMap root() const;
    void write(const QVariantMap& root);

    KeyValueContainer* m_container;
};
