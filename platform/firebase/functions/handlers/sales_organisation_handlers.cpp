/*
 * Runs the sales side of the user base: referral codes, the members a rep brought in, promotions,
 * commission shares and monthly or yearly figures. Handlers begin with requireSeat, which reads
 * the caller's stored role and refuses seats outside the endpoint's mask; actions on another user
 * then fetch that user through requireTarget. The figures come from volumeOf, teamOf and cents,
 * which split 5 per cent of each rep's volume between the rep and the manager. The lasting state
 * is in the user documents, linked by a manager uid and a portfolio owner uid.
 */
#include "firebase/functions/handlers/sales_organisation_handlers.h"

#include "firebase/functions/callable_endpoint_server.h"
#include "firebase/functions/callable_error.h"

#include "orvane/platform/firebase/document_store.h"

#include <QRandomGenerator>

#include <algorithm>
#include <cmath>

namespace orvane::platform::firebase {

namespace {

const QString salesUsersCollection = QStringLiteral("Users");
const QString roleField = QStringLiteral("userRole");
const QString managerField = QStringLiteral("salesManagerUid");
const QString percentField = QStringLiteral("salesRepCommissionPercent");
constexpr int codeValidDays = 30;
constexpr int portfolioLimitMax = 100;

// Each value serves as a bit position in bitOf, so there can be at most as many seats as an
// unsigned has bits; nothing compares seats by rank.
enum class Seat { other, sales, salesManager, staff };

// Reads the role leniently: " SalesManager " counts as salesmanager. A missing or unknown role
// falls to other, which none of the masks below includes, so such a user is refused.
Seat seatOf(const QVariantMap& user)
{
    const QString role = user.value(roleField).toString().trimmed().toLower();
    if (role == QLatin1String("admin") || role == QLatin1String("superadmin"))
        return Seat::staff;
    if (role == QLatin1String("salesmanager"))
        return Seat::salesManager;
    if (role == QLatin1String("sales"))
        return Seat::sales;
    return Seat::other;
}

// Sets of seats an endpoint serves, one bit per seat.
constexpr unsigned bitOf(Seat seat)
{
    return 1u << unsigned(seat);
}
// The bits are other 1, sales 2, salesManager 4 and staff 8, which makes managerOrStaff 12 and
// anySalesSeat 14.
constexpr unsigned staffOnly = bitOf(Seat::staff);
constexpr unsigned managerOrStaff = bitOf(Seat::salesManager) | staffOnly;
constexpr unsigned anySalesSeat = bitOf(Seat::sales) | managerOrStaff;

CallableError notAllowed()
{
    return CallableError(QStringLiteral("PERMISSION_DENIED"), QStringLiteral("Your role does not allow this."));
}

struct Caller {
    QString uid;
    QVariantMap data;
    Seat seat = Seat::other;
};

// The signed-in caller with their stored role; refused unless it is one of
// `allowed`.
QCoro::Task<Caller> requireSeat(const EndpointContext& context, const CallableCall& call, const char* endpoint,
                                unsigned allowed)
{
    Caller caller;
    caller.uid = requireCaller(call, QStringLiteral("Sign in first."));
    // The role comes from the stored document, not from the call's arguments, so a client cannot
    // claim one. A document that carries no role gives Seat::other and is refused by the mask
    // test.
    auto getTask = context.serviceStore->getDocument(documentPathOf(salesUsersCollection, caller.uid));
    const StoreResult<DocumentSnapshot> found = co_await getTask;
    if (!found)
        throw storeFailure(endpoint, found.error());
    caller.data = found.value().data;
    caller.seat = seatOf(caller.data);
    if (!(allowed & bitOf(caller.seat)))
        throw notAllowed();
    co_return caller;
}

QCoro::Task<QList<DocumentSnapshot>> usersWhere(const EndpointContext& context, const char* endpoint,
                                                const QString& field, const QVariant& value)
{
    Query query(salesUsersCollection);
    query.where(field, FilterOperator::Equal, value);
    auto runQueryTask = context.serviceStore->runQuery(query);
    const StoreResult<platform::firebase::QuerySnapshot> found = co_await runQueryTask;
    if (!found)
        throw storeFailure(endpoint, found.error());
    co_return found.value().documents;
}

// Rounds to two decimals, with halves going away from zero: 3.14159 becomes 314.159, then 314,
// then 3.14.
double cents(double amount)
{
    return std::round(amount * 100.0) / 100.0;
}

// A missing or unreadable share counts as the full 5, and a stored number is forced into 1 to 5,
// so 0 gives 1 and 9 gives 5. teamOf relies on this: 5 minus the share can then not be negative.
qint64 repPercentOf(const QVariantMap& user)
{
    bool ok = false;
    const qint64 percent = user.value(percentField, 5).toLongLong(&ok);
    return std::clamp<qint64>(ok ? percent : 5, 1, 5);
}

// The user's referred volume in a month ("YYYY-MM") or a year ("YYYY").
double volumeOf(const QVariantMap& user, const QString& field, const QString& keyPrefix, bool wholeYear)
{
    const QVariantMap monthly = user.value(field).toMap();
    double sum = 0;
    // For {"2024-01": 100, "2024-02": 50} the year "2024" gives 150 and the month "2024-02" gives
    // 50. The dash added for a year keeps the match to month keys of that year; a missing map sums
    // to 0.
    for (auto it = monthly.constBegin(); it != monthly.constEnd(); ++it)
        if (wholeYear ? it.key().startsWith(keyPrefix + QLatin1Char('-')) : it.key() == keyPrefix)
            sum += it.value().toDouble();
    return sum;
}

// A user document names its person in "userProvider"; rows written by older
// code carry the name and address at the top.
QString identityText(const QVariantMap& user, const QString& key)
{
    // Blank text counts as missing, since it is trimmed before the test; a provider name of spaces
    // falls back to the top field.
    const QString inProvider = user.value(QStringLiteral("userProvider")).toMap().value(key).toString().trimmed();
    return inProvider.isEmpty() ? user.value(key).toString().trimmed() : inProvider;
}

QString nameOf(const QVariantMap& user, const char* fallback)
{
    const QString name = identityText(user, QStringLiteral("displayName"));
    return name.isEmpty() ? QString::fromLatin1(fallback) : name;
}

QString emailOf(const QVariantMap& user)
{
    return identityText(user, QStringLiteral("email"));
}

// The prefix is a whole key for a month, "2024-03", and the start of twelve possible keys for a
// year, "2024"; wholeYear tells volumeOf which way to compare.
struct PeriodKey {
    QString prefix;
    bool wholeYear = false;
};

PeriodKey periodKeyOf(const QVariant& data)
{
    const QVariantMap args = data.toMap();
    const bool wholeYear = args.value(QStringLiteral("periodScope")).toString() == QLatin1String("year");
    bool yearOk = false;
    const int year = args.value(QStringLiteral("year")).toInt(&yearOk);
    bool monthOk = false;
    const int month = args.value(QStringLiteral("month")).toInt(&monthOk);
    // The month is tested only when the scope is a month, so a yearly request may leave it out.
    if (!yearOk || year < 1 || year > 9999 || (!wholeYear && (!monthOk || month < 1 || month > 12)))
        throw CallableError(QStringLiteral("INVALID_ARGUMENT"), QStringLiteral("Give a valid year and month."));
    if (wholeYear)
        return {QStringLiteral("%1").arg(year, 4, 10, QLatin1Char('0')), true};
    // Padded with zeros because the keys are compared as text: year 2024 and month 3 give
    // "2024-03", where "2024-3" would not fit the stored form.
    return {QStringLiteral("%1-%2").arg(year, 4, 10, QLatin1Char('0')).arg(month, 2, 10, QLatin1Char('0')), false};
}

// Draws 8 characters from 32, leaving out I, O, 0 and 1, which are easily misread. That gives 2^40
// possible codes. The system generator is used because its output cannot be predicted from earlier
// codes.
QString newCode()
{
    static const QString alphabet = QStringLiteral("ABCDEFGHJKLMNPQRSTUVWXYZ23456789");
    QString code;
    for (int i = 0; i < 8; ++i)
        code.append(alphabet.at(int(QRandomGenerator::system()->bounded(alphabet.size()))));
    return code;
}

QVariantMap ok(QVariantMap reply = {})
{
    reply.insert(QStringLiteral("ok"), true);
    return reply;
}

QCoro::Task<QVariant> rotateSalesReferralCode(EndpointContext context, CallableCall call)
{
    auto seatTask = requireSeat(context, call, "rotateSalesReferralCode", anySalesSeat);
    const Caller caller = co_await seatTask;
    QString code;
    // Tries up to five codes and keeps the first that no user holds; if all five are taken the
    // code stays empty and the caller is asked to try again.
    for (int attempt = 0; attempt < 5 && code.isEmpty(); ++attempt) {
        const QString candidate = newCode();
        auto holdersTask =
            usersWhere(context, "rotateSalesReferralCode", QStringLiteral("salesReferralCode"), candidate);
        const QList<DocumentSnapshot> holders = co_await holdersTask;
        if (holders.isEmpty())
            code = candidate;
    }
    if (code.isEmpty())
        throw CallableError(QStringLiteral("UNAVAILABLE"), QStringLiteral("Could not make a new code. Try again."));
    // The code and its expiry are single fields, so the new pair replaces the old one, and the old
    // code no longer finds this user.
    const QVariantMap fields{{QStringLiteral("salesReferralCode"), code},
                             {QStringLiteral("salesReferralCodeExpiresAt"), context.now().addDays(codeValidDays)}};
    auto updateTask = context.serviceStore->updateDocument(documentPathOf(salesUsersCollection, caller.uid), fields);
    const StoreResult<void> written = co_await updateTask;
    if (!written)
        throw storeFailure("rotateSalesReferralCode", written.error());
    co_return ok();
}

QCoro::Task<QVariant> listSalesPortfolioMembers(EndpointContext context, CallableCall call)
{
    auto seatTask = requireSeat(context, call, "listSalesPortfolioMembers", anySalesSeat);
    const Caller caller = co_await seatTask;
    // Without a limit 25 rows are given; 500 becomes 100, and 0 or text that is no number becomes
    // 1. The limit cuts the reply, not the query, which asks for all the members.
    const int limit = std::clamp(call.data.toMap().value(QStringLiteral("limit"), 25).toInt(), 1, portfolioLimitMax);
    auto membersTask =
        usersWhere(context, "listSalesPortfolioMembers", QStringLiteral("salesPortfolioOwnerUid"), caller.uid);
    const QList<DocumentSnapshot> members = co_await membersTask;
    QVariantList rows;
    for (const DocumentSnapshot& member : members) {
        if (rows.size() >= limit)
            break;
        rows.append(QVariantMap{{QStringLiteral("uid"), member.id},
                                {QStringLiteral("displayName"), nameOf(member.data, "User")},
                                {QStringLiteral("email"), emailOf(member.data)},
                                {QStringLiteral("joinedAt"), member.data.value(QStringLiteral("salesReferralClaimedAt"))}});
    }
    co_return ok({{QStringLiteral("members"), rows}});
}

QCoro::Task<QVariant> searchUsersForSales(EndpointContext context, CallableCall call)
{
    auto seatTask = requireSeat(context, call, "searchUsersForSales", managerOrStaff);
    co_await seatTask;
    const QString email = textArgument(call.data, "email").trimmed().toLower();
    if (!email.contains(QLatin1Char('@')))
        throw CallableError(QStringLiteral("INVALID_ARGUMENT"), QStringLiteral("Enter an e-mail address."));
    // The address may stand in userProvider or, in older rows, at the top, so both places are
    // asked. A user found in both is kept once by comparing ids, with the userProvider matches
    // first.
    auto byIdentity = usersWhere(context, "searchUsersForSales", QStringLiteral("userProvider.email"), email);
    QList<DocumentSnapshot> found = co_await byIdentity;
    auto byOlderField = usersWhere(context, "searchUsersForSales", QStringLiteral("email"), email);
    const QList<DocumentSnapshot> older = co_await byOlderField;
    for (const DocumentSnapshot& user : older)
        if (std::none_of(found.cbegin(), found.cend(), [&](const DocumentSnapshot& each) { return each.id == user.id; }))
            found.append(user);
    QVariantList users;
    for (const DocumentSnapshot& user : found)
        users.append(QVariantMap{{QStringLiteral("uid"), user.id},
                                 {QStringLiteral("displayName"), nameOf(user.data, "User")},
                                 {QStringLiteral("email"), emailOf(user.data)},
                                 {QStringLiteral("userRole"), user.data.value(roleField, QStringLiteral("member"))}});
    co_return ok({{QStringLiteral("users"), users}});
}

// The target of a staff action; refused when it does not exist.
QCoro::Task<DocumentSnapshot> requireTarget(const EndpointContext& context, const CallableCall& call,
                                            const char* endpoint)
{
    // The uid becomes a document path segment, so an empty one or one with a slash is refused
    // before the store is asked. The whole snapshot is returned, so callers can check its role and
    // write to its path.
    const QString targetUid = textArgument(call.data, "targetUid").trimmed();
    if (targetUid.isEmpty() || targetUid.contains(QLatin1Char('/')))
        throw CallableError(QStringLiteral("INVALID_ARGUMENT"), QStringLiteral("Name the user."));
    auto getTask = context.serviceStore->getDocument(documentPathOf(salesUsersCollection, targetUid));
    const StoreResult<DocumentSnapshot> found = co_await getTask;
    if (!found)
        throw storeFailure(endpoint, found.error());
    if (!found.value().exists)
        throw CallableError(QStringLiteral("NOT_FOUND"), QStringLiteral("That user was not found."));
    co_return found.value();
}

QCoro::Task<QVariant> promoteUserToSales(EndpointContext context, CallableCall call)
{
    auto seatTask = requireSeat(context, call, "promoteUserToSales", managerOrStaff);
    const Caller caller = co_await seatTask;
    auto targetTask = requireTarget(context, call, "promoteUserToSales");
    const DocumentSnapshot target = co_await targetTask;
    // Anyone who already holds a seat is refused, so a manager cannot take over another manager's
    // rep or lower a staff member to sales.
    if (seatOf(target.data) != Seat::other)
        throw CallableError(QStringLiteral("FAILED_PRECONDITION"), QStringLiteral("That user already has a sales or staff role."));
    // The caller becomes the manager, staff included, and the rep starts with the full share of 5,
    // which leaves the manager no override until it is lowered.
    const QVariantMap fields{{roleField, QStringLiteral("sales")}, {managerField, caller.uid}, {percentField, 5}};
    auto updateTask = context.serviceStore->updateDocument(target.path, fields);
    const StoreResult<void> written = co_await updateTask;
    if (!written)
        throw storeFailure("promoteUserToSales", written.error());
    co_return ok();
}

QCoro::Task<QVariant> promoteUserToSalesManager(EndpointContext context, CallableCall call)
{
    auto seatTask = requireSeat(context, call, "promoteUserToSalesManager", staffOnly);
    co_await seatTask;
    auto targetTask = requireTarget(context, call, "promoteUserToSalesManager");
    const DocumentSnapshot target = co_await targetTask;
    if (seatOf(target.data) == Seat::staff)
        throw CallableError(QStringLiteral("FAILED_PRECONDITION"), QStringLiteral("That user is staff."));
    // The role is the one field that changes. A former rep keeps their manager uid and share in
    // the document, but teamOf skips them from now on because their seat is no longer sales.
    const QVariantMap fields{{roleField, QStringLiteral("salesmanager")}};
    auto updateTask = context.serviceStore->updateDocument(target.path, fields);
    const StoreResult<void> written = co_await updateTask;
    if (!written)
        throw storeFailure("promoteUserToSalesManager", written.error());
    co_return ok();
}

QCoro::Task<QVariant> setSalesRepCommissionPercent(EndpointContext context, CallableCall call)
{
    auto seatTask = requireSeat(context, call, "setSalesRepCommissionPercent", managerOrStaff);
    const Caller caller = co_await seatTask;
    auto targetTask = requireTarget(context, call, "setSalesRepCommissionPercent");
    const DocumentSnapshot target = co_await targetTask;
    bool isNumber = false;
    const int percent = call.data.toMap().value(QStringLiteral("commissionPercent")).toInt(&isNumber);
    // The same range that repPercentOf enforces on reading, so a share set here is used as it
    // stands.
    if (!isNumber || percent < 1 || percent > 5)
        throw CallableError(QStringLiteral("INVALID_ARGUMENT"), QStringLiteral("A share is 1 to 5 per cent."));
    if (seatOf(target.data) != Seat::sales)
        throw CallableError(QStringLiteral("FAILED_PRECONDITION"), QStringLiteral("That user is not a sales rep."));
    // A manager sets the shares of their own reps only.
    if (caller.seat == Seat::salesManager && target.data.value(managerField).toString() != caller.uid)
        throw notAllowed();
    auto updateTask = context.serviceStore->updateDocument(target.path, QVariantMap{{percentField, percent}});
    const StoreResult<void> written = co_await updateTask;
    if (!written)
        throw storeFailure("setSalesRepCommissionPercent", written.error());
    co_return ok();
}

// Volumes are plain sums, while the commissions are kept at whole cents. overrideCommission is the
// manager's part of the reps' sales, not pay for the reps.
struct TeamFigures {
    QVariantList reps;
    QVariantList adminReps;
    double repsVolume = 0;
    double repsCommission = 0;
    double overrideCommission = 0;
};

QCoro::Task<TeamFigures> teamOf(const EndpointContext& context, const char* endpoint, const QString& managerUid,
                                const PeriodKey& key)
{
    TeamFigures team;
    auto membersTask = usersWhere(context, endpoint, managerField, managerUid);
    const QList<DocumentSnapshot> members = co_await membersTask;
    for (const DocumentSnapshot& rep : members) {
        if (seatOf(rep.data) != Seat::sales)
            continue;
        const qint64 percent = repPercentOf(rep.data);
        const double volume =
            volumeOf(rep.data, QStringLiteral("salesMonthlyVolumeUsd"), key.prefix, key.wholeYear);
        // Rep and manager share 5 per cent of the volume: 1000 at a share of 3 gives the rep 30
        // and the manager 20. At a share of 5 the override is 0.
        const double commission = cents(volume * double(percent) / 100.0);
        const double override = volume > 0 ? cents(volume * double(5 - percent) / 100.0) : 0;
        team.repsVolume += volume;
        // The sum is rounded after each addition, so it stays in step with the rounded amounts in
        // the rows and floating-point error does not build up.
        team.repsCommission = cents(team.repsCommission + commission);
        team.overrideCommission = cents(team.overrideCommission + override);
        const QVariantMap row{{QStringLiteral("uid"), rep.id},
                              {QStringLiteral("displayName"), nameOf(rep.data, "User")},
                              {QStringLiteral("email"), emailOf(rep.data)},
                              {QStringLiteral("commissionPercent"), percent},
                              {QStringLiteral("purchaseVolumeUsd"), volume},
                              {QStringLiteral("commissionUsd"), commission}};
        // Both lists get the same row; getSalesTeamReps sends reps and getSalesAdminOverview sends
        // adminReps.
        team.reps.append(row);
        team.adminReps.append(row);
    }
    co_return team;
}

QCoro::Task<QVariant> getSalesTeamReps(EndpointContext context, CallableCall call)
{
    auto seatTask = requireSeat(context, call, "getSalesTeamReps", managerOrStaff);
    const Caller caller = co_await seatTask;
    const PeriodKey key = periodKeyOf(call.data);
    auto teamTask = teamOf(context, "getSalesTeamReps", caller.uid, key);
    const TeamFigures team = co_await teamTask;
    // A leader's own sales earn the full 5 per cent. With 200 of their own and one rep at 1000
    // with a share of 3, the leader earns 10 + 20 = 30, and the team as a whole 30 + 10 + 20 = 60,
    // which is 5 per cent of 1200.
    const double personalVolume = volumeOf(caller.data, QStringLiteral("salesMonthlyVolumeUsd"), key.prefix, key.wholeYear);
    const double personalCommission = cents(personalVolume * 0.05);
    const QVariantMap leader{{QStringLiteral("uid"), caller.uid},
                             {QStringLiteral("displayName"), nameOf(caller.data, "You")},
                             {QStringLiteral("email"), emailOf(caller.data)},
                             {QStringLiteral("personalVolumeUsd"), personalVolume},
                             {QStringLiteral("personalCommissionUsd"), personalCommission},
                             {QStringLiteral("overrideCommissionUsd"), team.overrideCommission},
                             {QStringLiteral("youEarnUsd"), cents(personalCommission + team.overrideCommission)}};
    const QVariantMap totals{{QStringLiteral("repsCommissionUsd"), team.repsCommission},
                             {QStringLiteral("repsVolumeUsd"), team.repsVolume},
                             {QStringLiteral("teamVolumeUsd"), team.repsVolume + personalVolume},
                             {QStringLiteral("teamCommissionUsd"),
                              cents(team.repsCommission + personalCommission + team.overrideCommission)}};
    co_return ok({{QStringLiteral("salesReps"), team.reps},
                  {QStringLiteral("leader"), leader},
                  {QStringLiteral("teamTotals"), totals}});
}

QCoro::Task<QVariant> getSalesAdminOverview(EndpointContext context, CallableCall call)
{
    auto seatTask = requireSeat(context, call, "getSalesAdminOverview", staffOnly);
    co_await seatTask;
    const PeriodKey key = periodKeyOf(call.data);
    // Matches the stored role exactly, in the form promoteUserToSalesManager writes it. Each
    // manager's team is then loaded with one more query, one after another.
    auto managersTask = usersWhere(context, "getSalesAdminOverview", roleField, QStringLiteral("salesmanager"));
    const QList<DocumentSnapshot> managers = co_await managersTask;
    QVariantList rows;
    double managerPersonal = 0;
    double managerOverride = 0;
    double repCommission = 0;
    for (const DocumentSnapshot& manager : managers) {
        auto teamTask = teamOf(context, "getSalesAdminOverview", manager.id, key);
        const TeamFigures team = co_await teamTask;
        const double volume = volumeOf(manager.data, QStringLiteral("salesMonthlyVolumeUsd"), key.prefix, key.wholeYear);
        const double personal = cents(volume * 0.05);
        // The total is what the manager earns; the reps' commission is added to it only for the
        // team figure. With personal 10, override 20 and reps 30 the total is 30 and the team
        // commission 60.
        const double total = cents(personal + team.overrideCommission);
        managerPersonal = cents(managerPersonal + personal);
        managerOverride = cents(managerOverride + team.overrideCommission);
        repCommission = cents(repCommission + team.repsCommission);
        rows.append(QVariantMap{{QStringLiteral("uid"), manager.id},
                                {QStringLiteral("displayName"), nameOf(manager.data, "User")},
                                {QStringLiteral("email"), emailOf(manager.data)},
                                {QStringLiteral("personalVolumeUsd"), volume},
                                {QStringLiteral("personalCommissionUsd"), personal},
                                {QStringLiteral("teamOverrideCommissionUsd"), team.overrideCommission},
                                {QStringLiteral("totalCommissionUsd"), total},
                                {QStringLiteral("repsCommissionUsd"), team.repsCommission},
                                {QStringLiteral("teamVolumeUsd"), volume + team.repsVolume},
                                {QStringLiteral("teamCommissionUsd"), cents(total + team.repsCommission)},
                                {QStringLiteral("reps"), team.adminReps}});
    }
    // The grand total is the sum of the three figures beside it, each built up from rounded row
    // values, so they agree to the cent.
    const QVariantMap totals{{QStringLiteral("allCommissionUsd"), cents(managerPersonal + managerOverride + repCommission)},
                             {QStringLiteral("managerPersonalCommissionUsd"), managerPersonal},
                             {QStringLiteral("managerOverrideCommissionUsd"), managerOverride},
                             {QStringLiteral("repCommissionUsd"), repCommission}};
    co_return ok({{QStringLiteral("managers"), rows}, {QStringLiteral("totals"), totals}});
}

} // namespace

void installSalesOrganisationHandlers(CallableEndpointServer& server, const EndpointContext& context)
{
    // The inner lambda holds copies of the context and the function pointer because it is called
    // after this function has returned; the outer one may capture by reference, since it is used
    // only here.
    const auto install = [&](const char* name, QCoro::Task<QVariant> (*handler)(EndpointContext, CallableCall)) {
        server.setHandler(QString::fromLatin1(name),
                          [context, handler](CallableCall call) { return handler(context, std::move(call)); });
    };
    install("rotate-sales-referral-code", rotateSalesReferralCode);
    install("list-sales-portfolio-members", listSalesPortfolioMembers);
    install("get-sales-team-reps", getSalesTeamReps);
    install("search-users-for-sales", searchUsersForSales);
    install("promote-user-to-sales", promoteUserToSales);
    install("promote-user-to-sales-manager", promoteUserToSalesManager);
    install("set-sales-rep-commission-percent", setSalesRepCommissionPercent);
    install("get-sales-admin-overview", getSalesAdminOverview);
}

} // namespace orvane::platform::firebase
