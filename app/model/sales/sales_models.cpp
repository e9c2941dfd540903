/*
 * Fills the rows of the sales replies from maps. Each fromMap() starts with a default row and lets
 * a small chained reader overwrite the fields whose members are usable, so the defaults in the
 * struct decide what a gap looks like. A manager's row also reads its nested reps, each through
 * the rep row's own fromMap(). Figures are taken as sent: no total is computed or checked against
 * the rows.
 */
#include "model/sales/sales_models.h"

#include "model/account/user_map_readers.h"

namespace {

using namespace UserMapReaders;

// Reads members of one reply map into a row's fields; a member that is
// missing, null or of the wrong kind leaves its field at the default.
class Members {
public:
    explicit Members(const QVariantMap& map) : m_map(map) {}

    const Members& text(const char* key, QString& field) const
    {
        const QVariant value = m_map.value(QString::fromLatin1(key));
        // An empty text is still a value and replaces the default, so an empty displayName does
        // not become "User". A number is taken as its text.
        if (value.isValid() && !value.isNull())
            field = value.toString();
        return *this;
    }
    const Members& amount(const char* key, double& field) const
    {
        // Tests whether a number was read, not whether it is nonzero, so a sent 0 is stored.
        // whole() works the same way, which lets a commissionPercent of 0 replace the default of
        // 5.
        if (const auto value = readDouble(m_map.value(QString::fromLatin1(key))))
            field = *value;
        return *this;
    }
    const Members& whole(const char* key, qint64& field) const
    {
        if (const auto value = readInt(m_map.value(QString::fromLatin1(key))))
            field = *value;
        return *this;
    }

private:
    // A reference, not a copy: a reader must not outlive the map it was made from. Here each one
    // lives within a single fromMap() call.
    const QVariantMap& m_map;
};

} // namespace

SalesPortfolioMemberModel SalesPortfolioMemberModel::fromMap(const QVariantMap& map)
{
    SalesPortfolioMemberModel m;
    // The temporary reader lives until the end of the full statement, which covers the whole chain
    // of calls.
    Members(map).text("displayName", m.displayName).text("email", m.email);
    return m;
}

// The spend comes from purchaseVolumeUsd whenever that reads as a number, even 0; the month's name
// is tried only otherwise. With neither, it stays 0.
SalesRepModel SalesRepModel::fromMap(const QVariantMap& map)
{
    SalesRepModel m;
    const Members members(map);
    members.text("uid", m.uid).text("displayName", m.displayName).text("email", m.email);
    members.whole("commissionPercent", m.commissionPercent).amount("commissionUsd", m.commissionUsd);
    // Older replies name the spend by the month.
    if (readDouble(map.value(QStringLiteral("purchaseVolumeUsd"))))
        members.amount("purchaseVolumeUsd", m.purchaseVolumeUsd);
    else
        members.amount("monthPurchaseVolumeUsd", m.purchaseVolumeUsd);
    return m;
}

SalesTeamLeaderModel SalesTeamLeaderModel::fromMap(const QVariantMap& map)
{
    SalesTeamLeaderModel m;
    // Without a name this row shows "You", not the "User" of the other rows, as the default is the
    // struct's own.
    Members(map).text("displayName", m.displayName).text("email", m.email)
        .amount("personalVolumeUsd", m.personalVolumeUsd).amount("personalCommissionUsd", m.personalCommissionUsd)
        .amount("overrideCommissionUsd", m.overrideCommissionUsd).amount("youEarnUsd", m.youEarnUsd);
    return m;
}

SalesTeamTotalsModel SalesTeamTotalsModel::fromMap(const QVariantMap& map)
{
    SalesTeamTotalsModel m;
    Members(map).amount("repsCommissionUsd", m.repsCommissionUsd).amount("teamVolumeUsd", m.teamVolumeUsd)
        .amount("teamCommissionUsd", m.teamCommissionUsd);
    return m;
}

SalesAdminManagerRowModel SalesAdminManagerRowModel::fromMap(const QVariantMap& map)
{
    SalesAdminManagerRowModel m;
    Members(map).text("uid", m.uid).text("displayName", m.displayName).text("email", m.email)
        .amount("personalVolumeUsd", m.personalVolumeUsd).amount("personalCommissionUsd", m.personalCommissionUsd)
        .amount("teamOverrideCommissionUsd", m.teamOverrideCommissionUsd)
        .amount("totalCommissionUsd", m.totalCommissionUsd).amount("repsCommissionUsd", m.repsCommissionUsd)
        .amount("teamVolumeUsd", m.teamVolumeUsd).amount("teamCommissionUsd", m.teamCommissionUsd);
    // The element type is an alias of SalesRepModel, so nested reps get the same fallback for the
    // spend. A missing list leaves the manager with no reps.
    m.reps = salesRowsOf<SalesAdminRepRowModel>(map.value(QStringLiteral("reps")));
    return m;
}

SalesAdminOverviewTotalsModel SalesAdminOverviewTotalsModel::fromMap(const QVariantMap& map)
{
    SalesAdminOverviewTotalsModel m;
    Members(map).amount("allCommissionUsd", m.allCommissionUsd);
    return m;
}

SalesUserSearchHit SalesUserSearchHit::fromMap(const QVariantMap& map)
{
    SalesUserSearchHit m;
    // A hit without a role keeps "member", while a missing uid stays empty.
    Members(map).text("uid", m.uid).text("displayName", m.displayName).text("email", m.email)
        .text("userRole", m.userRole);
    return m;
}
