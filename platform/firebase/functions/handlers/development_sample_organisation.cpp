/*
 * Fills a store with invented sales staff and portfolio members around one account that is already
 * there. start() waits for a user whose id lacks the sample prefix and hands it to seedAround,
 * which seed() also calls. seedAround stops when the marker document exists; otherwise it computes
 * figures with spendOf, gathers the documents in one batch and commits them together with the
 * marker. The amounts derive from the date, a base and a seed, so the same day gives the same
 * figures.
 */
#include "firebase/functions/handlers/development_sample_organisation.h"

#include "firebase/common/guarded_start.h"

#include "orvane/platform/firebase/document_store.h"
#include "orvane/platform/firebase/write_batch.h"

#include <QDebug>

#include <cmath>

namespace orvane::platform::firebase {

namespace {

const QString sampleUsersCollection = QStringLiteral("Users");

QString monthKeyOf(const QDate& day)
{
    return day.toString(QStringLiteral("yyyy-MM"));
}

double roundedToCents(double amount)
{
    return std::round(amount * 100.0) / 100.0;
}

// Referred spend of one person: `base` dollars a month, a little more each
// month, and in the running month one purchase every few days up to today.
struct Spend {
    // Keyed "yyyy-MM": the six months before the running one, and the running month itself.
    QVariantMap monthly;
    // Keyed by ISO date, for the running month; days without a purchase have no entry.
    QVariantMap daily;
    double runningMonth = 0;
};

Spend spendOf(const QDate& today, double base, int seed)
{
    Spend spend;
    for (int back = 6; back >= 1; --back) {
        const QDate month = today.addMonths(-back);
        // The factor climbs in steps of 0.12 and wraps after five months. With base 420 and seed 0
        // the months are 420, 470.40, 520.80, 571.20, 621.60 and 420 again. addMonths shortens the
        // day where needed, so 31 March minus one month still falls in February.
        spend.monthly.insert(monthKeyOf(month), roundedToCents(base * (1.0 + 0.12 * double((6 - back + seed) % 5))));
    }
    for (int day = 1; day <= today.day(); ++day) {
        // Leaves every third day. With seed 0 the first purchase is on day 3, so on the 1st and
        // 2nd the daily map is empty and the running total is 0.
        if ((day + seed) % 3 != 0)
            continue;
        // One to four ninths of the base. For base 420 and seed 0, day 3 has factor 2 and gives
        // 93.33, day 6 has factor 3 and gives 140, so the total on the 6th is 233.33.
        const double amount = roundedToCents(base / 9.0 * double(1 + (day * 7 + seed) % 4));
        spend.daily.insert(QDate(today.year(), today.month(), day).toString(Qt::ISODate), amount);
        spend.runningMonth = roundedToCents(spend.runningMonth + amount);
    }
    spend.monthly.insert(monthKeyOf(today), spend.runningMonth);
    return spend;
}

// Sets defaults that a caller may overwrite with insert, as the members' loop does for
// tokenBalance and isBanned.
QVariantMap person(const QString& uid, const QString& name, const QString& email, const QString& role,
                   const QDateTime& now)
{
    return {{QStringLiteral("userProvider"), QVariantMap{{QStringLiteral("uid"), uid},
                                                         {QStringLiteral("displayName"), name},
                                                         {QStringLiteral("email"), email},
                                                         {QStringLiteral("creationTime"), now}}},
            {QStringLiteral("provider"), QStringLiteral("google")},
            {QStringLiteral("userRole"), role},
            {QStringLiteral("tokenBalance"), qint64(0)},
            {QStringLiteral("isBanned"), false},
            {QStringLiteral("createdAt"), now},
            {QStringLiteral("updatedAt"), now}};
}

// The month key says which month the running total and the daily map belong to, so they must be
// written together.
void addSpend(QVariantMap& document, const Spend& spend, const QDate& today)
{
    document.insert(QStringLiteral("salesMonthlyVolumeUsd"), spend.monthly);
    document.insert(QStringLiteral("salesMonthKey"), monthKeyOf(today));
    document.insert(QStringLiteral("salesMonthPurchaseVolumeUsd"), spend.runningMonth);
    document.insert(QStringLiteral("salesMonthDailyVolumeUsd"), spend.daily);
}

bool isAdministrator(const QVariantMap& user)
{
    const QString role = user.value(QStringLiteral("userRole")).toString().trimmed().toLower();
    return role == QLatin1String("admin") || role == QLatin1String("superadmin");
}

QCoro::Task<bool> seedAround(EndpointContext context, QString ownerUid)
{
    const std::shared_ptr<DocumentStore> store = context.serviceStore;
    auto markerTask = store->getDocument(DevelopmentSampleOrganisation::markerPath);
    const StoreResult<DocumentSnapshot> marker = co_await markerTask;
    // A marker that cannot be read stops the seeding too, because going on could overwrite a
    // sample that is already there.
    if (!marker || marker.value().exists)
        co_return false;
    auto usersTask = store->runQuery(Query(sampleUsersCollection));
    const StoreResult<QuerySnapshot> users = co_await usersTask;
    if (!users)
        co_return false;
    bool hasAdministrator = false;
    for (const DocumentSnapshot& user : users.value().documents)
        hasAdministrator = hasAdministrator || isAdministrator(user.data);

    const QDateTime now = context.now();
    const QDate today = now.date();
    // Adds the prefix by which start() passes over sample people when it looks for an owner:
    // "lena" becomes "sample-lena".
    const auto uid = [](const char* name) { return DevelopmentSampleOrganisation::samplePrefix + QString::fromLatin1(name); };
    WriteBatch batch;

    // The owner: their portfolio's spend, and the override on their reps'.
    const Spend own = spendOf(today, 420, 0);
    const Spend repA = spendOf(today, 260, 1);
    const Spend repB = spendOf(today, 180, 2);
    QVariantMap owner;
    // Where an administrator exists, the role is left out of the update and the owner keeps the
    // one they have.
    if (!hasAdministrator)
        owner.insert(QStringLiteral("userRole"), QStringLiteral("superadmin"));
    addSpend(owner, own, today);
    // Must equal the number of entries in `members` below, which all name this owner.
    owner.insert(QStringLiteral("salesPortfolioMemberCount"), qint64(4));
    // Rep A keeps 3 % of the 5 % pool: the owner's override on A's spend is the
    // other 2 %, which the document holds as a volume at the full 5 %.
    const auto scaled = [](const QVariantMap& amounts) {
        QVariantMap out;
        for (auto it = amounts.constBegin(); it != amounts.constEnd(); ++it)
            out.insert(it.key(), roundedToCents(it.value().toDouble() * 0.4));
        return out;
    };
    // Rep A's oldest month, 260 * 1.12 = 291.20, becomes 116.48; 5 % of that is 5.82, the same as
    // 2 % of 291.20. Rep B keeps the full 5 %, which leaves no override, so repB does not enter
    // here.
    owner.insert(QStringLiteral("salesTeamOverrideMonthlyVolumeUsd"), scaled(repA.monthly));
    owner.insert(QStringLiteral("salesTeamOverrideMonthKey"), monthKeyOf(today));
    owner.insert(QStringLiteral("salesTeamOverrideMonthPurchaseVolumeUsd"), roundedToCents(repA.runningMonth * 0.4));
    owner.insert(QStringLiteral("salesTeamOverrideMonthDailyVolumeUsd"), scaled(repA.daily));
    // An update rather than a set, because the owner's document already exists and its other
    // fields must stay.
    batch.update(documentPathOf(sampleUsersCollection, ownerUid), owner);

    // People who joined the owner's portfolio with the code.
    struct Member {
        const char* id;
        const char* name;
        const char* email;
        qint64 tokens;
        // One of them works with a key of their own, another is banned.
        const char* key = nullptr;
        bool banned = false;
    };
    const Member members[] = {{"ana", "Ana Ribeiro", "ana.ribeiro@example.com", 1250000},
                              {"ben", "Ben Okafor", "ben.okafor@example.com", 0},
                              {"cleo", "Cleo Marsh", "cleo.marsh@example.com", 480000, "key_sample_4f9c2a7be81d6035c9e4a1f7"},
                              {"dan", "Dan Whitlow", "dan.whitlow@example.com", 92000, nullptr, true}};
    for (const Member& m : members) {
        QVariantMap document = person(uid(m.id), QString::fromUtf8(m.name), QString::fromLatin1(m.email),
                                      QStringLiteral("member"), now);
        document.insert(QStringLiteral("tokenBalance"), m.tokens);
        document.insert(QStringLiteral("salesPortfolioOwnerUid"), ownerUid);
        document.insert(QStringLiteral("salesReferralClaimedAt"), now.addDays(-20));
        // For members without a key the field is absent, not empty.
        if (m.key)
            document.insert(QStringLiteral("personalCursorApiKey"), QString::fromLatin1(m.key));
        document.insert(QStringLiteral("isBanned"), m.banned);
        batch.set(documentPathOf(sampleUsersCollection, uid(m.id)), document);
    }

    // The owner's team.
    const auto rep = [&](const char* id, const char* name, const char* email, const QString& manager, qint64 percent,
                         const Spend& spend) {
        QVariantMap document =
            person(uid(id), QString::fromUtf8(name), QString::fromLatin1(email), QStringLiteral("sales"), now);
        document.insert(QStringLiteral("salesManagerUid"), manager);
        document.insert(QStringLiteral("salesRepCommissionPercent"), percent);
        addSpend(document, spend, today);
        batch.set(documentPathOf(sampleUsersCollection, uid(id)), document);
    };
    // Takes the same repA that the owner's override was scaled from, so the two documents agree.
    rep("rep-ines", "Ines Laurent", "ines.laurent@example.com", ownerUid, 3, repA);
    rep("rep-tom", "Tom Becker", "tom.becker@example.com", ownerUid, 5, repB);

    // Another manager with a rep of their own.
    QVariantMap manager = person(uid("manager-maya"), QStringLiteral("Maya Chen"), QStringLiteral("maya.chen@example.com"),
                                 QStringLiteral("salesmanager"), now);
    addSpend(manager, spendOf(today, 340, 3), today);
    batch.set(documentPathOf(sampleUsersCollection, uid("manager-maya")), manager);
    // This rep answers to the sample manager, so the owner's team stays at two.
    rep("rep-omar", "Omar Haddad", "omar.haddad@example.com", uid("manager-maya"), 2, spendOf(today, 300, 4));

    // Someone who may still be given the sales role.
    batch.set(documentPathOf(sampleUsersCollection, uid("lena")),
              person(uid("lena"), QStringLiteral("Lena Vogt"), QStringLiteral("lena.vogt@example.com"),
                     QStringLiteral("member"), now));

    // Shares the batch with the documents it stands for, so it is not written ahead of them.
    batch.set(DevelopmentSampleOrganisation::markerPath, {{QStringLiteral("ownerUid"), ownerUid}, {QStringLiteral("createdAt"), now}});
    auto commitTask = store->commitBatch(std::move(batch));
    const StoreResult<void> committed = co_await commitTask;
    if (!committed) {
        qWarning().noquote() << "DevelopmentSampleOrganisation.seed: store failure:" << committed.error().toString();
        co_return false;
    }
    co_return true;
}

} // namespace

DevelopmentSampleOrganisation::DevelopmentSampleOrganisation(EndpointContext context) : m_context(std::move(context)) {}

DevelopmentSampleOrganisation::~DevelopmentSampleOrganisation() = default;

// Does not look at m_busy; the marker decides whether anything is written.
QCoro::Task<bool> DevelopmentSampleOrganisation::seed(QString ownerUid)
{
    QCoro::Task<bool> seeding = seedAround(m_context, ownerUid);
    const bool seeded = co_await seeding;
    co_return seeded;
}

void DevelopmentSampleOrganisation::start()
{
    if (m_listener)
        return;
    const auto attempt = [context = m_context, busy = m_busy](const StoreResult<QuerySnapshot>& event) {
        // One seeding at a time: the marker is written at the end of a run, so a second run
        // started meanwhile would not find it.
        if (!event || *busy)
            return;
        for (const DocumentSnapshot& user : event.value().documents) {
            if (user.id.startsWith(samplePrefix))
                continue;
            *busy = true;
            // The values go in as parameters because they must outlive the temporary lambda.
            // Clearing the flag afterwards lets the next change try again after a failure; after a
            // success, that run ends at the marker.
            startGuarded([](EndpointContext context, QString owner, std::shared_ptr<bool> busy) -> QCoro::Task<void> {
                QCoro::Task<bool> seeding = seedAround(context, owner);
                co_await seeding;
                *busy = false;
            }(context, user.id, busy),
                         QStringLiteral("Sample organisation"));
            // One owner is enough, so the remaining accounts of the snapshot are not looked at.
            return;
        }
    };
    m_listener = m_context.serviceStore->listenQuery(Query(sampleUsersCollection), attempt);
}

} // namespace orvane::platform::firebase
