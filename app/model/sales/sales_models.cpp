#include "model/sales/sales_models.h"

#include "model/account/user_map_readers.h"

namespace {

using namespace UserMapReaders;

void text(const QVariantMap& map, const char* key, QString& field)
{
    const QVariant value = map.value(QString::fromLatin1(key));
    if (value.isValid() && !value.isNull())
        field = value.toString();
}

void amount(const QVariantMap& map, const char* key, double& field)
{
    if (const auto value = readDouble(map.value(QString::fromLatin1(key))))
        field = *value;
}

void whole(const QVariantMap& map, const char* key, qint64& field)
{
    if (const auto value = readInt(map.value(QString::fromLatin1(key))))
        field = *value;
}

} // namespace

SalesPortfolioMemberModel SalesPortfolioMemberModel::fromMap(const QVariantMap& map)
{
    SalesPortfolioMemberModel m;
    text(map, "displayName", m.displayName);
    text(map, "email", m.email);
    return m;
}

SalesRepModel SalesRepModel::fromMap(const QVariantMap& map)
{
    SalesRepModel m;
    text(map, "uid", m.uid);
    text(map, "displayName", m.displayName);
    text(map, "email", m.email);
    whole(map, "commissionPercent", m.commissionPercent);
    if (const auto volume = readDouble(map.value(QStringLiteral("purchaseVolumeUsd"))))
        m.purchaseVolumeUsd = *volume;
    else
        amount(map, "monthPurchaseVolumeUsd", m.purchaseVolumeUsd);
    amount(map, "commissionUsd", m.commissionUsd);
    return m;
}

SalesTeamLeaderModel SalesTeamLeaderModel::fromMap(const QVariantMap& map)
{
    SalesTeamLeaderModel m;
    text(map, "displayName", m.displayName);
    text(map, "email", m.email);
    amount(map, "personalVolumeUsd", m.personalVolumeUsd);
    amount(map, "personalCommissionUsd", m.personalCommissionUsd);
    amount(map, "overrideCommissionUsd", m.overrideCommissionUsd);
    amount(map, "youEarnUsd", m.youEarnUsd);
    return m;
}

SalesTeamTotalsModel SalesTeamTotalsModel::fromMap(const QVariantMap& map)
{
    SalesTeamTotalsModel m;
    amount(map, "repsCommissionUsd", m.repsCommissionUsd);
    amount(map, "teamVolumeUsd", m.teamVolumeUsd);
    amount(map, "teamCommissionUsd", m.teamCommissionUsd);
    return m;
}

SalesAdminRepRowModel SalesAdminRepRowModel::fromMap(const QVariantMap& map)
{
    SalesAdminRepRowModel m;
    text(map, "displayName", m.displayName);
    text(map, "email", m.email);
    whole(map, "commissionPercent", m.commissionPercent);
    amount(map, "purchaseVolumeUsd", m.purchaseVolumeUsd);
    amount(map, "commissionUsd", m.commissionUsd);
    return m;
}

SalesAdminManagerRowModel SalesAdminManagerRowModel::fromMap(const QVariantMap& map)
{
    SalesAdminManagerRowModel m;
    text(map, "uid", m.uid);
    text(map, "displayName", m.displayName);
    text(map, "email", m.email);
    amount(map, "personalVolumeUsd", m.personalVolumeUsd);
    amount(map, "personalCommissionUsd", m.personalCommissionUsd);
    amount(map, "teamOverrideCommissionUsd", m.teamOverrideCommissionUsd);
    amount(map, "totalCommissionUsd", m.totalCommissionUsd);
    amount(map, "repsCommissionUsd", m.repsCommissionUsd);
    amount(map, "teamVolumeUsd", m.teamVolumeUsd);
    amount(map, "teamCommissionUsd", m.teamCommissionUsd);
    m.reps = salesRowsOf<SalesAdminRepRowModel>(map.value(QStringLiteral("reps")));
    return m;
}

SalesAdminOverviewTotalsModel SalesAdminOverviewTotalsModel::fromMap(const QVariantMap& map)
{
    SalesAdminOverviewTotalsModel m;
    amount(map, "allCommissionUsd", m.allCommissionUsd);
    return m;
}

SalesUserSearchHit SalesUserSearchHit::fromMap(const QVariantMap& map)
{
    SalesUserSearchHit m;
    text(map, "uid", m.uid);
    text(map, "displayName", m.displayName);
    text(map, "email", m.email);
    text(map, "userRole", m.userRole);
    return m;
}
