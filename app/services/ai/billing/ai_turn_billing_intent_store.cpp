/*
 * Keeps billing intents in the key-value container, grouped by user id. Reads go from root through
 * listForUid, which the other lookups filter. upsert and remove load the root, rebuild one user's
 * list and write the whole root back.
 */
#include "services/ai/billing/ai_turn_billing_intent_store.h"

#include "infra/error/error_text.h"
#include "infra/locale/key_value_container.h"

#include <QDebug>

// The container is held by pointer and not owned, so it must outlive the store.
AiTurnBillingIntentStore::AiTurnBillingIntentStore(KeyValueContainer& container) : m_container(&container) {}

QVariantMap AiTurnBillingIntentStore::root() const
{
    if (!m_container->isOpen())
        return {};
    // Anything but a map reads as empty, and the next upsert then replaces it.
    const QVariant stored = m_container->read(storageKey);
    return stored.typeId() == QMetaType::QVariantMap ? stored.toMap() : QVariantMap();
}

void AiTurnBillingIntentStore::write(const QVariantMap& root)
{
    if (!m_container->isOpen())
        return;
    // A failure reported here ends as a log line; callers of upsert and remove are not told. The
    // error arrives as an exception_ptr, so it is rethrown to get at its text.
    m_container->write(storageKey, root, [](const std::exception_ptr& error) {
        try {
            std::rethrow_exception(error);
        } catch (const std::exception& failure) {
            qWarning().noquote() << QStringLiteral("AiTurnBillingIntentStore.write failed: ") +
                                        ErrorText::of(failure);
        } catch (...) {
            qWarning().noquote() << QStringLiteral("AiTurnBillingIntentStore.write failed");
        }
    });
}

QList<AiTurnBillingIntent> AiTurnBillingIntentStore::listForUid(const QString& uid) const
{
    if (uid.isEmpty())
        return {};
    const QVariant list = root().value(uid);
    if (list.typeId() != QMetaType::QVariantList)
        return {};
    QList<AiTurnBillingIntent> intents;
    for (const QVariant& entry : list.toList()) {
        if (entry.typeId() != QMetaType::QVariantMap)
            continue;
        AiTurnBillingIntent intent = AiTurnBillingIntent::fromJson(entry.toMap());
        // fromJson accepts any map, so the id is what tells a usable entry from a meaningless one.
        if (!intent.id.isEmpty())
            intents.append(std::move(intent));
    }
    return intents;
}

QList<AiTurnBillingIntent> AiTurnBillingIntentStore::listOpenForUid(const QString& uid) const
{
    QList<AiTurnBillingIntent> live;
    for (const AiTurnBillingIntent& intent : listForUid(uid))
        if (intent.isLive())
            live.append(intent);
    return live;
}

std::optional<AiTurnBillingIntent> AiTurnBillingIntentStore::read(const QString& id, const QString& uid) const
{
    for (const AiTurnBillingIntent& intent : listForUid(uid))
        if (intent.id == id)
            return intent;
    return std::nullopt;
}

void AiTurnBillingIntentStore::upsert(const AiTurnBillingIntent& intent)
{
    if (intent.uid.isEmpty() || intent.id.isEmpty())
        return;
    QVariantMap all = root();
    QVariantList list;
    // The kept intents have passed through fromJson and toJson, so entries that listForUid skips
    // and keys that AiTurnBillingIntent does not know are gone after the write.
    for (const AiTurnBillingIntent& kept : listForUid(intent.uid))
        if (kept.id != intent.id)
            list.append(kept.toJson());
    list.append(intent.toJson());
    all.insert(intent.uid, list);
    write(all);
}

void AiTurnBillingIntentStore::remove(const QString& id, const QString& uid)
{
    if (id.isEmpty() || uid.isEmpty())
        return;
    QVariantMap all = root();
    QVariantList list;
    for (const AiTurnBillingIntent& kept : listForUid(uid))
        if (kept.id != id)
            list.append(kept.toJson());
    if (list.isEmpty())
        all.remove(uid);
    else
        all.insert(uid, list);
    write(all);
}
