/*
 * Converts a branch's ref between the model and its stored map, and branch names to and from
 * document ids. Times are stored in UTC and handed out as local time.
 */
#include "model/git/git_ref_model.h"

namespace {

const QString separator = QStringLiteral("/");
const QString encodedSeparator = QStringLiteral("__");

// Accepts a real date-time or an ISO 8601 text. Anything else, including a missing key or an
// invalid date, becomes the start of the epoch, so callers always get a valid time that sorts as
// very old.
QDateTime readTime(const QVariant& value)
{
    if (value.typeId() == QMetaType::QDateTime) {
        const QDateTime at = value.toDateTime();
        if (at.isValid())
            return at.toLocalTime();
    } else if (value.typeId() == QMetaType::QString) {
        const QDateTime at = QDateTime::fromString(value.toString(), Qt::ISODateWithMs);
        if (at.isValid())
            return at.toLocalTime();
    }
    return QDateTime::fromMSecsSinceEpoch(0).toLocalTime();
}

} // namespace

// "feature/login" becomes "feature__login", since a "/" would split the document path into further
// segments.
QString GitRefModel::docIdForBranch(const QString& branch)
{
    QString id = branch;
    id.replace(separator, encodedSeparator);
    return id;
}

QString GitRefModel::branchForDocId(const QString& documentId)
{
    QString branch = documentId;
    branch.replace(encodedSeparator, separator);
    return branch;
}

QVariantMap GitRefModel::toMap() const
{
    QVariantMap map{
        {QStringLiteral("sha"), sha},
        {QStringLiteral("bundlePath"), bundlePath},
        {QStringLiteral("updatedAt"), updatedAt.toUTC()},
    };
    if (pushedBy && !pushedBy->isEmpty())
        map.insert(QStringLiteral("pushedBy"), *pushedBy);
    return map;
}

// The branch comes from the caller because the map doesn't hold it. Missing texts read as empty.
GitRefModel GitRefModel::fromMap(const QString& branch, const QVariantMap& map)
{
    GitRefModel model;
    model.branch = branch;
    model.sha = map.value(QStringLiteral("sha")).toString();
    model.bundlePath = map.value(QStringLiteral("bundlePath")).toString();
    model.updatedAt = readTime(map.value(QStringLiteral("updatedAt")));
    // An absent key gives an invalid variant and a stored null gives a null one; both leave
    // `pushedBy` unset.
    const QVariant by = map.value(QStringLiteral("pushedBy"));
    if (by.isValid() && !by.isNull())
        model.pushedBy = by.toString();
    return model;
}
