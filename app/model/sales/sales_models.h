#pragma once
// Rows of the sales endpoints' replies. Each reads a reply map leniently: a
// missing, null or malformed member takes its default.

#include <QList>
#include <QString>
#include <QVariantMap>

struct SalesPortfolioMemberModel {
    QString displayName = QStringLiteral("User");
    QString email;
    static SalesPortfolioMemberModel fromMap(const QVariantMap& map);
};

struct SalesRepModel {
    QString uid;
    QString displayName = QStringLiteral("User");
    QString email;
    qint64 commissionPercent = 5;
    double purchaseVolumeUsd = 0;
    double commissionUsd = 0;
    static SalesRepModel fromMap(const QVariantMap& map);
};

struct SalesTeamLeaderModel {
    QString displayName = QStringLiteral("You");
    QString email;
    double personalVolumeUsd = 0;
    double personalCommissionUsd = 0;
    double overrideCommissionUsd = 0;
    double youEarnUsd = 0;
    static SalesTeamLeaderModel fromMap(const QVariantMap& map);
};

struct SalesTeamTotalsModel {
    double repsCommissionUsd = 0;
    double teamVolumeUsd = 0;
    double teamCommissionUsd = 0;
    static SalesTeamTotalsModel fromMap(const QVariantMap& map);
};

// A rep of a manager in the organisation overview: the team screen's row.
using SalesAdminRepRowModel = SalesRepModel;

struct SalesAdminManagerRowModel {
    QString uid;
    QString displayName = QStringLiteral("User");
    QString email;
    double personalVolumeUsd = 0;
    double personalCommissionUsd = 0;
    double teamOverrideCommissionUsd = 0;
    double totalCommissionUsd = 0;
    double repsCommissionUsd = 0;
    double teamVolumeUsd = 0;
    double teamCommissionUsd = 0;
    QList<SalesAdminRepRowModel> reps;
    static SalesAdminManagerRowModel fromMap(const QVariantMap& map);
};

struct SalesAdminOverviewTotalsModel {
    double allCommissionUsd = 0;
    static SalesAdminOverviewTotalsModel fromMap(const QVariantMap& map);
};

struct SalesUserSearchHit {
    QString uid;
    QString displayName = QStringLiteral("User");
    QString email;
    QString userRole = QStringLiteral("member");
    static SalesUserSearchHit fromMap(const QVariantMap& map);
};

// The map rows of a reply list, each read by T::fromMap; members that are not
// maps are skipped, and a value that is not a list gives none.
template <class T>
QList<T> salesRowsOf(const QVariant& value)
{
    QList<T> rows;
    if (value.typeId() != QMetaType::QVariantList)
        return rows;
    for (const QVariant& row : value.toList())
        if (row.typeId() == QMetaType::QVariantMap)
            rows.append(T::fromMap(row.toMap()));
    return rows;
}
