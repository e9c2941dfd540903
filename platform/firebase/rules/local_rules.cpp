// The rules, collected in one place so that every grant can be read at once.
// Each match names a document path pattern ("{name}" binds one segment) and
// decides an access. Later features add their matches to `matches()`.

#include "firebase/rules/local_rules.h"

#include "firebase/rules/chat_rules.h"
#include "firebase/rules/invitation_rules.h"
#include "firebase/rules/path_pattern.h"
#include "firebase/rules/project_rules.h"
#include "firebase/common/value_codec.h"

#include <algorithm>
#include <functional>
#include <initializer_list>

namespace orvane::platform::firebase::rules {

namespace {

using Decide = std::function<bool(const RuleRequest& request, const Bindings& bound)>;
using DecideQuery = std::function<bool(const ActingUser& user, const Bindings& bound, const QueryConstraints& constraints,
                                       const DocumentReader& read)>;

struct Match {
    QStringList pattern;
    Decide decide;
    // Whether a query of the matched collection may run at all; without it,
    // the query is probed with the document the user would own.
    DecideQuery query = {};
};

bool isOwner(const RuleRequest& request, const Bindings& bound)
{
    return request.user.isSignedIn() && request.user.uid() == bound.value(QStringLiteral("uid"));
}

std::optional<QVariant> fieldOf(const QVariantMap* document, const QString& name)
{
    if (!document || !document->contains(name))
        return std::nullopt;
    return document->value(name);
}

bool isNull(const std::optional<QVariant>& value)
{
    return !value || value->isNull();
}

// A new user document carries each privileged field only at its default (or,
// when the uid has a recorded state, at the recorded value).
bool privilegedFieldsAtDefaults(const QVariantMap& document, const QVariantMap* recorded = nullptr)
{
    for (const PrivilegedField& field : userPrivilegedFields()) {
        const auto value = fieldOf(&document, field.name);
        if (isNull(value))
            continue;
        if (field.defaultValue.isValid() && store::valuesEqual(*value, field.defaultValue))
            continue;
        const auto kept = fieldOf(recorded, field.name);
        if (kept && store::valuesEqual(*value, *kept))
            continue;
        return false;
    }
    return true;
}

// A write to an existing user document leaves every privileged field as it was
// (present with an equal value, or absent as before).
bool privilegedFieldsUnchanged(const QVariantMap& before, const QVariantMap& after)
{
    for (const PrivilegedField& field : userPrivilegedFields()) {
        const auto old = fieldOf(&before, field.name);
        const auto now = fieldOf(&after, field.name);
        if (old.has_value() != now.has_value())
            return false;
        if (old && !store::valuesEqual(*old, *now))
            return false;
    }
    return true;
}

// Only the backend marks an address verified (the verify-email-code endpoint,
// after the mailed code was typed): a client write may keep the verified
// address as it was, or drop the mark, but never set it or move it to another
// address.
bool verifiedEmailKept(const QVariantMap* before, const QVariantMap& after)
{
    const std::optional<QString> now = verifiedEmailOf(&after);
    return !now || now == verifiedEmailOf(before);
}

// Whether the user's own document names one of `roles` (stored words, lower case).
bool storedRoleIn(const ActingUser& user, const DocumentReader& read, std::initializer_list<QLatin1String> roles)
{
    if (!user.isSignedIn() || !read)
        return false;
    const auto profile = read(QStringLiteral("Users/") + user.uid());
    if (!profile)
        return false;
    const QString role = profile->value(QStringLiteral("userRole")).toString().toLower();
    return std::any_of(roles.begin(), roles.end(), [&role](QLatin1String each) { return role == each; });
}

// The roles that read the whole ledger and every subscription.
bool isAccountingStaff(const ActingUser& user, const DocumentReader& read)
{
    return storedRoleIn(user, read, {QLatin1String("accountant"), QLatin1String("admin"), QLatin1String("superadmin")});
}

// The user administration.
bool isUserAdministrator(const ActingUser& user, const DocumentReader& read)
{
    return storedRoleIn(user, read, {QLatin1String("admin"), QLatin1String("superadmin")});
}

// Whether a user document names a super admin.
bool namesSuperAdmin(const QVariantMap& user)
{
    return user.value(QStringLiteral("userRole")).toString().trimmed().toLower() == QLatin1String("superadmin");
}

// An administrator's write to another user's document changes only the
// personal agent key and the update time; every other field stays as it was.
bool onlyAgentKeyChanged(const QVariantMap& before, const QVariantMap& after)
{
    static const QStringList writable{QStringLiteral("personalCursorApiKey"), QStringLiteral("updatedAt")};
    QStringList keys = before.keys() + after.keys();
    keys.removeDuplicates();
    for (const QString& key : keys) {
        if (writable.contains(key))
            continue;
        if (before.contains(key) != after.contains(key))
            return false;
        if (before.contains(key) && !store::valuesEqual(before.value(key), after.value(key)))
            return false;
    }
    return true;
}

const QList<Match>& matches()
{
    static const QList<Match> all = {
        // The user's own profile: read, created with defaults for what only the
        // backend may set, changed without touching those, and deleted by its
        // user (account deletion). A deleted and re-created document sheds no
        // ban and no used referral: the store records the privileged state and
        // puts it back.
        // Administrators read every user document and may change another
        // user's personal agent key, nothing else of it; a super admin's key
        // only another super admin changes.
        {{QStringLiteral("Users"), QStringLiteral("{uid}")},
         [](const RuleRequest& request, const Bindings& bound) {
             if (!isOwner(request, bound)) {
                 if (!isUserAdministrator(request.user, request.read))
                     return false;
                 if (request.access == Access::Get || request.access == Access::List)
                     return true;
                 if (request.before && namesSuperAdmin(*request.before)
                     && !storedRoleIn(request.user, request.read, {QLatin1String("superadmin")}))
                     return false;
                 return request.access == Access::Update && request.before && request.after
                        && onlyAgentKeyChanged(*request.before, *request.after);
             }
             switch (request.access) {
             case Access::Get:
             case Access::List:
                 return true;
             case Access::Delete:
                 return true;
             case Access::Create:
                 // `before`, for a document created again, is the privileged
                 // state recorded for the uid: the store puts it back, and the
                 // client may claim nothing beyond the defaults or that state.
                 return request.after && privilegedFieldsAtDefaults(*request.after, request.before) &&
                        verifiedEmailKept(nullptr, *request.after);
             case Access::Update:
                 if (!request.before || !request.after)
                     return false;
                 // An administrator assigns their own key as anyone else's.
                 if (onlyAgentKeyChanged(*request.before, *request.after)
                     && isUserAdministrator(request.user, request.read))
                     return true;
                 return privilegedFieldsUnchanged(*request.before, *request.after) &&
                        verifiedEmailKept(request.before, *request.after);
             }
             return false;
         }},
        // The remote error log: records are only ever added, by anyone; the
        // copy below a user document only by that user.
        {{QStringLiteral("Errors"), QStringLiteral("{id}")},
         [](const RuleRequest& request, const Bindings&) { return request.access == Access::Create; }},
        {{QStringLiteral("Users"), QStringLiteral("{uid}"), QStringLiteral("Errors"), QStringLiteral("{id}")},
         [](const RuleRequest& request, const Bindings& bound) {
             return request.access == Access::Create && isOwner(request, bound);
         }},
        // The token ledger: rows are written by the backend's endpoints only;
        // a user lists and deletes their own rows (account deletion); the
        // accounting staff read every row.
        {{QStringLiteral("Billing"), QStringLiteral("commerce"), QStringLiteral("TransactionHistory"),
          QStringLiteral("{id}")},
         [](const RuleRequest& request, const Bindings&) {
             if (!request.user.isSignedIn())
                 return false;
             if ((request.access == Access::Get || request.access == Access::List)
                 && isAccountingStaff(request.user, request.read))
                 return true;
             if (!request.before)
                 return false;
             const bool own = request.before->value(QStringLiteral("userUid")).toString() == request.user.uid();
             return own && (request.access == Access::List || request.access == Access::Delete);
         },
         [](const ActingUser& user, const Bindings&, const QueryConstraints& constraints, const DocumentReader& read) {
             return user.isSignedIn()
                    && (constraints.equals.value(QStringLiteral("userUid")) == QVariant(user.uid())
                        || isAccountingStaff(user, read));
         }},
        // Subscriptions: written by the backend only; a user reads their own,
        // the accounting staff read all.
        {{QStringLiteral("Billing"), QStringLiteral("commerce"), QStringLiteral("Subscriptions"), QStringLiteral("{id}")},
         [](const RuleRequest& request, const Bindings&) {
             if (!request.user.isSignedIn() || (request.access != Access::Get && request.access != Access::List))
                 return false;
             if (isAccountingStaff(request.user, request.read))
                 return true;
             return !request.before
                    || request.before->value(QStringLiteral("userUid")).toString() == request.user.uid();
         },
         [](const ActingUser& user, const Bindings&, const QueryConstraints& constraints, const DocumentReader& read) {
             return user.isSignedIn()
                    && (constraints.equals.value(QStringLiteral("userUid")) == QVariant(user.uid())
                        || isAccountingStaff(user, read));
         }},
        // Support tickets: written by the backend only; the owner reads their
        // own, staff (dev, admin, superadmin) read every ticket.
        {{QStringLiteral("Support"), QStringLiteral("tickets"), QStringLiteral("SupportTickets"), QStringLiteral("{id}")},
         [](const RuleRequest& request, const Bindings&) {
             if (!request.user.isSignedIn() || (request.access != Access::Get && request.access != Access::List))
                 return false;
             if (isStaff(request.user, request.read))
                 return true;
             return request.before
                    && request.before->value(QStringLiteral("ownerUid")).toString() == request.user.uid();
         },
         [](const ActingUser& user, const Bindings&, const QueryConstraints& constraints, const DocumentReader& read) {
             return user.isSignedIn()
                    && (constraints.equals.value(QStringLiteral("ownerUid")) == QVariant(user.uid())
                        || isStaff(user, read));
         }},
        // The product changelog: written by the release tool's endpoint only;
        // every signed-in user reads it.
        {{QStringLiteral("Product"), QStringLiteral("roadmap"), QStringLiteral("changelog"), QStringLiteral("{id}")},
         [](const RuleRequest& request, const Bindings&) {
             return request.user.isSignedIn() && (request.access == Access::Get || request.access == Access::List);
         },
         [](const ActingUser& user, const Bindings&, const QueryConstraints&, const DocumentReader&) {
             return user.isSignedIn();
         }},
        // The installer library of the release tool: administrators only.
        {{QStringLiteral("Product"), QStringLiteral("Releases"), QStringLiteral("Library"), QStringLiteral("{id}")},
         [](const RuleRequest& request, const Bindings&) { return isUserAdministrator(request.user, request.read); },
         [](const ActingUser& user, const Bindings&, const QueryConstraints&, const DocumentReader& read) {
             return isUserAdministrator(user, read);
         }},
        // Feedback items: written by the backend only; their author reads their own.
        {{QStringLiteral("Product"), QStringLiteral("roadmap"), QStringLiteral("feedback"), QStringLiteral("{id}")},
         [](const RuleRequest& request, const Bindings&) {
             if (!request.user.isSignedIn() || (request.access != Access::Get && request.access != Access::List))
                 return false;
             return request.before
                    && request.before->value(QStringLiteral("authorUid")).toString() == request.user.uid();
         },
         [](const ActingUser& user, const Bindings&, const QueryConstraints& constraints, const DocumentReader&) {
             return user.isSignedIn() && constraints.equals.value(QStringLiteral("authorUid")) == QVariant(user.uid());
         }},
        // Feedback on the assistant's answers, one document per answer: its
        // author, a member of the answer's project, adds it once and may look
        // whether it is there; nobody changes or removes one from the client.
        {{QStringLiteral("AI"), QStringLiteral("agent"), QStringLiteral("feedback"), QStringLiteral("{id}")},
         [](const RuleRequest& request, const Bindings&) {
             if (!request.user.isSignedIn())
                 return false;
             const auto authoredBy = [&request](const QVariantMap* document) {
                 return document && document->value(QStringLiteral("userUid")).toString() == request.user.uid();
             };
             switch (request.access) {
             case Access::Get:
                 return !request.before || authoredBy(request.before);
             case Access::Create: {
                 if (!authoredBy(request.after) || !request.read)
                     return false;
                 const QString projectId = request.after->value(QStringLiteral("projectId")).toString();
                 if (projectId.isEmpty() || projectId.contains(QLatin1Char('/')))
                     return false;
                 const std::optional<QVariantMap> project = request.read(QStringLiteral("Projects/") + projectId);
                 return project && isProjectMember(*project, request.user.uid());
             }
             case Access::List:
             case Access::Update:
             case Access::Delete:
                 return false;
             }
             return false;
         }},
        // Invitations to projects (see invitation_rules.h).
        {{QStringLiteral("Notifications"), QStringLiteral("{id}")}, decideInvitation, allowsInvitationQuery},
        // Projects and everything below them, their chats and messages
        // included: members read, editors and owners write, staff read all.
        {{QStringLiteral("Projects"), QStringLiteral("{projectId}")}, decideProject, allowsProjectQuery},
        {{QStringLiteral("Projects"), QStringLiteral("{projectId}"), QStringLiteral("EditorPresence"),
          QStringLiteral("{uid}")},
         decideProjectPresence,
         allowsProjectSubQuery},
        // The branches shared as git bundles and the push history: only the
        // project's editors and owner move them.
        {{QStringLiteral("Projects"), QStringLiteral("{projectId}"), QStringLiteral("GitRefs"), QStringLiteral("{ref}")},
         decideProjectVersionDocument,
         allowsProjectSubQuery},
        {{QStringLiteral("Projects"), QStringLiteral("{projectId}"), QStringLiteral("PushHistory"),
          QStringLiteral("{id}")},
         decideProjectVersionDocument,
         allowsProjectSubQuery},
        // The link to the project's own Firebase project: written only by
        // its editors and owner, like the shared versions.
        {{QStringLiteral("Projects"), QStringLiteral("{projectId}"), QStringLiteral("FirebaseConfig"),
          QStringLiteral("{id}")},
         decideProjectVersionDocument,
         allowsProjectSubQuery},
        {{QStringLiteral("Projects"), QStringLiteral("{projectId}"), anyRest}, decideProjectSubDocument,
         allowsProjectSubQuery},
    };
    return all;
}

} // namespace

// The verified e-mail of a user document: the address of "userProvider" when
// its "emailVerified" is true, else none.
std::optional<QString> verifiedEmailOf(const QVariantMap* document)
{
    if (!document || !document->contains(QStringLiteral("userProvider")))
        return std::nullopt;
    const QVariantMap provider = document->value(QStringLiteral("userProvider")).toMap();
    // Readers count only the boolean true as verified.
    const QVariant flag = provider.value(QStringLiteral("emailVerified"));
    if (flag.typeId() != QMetaType::Bool || !flag.toBool())
        return std::nullopt;
    return provider.value(QStringLiteral("email")).toString().trimmed().toLower();
}

const QList<PrivilegedField>& userPrivilegedFields()
{
    static const QList<PrivilegedField> fields = {
        {QStringLiteral("userRole"), QStringLiteral("member")},
        {QStringLiteral("tokenBalance"), qint64(0)},
        {QStringLiteral("aiAccessExpiresAt"), QVariant()},
        {QStringLiteral("aiModelDiscountPercent"), qint64(0)},
        {QStringLiteral("isBanned"), false},
        {QStringLiteral("marketplaceEarningsUsd"), qint64(0)},
        {QStringLiteral("personalCursorApiKey"), QVariant()},
        {QStringLiteral("salesPortfolioOwnerUid"), QVariant()},
        {QStringLiteral("salesManagerUid"), QVariant()},
        {QStringLiteral("salesReferralClaimedAt"), QVariant()},
        {QStringLiteral("salesReferralCode"), QVariant()},
        {QStringLiteral("salesReferralCodeExpiresAt"), QVariant()},
        {QStringLiteral("salesPortfolioMemberCount"), qint64(0)},
        {QStringLiteral("salesMonthKey"), QVariant()},
        {QStringLiteral("salesMonthPurchaseVolumeUsd"), qint64(0)},
        {QStringLiteral("salesMonthDailyVolumeUsd"), QVariantMap()},
        {QStringLiteral("salesMonthlyVolumeUsd"), QVariantMap()},
        {QStringLiteral("salesRepCommissionPercent"), qint64(5)},
        {QStringLiteral("salesTeamOverrideMonthKey"), QVariant()},
        {QStringLiteral("salesTeamOverrideMonthPurchaseVolumeUsd"), qint64(0)},
        {QStringLiteral("salesTeamOverrideMonthDailyVolumeUsd"), QVariantMap()},
        {QStringLiteral("salesTeamOverrideMonthlyVolumeUsd"), QVariantMap()},
    };
    return fields;
}

bool allows(const RuleRequest& request)
{
    if (request.user.isService())
        return true;
    for (const Match& match : matches()) {
        Bindings bound;
        if (matchPattern(match.pattern, request.path, bound))
            return match.decide(request, bound);
    }
    return false;
}

bool allowsQuery(const ActingUser& user, const QStringList& collectionPath, const QueryConstraints& constraints,
                 const DocumentReader& read)
{
    if (user.isService())
        return true;
    for (const Match& match : matches()) {
        if (!match.query)
            continue;
        QStringList probe = collectionPath;
        probe.append(QStringLiteral("-"));
        Bindings bound;
        if (matchPattern(match.pattern, probe, bound))
            return match.query(user, bound, constraints, read);
    }
    // Without pinned ids, the probe is a document nobody owns: only a rule
    // that lets anyone list any document of the collection passes.
    static const QString anyDocument = QStringLiteral("\x01any");
    const QStringList ids = constraints.documentIds ? *constraints.documentIds : QStringList{anyDocument};
    if (ids.isEmpty())
        return true; // pinned to no document: the answer is empty whatever is stored
    for (const QString& id : ids) {
        QStringList probe = collectionPath;
        probe.append(id);
        const QVariantMap empty;
        if (!allows(RuleRequest{user, Access::List, probe, &empty, nullptr, read}))
            return false;
    }
    return true;
}

} // namespace orvane::platform::firebase::rules
