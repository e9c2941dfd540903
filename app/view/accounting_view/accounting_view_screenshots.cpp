/*
 * Builds the accounting screen over an in-memory store and a fixed session, so its pictures need
 * no backend and no signed-in account. Each entry creates a real controller and a real view, and
 * only the store's answers differ: one flag makes the subscriptions query fail and adds a
 * malformed ledger row. The answers arrive synchronously, inside the call that asks for them. The
 * dates centre on the first quarter of 2025, in step with the session's fixed day.
 */
#include "view/accounting_view/accounting_view_screenshots.h"

#include "controller/accounting_controller/controller_accounting.h"
#include "controller/app_wiring/navigator_back_destination_source.h"
#include "infra/clock/app_clock.h"
#include "infra/clock/app_timer.h"
#include "view/accounting_view/accounting_view.h"

namespace {

// Answers every query at once from fixed documents, or refuses the
// subscriptions collection.
class SampleStore final : public AccountingDocumentStore {
public:
    explicit SampleStore(bool refuseSubscriptions) : m_refuse(refuseSubscriptions) {}

    Subscription streamDocumentsConditions(const QString&, const QList<QueryCondition>& conditions,
                                           FirestoreConditionStreamOptions, Documents onData, Failure) override
    {
        // The two condition queries are told apart only by their number of conditions: more than
        // one gets the usage rows, one or none gets the ledger. A change to the controller's
        // conditions must keep that difference.
        const bool usage = conditions.size() > 1;
        onData(usage ? usageRows() : ledgerRows());
        // The single answer has already been delivered, so an empty subscription is enough.
        return {};
    }
    Subscription streamDocuments(const QString&, Documents onData, Failure onError) override
    {
        if (m_refuse)
            onError();
        else
            onData(subscriptions());
        return {};
    }
    Subscription streamDocumentsWhere(const QString&, Documents onData, Failure) override
    {
        onData({});
        return {};
    }
    QCoro::Task<std::optional<QList<QVariantMap>>> getDocumentsWhere(QString, QString, QVariant value) override
    {
        QList<QVariantMap> own;
        for (const QVariantMap& plan : subscriptions())
            if (plan.value(QStringLiteral("userUid")) == value)
                own.append(plan);
        co_return own;
    }

private:
    static QDateTime at(int month, int day, int hour = 14)
    {
        // The hour is set in local time and then converted, so the row falls on the intended local
        // day in whatever zone the pictures are taken.
        return QDateTime(QDate(2025, month, day), QTime(hour, 0), Qt::LocalTime).toUTC();
    }
    QList<QVariantMap> ledgerRows() const
    {
        QList<QVariantMap> rows;
        auto add = [&](const QString& id, const QString& user, const QString& category, double usd,
                       const QDateTime& when, const QString& note = {}) {
            QVariantMap row{{"uid", id}, {"userUid", user}, {"type", "credit"}, {"category", category},
                            {"amount", category == QLatin1String("token") ? 50000 : 0}, {"createdAt", when}};
            // A zero price leaves the field out altogether. Row t2 uses this: it has no usdAmount,
            // and its 12.50 dollars appear only in the note.
            if (usd > 0)
                row.insert("usdAmount", usd);
            if (!note.isEmpty())
                row.insert("note", note);
            rows.append(row);
        };
        add("t1", "ana", "token", 20, at(1, 9));
        add("t2", "ben", "token", 0, at(2, 14), "Top-up $12.50 via card");
        add("t3", "ana", "token", 50, at(3, 3));
        add("t4", "cleo", "token", 20, at(3, 12));
        add("t5", "ben", "token", 20, at(3, 21));
        add("h1", "ana", "hosting", 20, at(1, 15));
        add("d1", "cleo", "deploy", 49, at(2, 7));
        add("d2", "cleo", "deploy", 49, at(3, 18));
        add("s1", "dan", "support", 29.99, at(3, 8));
        // The row has text where a date belongs, and neither a user nor a category.
        if (m_refuse)
            rows.append({{"uid", "broken"}, {"type", "credit"}, {"createdAt", "yesterday"}});
        return rows;
    }
    static QList<QVariantMap> usageRows()
    {
        QList<QVariantMap> rows;
        for (int day = 1; day <= 28; day += 1)
            rows.append({{"uid", QStringLiteral("u%1").arg(day)}, {"userUid", "ana"}, {"type", "ai_debit"},
                         {"amount", -(12000 + (day * 7919) % 40000)}, {"createdAt", at(3, day, 10)}});
        return rows;
    }
    static QList<QVariantMap> subscriptions()
    {
        // This plan runs from 15 January to 15 April, but the ledger's only hosting payment is
        // that of 15 January, so the later months have no row of their own.
        return {{{"uid", "hosting-ana"}, {"userUid", "ana"}, {"type", "hosting"}, {"usdAmount", 20},
                 {"createdAt", at(1, 15)}, {"renewDate", at(4, 15)}},
                {{"uid", "maint-cleo"}, {"userUid", "cleo"}, {"type", "deploy_maintenance"}, {"usdAmount", 15},
                 {"createdAt", at(2, 7)}, {"renewDate", at(4, 7)}}};
    }

    bool m_refuse;
};

class SampleSession final : public AccountingSession {
public:
    std::optional<QString> signedInUserId() override { return QStringLiteral("staff"); }
    std::unique_ptr<AppTimer> createTimer() override { return AppClock::instance().createTimer(); }
    QDate today() override { return QDate(2025, 3, 28); }
};

QWidget* accountingScreen(bool refuse)
{
    auto* controller = new ControllerAccounting(
        AccountingNeighbours{std::make_shared<SampleStore>(refuse), std::make_shared<SampleSession>()});
    auto* view = new AccountingView(*controller, true, NavigatorBackDestinationSource::application(), [] {});
    // The view takes ownership only now, because its constructor needs the controller first. Both
    // are destroyed together, so the cancel task posted by the view's destructor finds its guarded
    // pointer null and does nothing.
    controller->setParent(view);
    return view;
}

} // namespace

ScreenshotViews accountingScreenshotViews()
{
    return {{QStringLiteral("accounting"), [](QMainWindow*) { return accountingScreen(false); }},
            {QStringLiteral("accounting-fallback"), [](QMainWindow*) { return accountingScreen(true); }}};
}
