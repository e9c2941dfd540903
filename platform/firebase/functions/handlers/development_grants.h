#pragma once
// Development grants of the embedded backend: every user document of the local
// store gets, once, a wallet credit and a stretch of AI access, so that AI turns
// can be tried on a machine without any payment service.
//
// The grant is one ledger row, Billing/commerce/TransactionHistory/devgrant-{uid}
// (type "credit"); its existence is what makes the grant happen only once, also
// when several instances of the application share the store. The balance grows
// in the same transaction; "aiAccessExpiresAt" moves to now plus the granted
// days unless it already lies later.

#include "firebase/functions/handlers/endpoint_context.h"

#include <QObject>
#include <QSet>

#include <QCoro/QCoroTask>

#include <memory>

namespace orvane::platform::firebase {
class ListenerRegistration;
}

namespace orvane::platform::firebase {

struct DevelopmentGrantOptions {
    qint64 tokens = 0;       // 0: no credit
    int aiAccessDays = 0;    // 0: no AI access
    bool enabled() const { return tokens > 0 || aiAccessDays > 0; }
};

class DevelopmentGrants {
public:
    static inline const QString rowPrefix = QStringLiteral("devgrant-");
    static inline const QString note = QStringLiteral("Development grant");

    DevelopmentGrants(EndpointContext context, DevelopmentGrantOptions options);
    ~DevelopmentGrants();

    // Watches the user documents and grants each one that has had no grant.
    void start();

    // Grants `uid` unless it has had its grant; true when this call granted.
    QCoro::Task<bool> grant(QString uid);

private:
    EndpointContext m_context;
    DevelopmentGrantOptions m_options;
    std::unique_ptr<platform::firebase::ListenerRegistration> m_listener;
    std::shared_ptr<QSet<QString>> m_done = std::make_shared<QSet<QString>>();
};

} // namespace orvane::platform::firebase
